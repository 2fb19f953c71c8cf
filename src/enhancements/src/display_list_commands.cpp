#include "enhancements/display_list_commands.hpp"

namespace dwg::enhancements {

NativeGfxCommand hook_command(HookOperation operation, uint32_t operand) {
    return {hook_command_word, static_cast<uint32_t>(operation) << 28 | (operand & 0x0FFFFFFFu)};
}

NativeGfxCommand prefix_enable() { return hook_command(HookOperation::enable, extended_prefix); }

NativeGfxCommand scope_open() { return hook_command(HookOperation::open_scope, extended_prefix); }

NativeGfxCommand scope_close() { return hook_command(HookOperation::close_scope, 0); }

NativeGfxCommand extended(SubOpcode sub_opcode, uint32_t w1) {
    return {extended_prefix << 24 | static_cast<uint32_t>(sub_opcode), w1};
}

NativeGfxCommand halves(int16_t a, int16_t b, int16_t c, int16_t d) {
    auto pair = [](int16_t high, int16_t low) {
        return static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16 | static_cast<uint16_t>(low);
    };
    return {pair(a, b), pair(c, d)};
}

uint32_t origins(uint32_t left, uint32_t right, unsigned shift) {
    return (left & 0xFFFu) << shift | (right & 0xFFFu) << (shift + 12);
}

uint32_t draw_scale(uint32_t scale, uint32_t horizontal_anchor, uint32_t vertical_anchor) {
    return (scale & 0x1FFu) | (horizontal_anchor & 0xFFFu) << 9 | (vertical_anchor & 3u) << 21;
}

} // namespace dwg::enhancements
