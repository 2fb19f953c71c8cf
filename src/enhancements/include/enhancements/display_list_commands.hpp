#pragma once

// The command words that the hooks insert into the game's display lists. Every command is 8 bytes
// in guest memory: w0 at the cursor, w1 at cursor + 4, each a guest word. The hook command is a
// no-op of the game's microcode that the renderer recognises by its signature and that opens and
// closes extended scopes; inside a scope (or after an enable) a command whose opcode byte is the
// prefix is an extended command, 1 to 3 commands long by its sub-opcode. Coordinates are signed
// 16-bit quarter pixels; an origin places an edge at origin / 1024 of the colour image's width,
// and unaligned_origin (or more) leaves the edge as the game gave it.

#include <cstdint>

namespace dwg::enhancements {

// One 8-byte command as two guest words.
struct NativeGfxCommand {
    uint32_t w0 = 0;
    uint32_t w1 = 0;
    bool operator==(const NativeGfxCommand&) const = default;
};

// The hook command: w0 = the microcode's no-op opcode (0x00) with the signature in bits 0..23.
inline constexpr uint32_t hook_command_word = 0x00525464u;
// The prefix byte of the extended commands that this program writes.
inline constexpr uint32_t extended_prefix = 0x64u;

enum class HookOperation : uint32_t {
    enable = 1,     // the prefix stays active for the rest of the task
    open_scope = 5, // one more nested level in which the prefix is active
    close_scope = 6,
};

enum class SubOpcode : uint32_t {
    set_scissor = 5,
    set_rect_align = 6,
    set_viewport_align = 7,
    set_scissor_align = 8,
    set_refresh_rate = 9,
    push_viewport = 21,
    pop_viewport = 22,
    push_scissor = 23,
    pop_scissor = 24,
    // 25..42: push and pop of other mode, combine, projection, env, blend, fog, fill and prim
    // colours and geometry mode, odd numbers push, even numbers pop.
    push_other_mode = 25,
    pop_geometry_mode = 42,
    set_near_clipping = 47,
    set_rect_aspect = 51,
    set_rect_batch = 52,
    set_draw_scale = 53,
    set_modern_lighting_scene = 55,
    ui_alpha_scope = 56,
};

inline constexpr uint32_t left_origin = 0;
inline constexpr uint32_t centre_origin = 512;
inline constexpr uint32_t right_origin = 1024;
inline constexpr uint32_t unaligned_origin = 2048;

enum class RectAspect : uint32_t { automatic = 0, keep_artwork = 2, cover_viewport = 3 };

// The game's own move-memory command that loads the viewport record at a physical address.
inline constexpr uint32_t viewport_load_word = 0x03800010u;

NativeGfxCommand hook_command(HookOperation operation, uint32_t operand);
NativeGfxCommand prefix_enable();
NativeGfxCommand scope_open();
NativeGfxCommand scope_close();

// The first command of an extended command: w0 = prefix << 24 | sub-opcode.
NativeGfxCommand extended(SubOpcode sub_opcode, uint32_t w1 = 0);
// A command word of four signed 16-bit fields: w0 = a:b, w1 = c:d.
NativeGfxCommand halves(int16_t a, int16_t b, int16_t c, int16_t d);

// Two 12-bit origins in one operand: the left one at bit `shift`, the right one 12 bits above.
uint32_t origins(uint32_t left, uint32_t right, unsigned shift = 0);

// setDrawScale's operand: scale in 1/256 (bits 0..8), horizontal anchor origin (bits 9..20),
// vertical anchor 0 top, 1 middle, 2 bottom (bits 21..22).
uint32_t draw_scale(uint32_t scale, uint32_t horizontal_anchor, uint32_t vertical_anchor);

} // namespace dwg::enhancements
