#pragma once

// Button prompts: the game's fixed prompt texts ("Press the A button", "PRESS START", "Z Button"
// inside sentences) and the robot mission's button tile name player 0's current bindings instead.
// Five labels are refreshed on every controller-0 read and read by the guest thread that draws; the
// hooks write their replacement texts into guest memory just below the caller's stack frame, since
// the game's font functions read only guest memory.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "gameinput/game_input.hpp"
#include "recomp.h"

namespace dwg::input_prompts {

// The five labels, and the game input whose bindings each shows.
enum class PromptBinding : uint32_t {
    Z = 0,        // "Z Button", "Save Game", robot action 4
    A = 1,        // "A Button"
    Interact = 2, // "Press the A button", robot actions 0, 2, 5, 7
    Start = 3,    // "START button", "PRESS START", "Push START button"
    Crouch = 4,   // robot actions 1, 3, 6
};
inline constexpr std::size_t prompt_binding_count = 5;

// A NUL-terminated ASCII label of at most 127 characters.
inline constexpr std::size_t label_size = 128;
using Label = std::array<char, label_size>;

// What current_device answers.
inline constexpr int device_controller = 1;
inline constexpr int device_keyboard = 2;

// The name of a key by SDL scancode; null or empty when it has none.
using KeyNamer = const char* (*)(int scancode);
const char* sdl_key_name(int scancode);

// The binding's name in printable upper-case ASCII: modifiers in slot order, then the main input,
// joined with "+" ("L4+B"). Empty for the empty binding, a main input without a name, or a name
// longer than 127 characters. Key names come from `key_name`.
std::string ascii_binding_name(const gameinput::InputField& binding, KeyNamer key_name = sdl_key_name);

// The name of the first named binding of `input` in player 0's profile for the device player 0
// holds, else in the single-player controller (controller_connected) or keyboard profile; empty when
// there is none.
Label resolve_binding_label(gameinput::GameInput input, bool controller_connected);

// Recomputes the five labels and the prompt device. Runs on every controller-0 read.
void refresh_bindings(bool controller_connected);
// device_controller or device_keyboard (the latter until the first refresh).
int current_device();
// The label's text, "UNBOUND" when it is empty. Never a half-written label.
Label read_label(PromptBinding binding);

// Adapts the guest text at `text` to the current labels and publishes the result below the stack
// pointer in r29, moving r29 down and copying the caller's argument words (four, five with
// `fifth_argument`) along. Returns the new text's guest address, or 0 when the text stays as it is
// (nothing to replace, too long, outside guest RAM). Throws std::runtime_error "Invalid native stack
// for binding prompt" when the stack cannot take the text.
uint32_t publish_adapted_prompt(uint8_t* rdram, recomp_context* ctx, uint32_t text, bool fifth_argument);

// The game's string-drawing routine that the robot mission hook calls; the program sets it to the
// game module's forwarder when the module is registered. Null until then.
void set_font_printer(recomp_func_t* printer);

} // namespace dwg::input_prompts
