#pragma once

// The UI interface offered to mods: host functions of the guest-call shape, imported by mod code by
// name from the runtime's base exports. Arguments arrive in the low 32 bits of a0..a3 (floats as
// their bit patterns there, later arguments as words at sp+16, sp+20, ...); handles and addresses
// leave in r2 sign-extended, floats in the low half of f0. A handle of -1 names nothing, -2 the root
// element of the context open on the calling thread. Every misuse ends the program: a message box
// "Fatal error in mod - ..." and an exit with status 1.

#include "recomp.h"

#include "vorezadi/event.hpp"
#include "vorezadi/resource_id.hpp"
#include "vorezadi/ui_callback.hpp"

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace vorezadi {

// Registers the 98 UI exports in their fixed order, then the image exports. Once, at start-up, before
// any guest code runs; a name already registered keeps its first function.
void register_ui_exports();
// The five texture and image-view exports.
void register_ui_image_exports();
// The same through another registering function (name, function), called once per name in order.
using RegisterExport = std::function<void(const std::string& name, recomp_func_t* function)>;
void register_ui_exports(const RegisterExport& register_export);
void register_ui_image_exports(const RegisterExport& register_export);

inline constexpr std::size_t ui_export_count = 98;
inline constexpr std::size_t ui_image_export_count = 5;
// The names in registration order.
extern const std::array<std::string_view, ui_export_count> ui_export_names;
extern const std::array<std::string_view, ui_image_export_count> ui_image_export_names;

// Queues one event for the callbacks a mod bound to the element, for the game thread's drain
// (recomp_run_ui_callbacks); any thread, never blocks.
void queue_mod_ui_callback(ResourceId element, const Event& event, const UICallback& callback);

// For test programs that run many cases in one process: forgets every texture id, so ids count from
// 0 again. The program never calls it; ids stay unique for its whole life.
void reset_ui_textures_for_tests();

} // namespace vorezadi

// Texture and image-view calls (see the image calls' file for the rules).
void vorezadi_create_texture_rgba32(uint8_t* rdram, recomp_context* ctx);
void vorezadi_create_texture_image_bytes(uint8_t* rdram, recomp_context* ctx);
void vorezadi_destroy_texture(uint8_t* rdram, recomp_context* ctx);
void vorezadi_create_imageview(uint8_t* rdram, recomp_context* ctx);
void vorezadi_set_imageview_texture(uint8_t* rdram, recomp_context* ctx);

// Context calls.
void vorezadi_create_context(uint8_t* rdram, recomp_context* ctx);
void vorezadi_open_context(uint8_t* rdram, recomp_context* ctx);
void vorezadi_close_context(uint8_t* rdram, recomp_context* ctx);
void vorezadi_context_root(uint8_t* rdram, recomp_context* ctx);
void vorezadi_show_context(uint8_t* rdram, recomp_context* ctx);
void vorezadi_hide_context(uint8_t* rdram, recomp_context* ctx);
void vorezadi_set_context_captures_input(uint8_t* rdram, recomp_context* ctx);
void vorezadi_set_context_captures_mouse(uint8_t* rdram, recomp_context* ctx);

// Creation calls: a0 the context open on the calling thread, a1 the parent (-1 none, -2 the root of
// the context in a0); r2 the new handle.
void vorezadi_create_style(uint8_t* rdram, recomp_context* ctx);
void vorezadi_create_element(uint8_t* rdram, recomp_context* ctx);
void vorezadi_create_button(uint8_t* rdram, recomp_context* ctx);
void vorezadi_create_label(uint8_t* rdram, recomp_context* ctx);
void vorezadi_create_span(uint8_t* rdram, recomp_context* ctx); // offered to no mod
void vorezadi_create_textinput(uint8_t* rdram, recomp_context* ctx);
void vorezadi_create_passwordinput(uint8_t* rdram, recomp_context* ctx);
void vorezadi_create_labelradio(uint8_t* rdram, recomp_context* ctx);
void vorezadi_create_slider(uint8_t* rdram, recomp_context* ctx);

// Calls on an existing element (a0; -2 the open context's root).
void vorezadi_get_input_value_u32(uint8_t* rdram, recomp_context* ctx);
void vorezadi_get_input_value_float(uint8_t* rdram, recomp_context* ctx);
void vorezadi_set_input_value_u32(uint8_t* rdram, recomp_context* ctx);
void vorezadi_set_input_value_float(uint8_t* rdram, recomp_context* ctx);
// r2: a guest-heap copy of the element's "value" attribute, which the mod frees with recomp_free;
// 0 when the heap cannot hold it.
void vorezadi_get_input_text(uint8_t* rdram, recomp_context* ctx);
void vorezadi_set_input_text(uint8_t* rdram, recomp_context* ctx);
void vorezadi_set_text(uint8_t* rdram, recomp_context* ctx);
void vorezadi_set_nav_auto(uint8_t* rdram, recomp_context* ctx);
void vorezadi_set_nav_none(uint8_t* rdram, recomp_context* ctx);
void vorezadi_set_nav(uint8_t* rdram, recomp_context* ctx);
// a0 the parent, a1 its direct child, which is destroyed.
void vorezadi_destroy_element(uint8_t* rdram, recomp_context* ctx);
// a0 an element of the open context, a1 the guest address of the callback, a2 its userdata.
void vorezadi_register_callback(uint8_t* rdram, recomp_context* ctx);

// Delivers every queued event to its callbacks, on the calling guest thread: each callback gets the
// element in a0, the 16-byte event record at the caller's sp in a1 and its userdata in a2, with its
// binding's context open and sp 16 lower for the whole drain. Nothing queued: no register changes.
extern "C" void recomp_run_ui_callbacks(uint8_t* rdram, recomp_context* ctx);
