#include <algorithm>
#include <atomic>
#include <cstring>
#include <stdexcept>

#include "game_hooks/game_hooks.hpp"
#include "game_hooks/input_prompts.hpp"

namespace {

using dwg::input_prompts::PromptBinding;

std::atomic<recomp_func_t*> font_printer{nullptr};

constexpr uint16_t first_action = 497;
// The label each of the eight mission actions shows.
constexpr PromptBinding action_labels[] = {
    PromptBinding::Interact, PromptBinding::Crouch, PromptBinding::Interact, PromptBinding::Crouch,
    PromptBinding::Z,        PromptBinding::Interact, PromptBinding::Crouch, PromptBinding::Interact,
};

constexpr uint32_t robot_stack_first = 0x80000060u;
constexpr uint32_t robot_stack_last = 0x807FFFFFu;
constexpr uint32_t label_offset = 64;    // the label's place below the caller's sp
constexpr uint32_t argument_offset = 80; // the fifth argument's word
constexpr uint32_t call_frame = 96;      // the printer's sp below the caller's
constexpr uint32_t label_x = 200;

gpr sign_extended(uint32_t value) {
    return static_cast<gpr>(static_cast<int64_t>(static_cast<int32_t>(value)));
}

void draw_robot_binding(uint8_t* rdram, const recomp_context& caller) {
    const auto row = static_cast<uint32_t>(caller.r17);
    if (row % 2 != 0 || row < 0x80000000u || row > 0x9FFFFFFFu) {
        throw std::runtime_error("Invalid robot mission prompt row");
    }
    const int action = static_cast<int>(static_cast<uint16_t>(MEM_HU(0, row))) - first_action;
    if (action < 0 || action >= static_cast<int>(std::size(action_labels))) {
        throw std::runtime_error("Unknown robot mission prompt action");
    }
    const auto sp = static_cast<uint32_t>(caller.r29);
    if (sp % 8 != 0 || sp < robot_stack_first || sp > robot_stack_last) {
        throw std::runtime_error("Invalid native stack for robot mission prompt");
    }
    recomp_func_t* printer = font_printer.load(std::memory_order_acquire);
    if (printer == nullptr) {
        throw std::runtime_error("Robot mission prompt has no font printer");
    }

    const dwg::input_prompts::Label label = dwg::input_prompts::read_label(action_labels[action]);
    // The text and its NUL only, cut short of sp: the caller's frame starts there.
    const std::size_t length = std::min(std::strlen(label.data()), static_cast<std::size_t>(label_offset - 1));
    const uint32_t text = sp - label_offset;
    for (std::size_t i = 0; i <= length; ++i) {
        MEM_B(i, text) = static_cast<int8_t>(i < length ? label[i] : '\0');
    }
    MEM_W(0, sp - argument_offset) = 9;

    recomp_context call = caller;
    call.r4 = caller.r21;
    call.r5 = label_x;
    call.r6 = caller.r19;
    call.r7 = sign_extended(text);
    call.r29 = sign_extended(sp - call_frame);
    printer(rdram, &call);
}

} // namespace

namespace dwg::input_prompts {

void set_font_printer(recomp_func_t* printer) {
    font_printer.store(printer, std::memory_order_release);
}

} // namespace dwg::input_prompts

extern "C" void dwg_draw_robot_binding(uint8_t* rdram, recomp_context* ctx) {
    if (ctx != nullptr) {
        draw_robot_binding(rdram, *ctx);
    }
}

extern "C" void dwg_hide_legacy_save_prompt_icon(uint8_t*, recomp_context* ctx) {
    if (ctx != nullptr) {
        ctx->r6 = 0xFFFFFC00u; // -1024 as a 32-bit value, zero-extended: the tile lands out of view
    }
}
