#pragma once

// One guest call into the UI interface: the arguments it reads, the results it writes and its fatal
// misuse path, named after the export that was called.

#include "recomp.h"

#include <vorezadi/element.hpp>
#include <vorezadi/resource_id.hpp>
#include <vorezadi/ui_context.hpp>

#include <cstdint>
#include <source_location>
#include <string>

namespace vorezadi::mod_api {

// The source file the fatal exit names for the element calls and for the image calls.
inline constexpr const char* ui_api_file = "lib/GameFrontend/vorezadi/src/api/ui_api";
inline constexpr const char* ui_api_images_file = "lib/GameFrontend/vorezadi/src/api/ui_api_images";

// The name under which a mod texture is queued and shown: the prefix and the id in decimal.
inline constexpr const char* mod_texture_prefix = "?/mod_api/";
std::string get_texture_name(uint32_t id);

// The handle values with a meaning of their own.
inline constexpr uint32_t no_handle = 0xFFFFFFFFu;
inline constexpr uint32_t root_handle = 0xFFFFFFFEu;

// Shows "Fatal error in mod - <text>" in the message box, then ends the process with status 1,
// naming `function` and `file` at the caller's line.
[[noreturn]] void fatal_misuse(const char* function, const char* file, const std::string& text,
                               std::source_location where = std::source_location::current());

class GuestCall {
public:
    GuestCall(uint8_t* rdram, recomp_context* ctx, const char* function, const char* file = ui_api_file)
        : rdram(rdram), ctx(ctx), function(function), file(file) {}

    // The low 32 bits of argument register a<n> (n from 0 to 3).
    uint32_t arg_u32(int n) const;
    float arg_float(int n) const;
    bool arg_bool(int n) const { return arg_u32(n) != 0; }
    ContextId arg_context(int n) const { return ContextId{arg_u32(n)}; }
    // The word of stack argument `n` (the fifth argument is 4) at sp + 4 * n.
    uint32_t stack_u32(int n) const;
    float stack_float(int n) const;
    // The NUL-terminated guest string at the address in a<n>.
    std::string arg_string(int n) const;
    // The guest string at a guest address; a string that runs to the end of guest memory without its
    // terminator is misuse.
    std::string read_string(uint32_t address) const;
    // The byte at a guest address, through the byte rule.
    uint8_t read_byte(uint32_t address) const { return rdram[(address & 0x1FFFFFFFu) ^ 3u]; }
    void write_byte(uint32_t address, uint8_t byte) const { rdram[(address & 0x1FFFFFFFu) ^ 3u] = byte; }
    // The 32-bit word at a guest address.
    uint32_t read_word(uint32_t address) const;

    void return_u32(uint32_t value) const { ctx->r2 = static_cast<gpr>(static_cast<int64_t>(static_cast<int32_t>(value))); }
    void return_float(float value) const;

    // The target of a call on an existing style or element: -2 the open context's root, -1 null, any
    // other value looked up in the open context (fatal context errors when it does not resolve).
    Style* resolve(uint32_t handle) const;
    // The element a handle names, or the misuse text when it names nothing or a bare style.
    Element* require_element(uint32_t handle, const char* misuse_text) const;
    // A creation call's parent: -1 none, -2 the root of `context`, any other value an element of the
    // open context.
    Element* resolve_parent(ContextId context, uint32_t handle) const;

    [[noreturn]] void misuse(const std::string& text, std::source_location where = std::source_location::current()) const {
        fatal_misuse(function, file, text, where);
    }

    uint8_t* const rdram;
    recomp_context* const ctx;

private:
    const char* function;
    const char* file;
};

} // namespace vorezadi::mod_api
