#include "fine_aim_probe.hpp"

#include <gtest/gtest.h>

#include "cart_files.hpp"
#include "probe_memory.hpp"
#include "enhancements/modern_controls.hpp"
#include "enhancements/modern_input_hooks.hpp"
#include "enhancements/modern_player_hooks.hpp"
#include "fine_aim_handler.h"

#include <cstdio>
#include <cstring>
#include <map>

extern "C" void dwg_fwd_cart_cart_read_joypad(uint8_t* rdram, recomp_context* ctx);
extern "C" void dwg_fwd_cart_cart_fine_aim(uint8_t* rdram, recomp_context* ctx);

namespace cart_test::fine_aim {

namespace {

namespace enh = dwg::enhancements;

constexpr uint32_t kPlayer = 0x80310000u; // driven by controller 0
constexpr uint32_t kObject = 0x80300000u; // a kind the selector gives the attached camera
constexpr uint32_t kControlStack = 0x80320000u;
constexpr uint32_t kDispatchStack = 0x80320400u;
constexpr uint8_t kByte13E = 0x05, kByte576 = 0x06;

void print(int row, const char* what, uint32_t value) { std::printf("fine_aim.%d.%s %08X\n", row, what, value); }

void run_frame(int row, const cart_fine_aim_row& frame) {
    ProbeMemory memory;
    memory.load_main_section();
    memory.store(kObject, 3); // the selector's kind word: the attached camera takes it
    memory.store(kObject + enh::object_player, kPlayer);
    memory.store(kControlStack + enh::control_player_object_slot, kObject);
    memory.store_byte(kPlayer, 0);
    memory.store_byte(kPlayer + enh::player_fine_aim_byte_13e, kByte13E);
    memory.store_byte(kPlayer + enh::player_fine_aim_byte_576, kByte576);
    enh::set_modern_controls(true);
    enh::sample_direct_actions(0, frame.jump != 0, false);
    enh::sample_aim(0, frame.right_x, frame.right_y, 0, 0);

    recomp_context control = game_context(kControlStack);
    control.r16 = guest_word(kPlayer);
    dwg_begin_modern_player_control(memory.rdram(), &control);
    dwg_select_modern_control_table(memory.rdram(), &control);
    recomp_context read = game_context(kControlStack - 0x40);
    read.r4 = 0;
    read.r5 = frame.jump != 0 ? enh::button_a : 0;
    read.r6 = guest_word(static_cast<uint32_t>(frame.stick_x));
    read.r7 = guest_word(static_cast<uint32_t>(frame.stick_y));
    dwg_fwd_cart_cart_read_joypad(memory.rdram(), &read);
    memory.store_float(kPlayer + enh::player_velocity_forward, frame.forward);
    memory.store_float(kPlayer + enh::player_velocity_lateral, frame.lateral);

    recomp_context dispatch = game_context(kDispatchStack);
    dispatch.r16 = guest_word(kPlayer);
    dispatch.r18 = guest_word(kObject);
    dispatch.r4 = 0x1111;
    dispatch.r7 = 0x7777;
    memory.store(kDispatchStack + 0x10, 0xA5A5A5A5u);
    const recomp_context before = dispatch;
    uint32_t timestep;
    std::memcpy(&timestep, &frame.timestep, sizeof timestep);
    dwg_apply_modern_l2_movement_and_vertical_look(memory.rdram(), &dispatch, dwg_fwd_cart_cart_fine_aim, kObject, kPlayer,
                                                   frame.delta, frame.heading, timestep);
    print(row, "caller", std::memcmp(&before, &dispatch, sizeof before) == 0 ? 1 : 0);
    print(row, "stack_word", memory.word(kDispatchStack + 0x10));
    print(row, "state", memory.byte(kPlayer + enh::player_state));
    print(row, "forward", memory.word(kPlayer + enh::player_velocity_forward));
    print(row, "lateral", memory.word(kPlayer + enh::player_velocity_lateral));
    print(row, "seen_state", memory.byte(kPlayer + CART_FINE_AIM_SEEN_STATE));
    print(row, "seen_held", memory.word(kPlayer + CART_FINE_AIM_SEEN_HELD));
    print(row, "seen_heading", memory.word(kPlayer + CART_FINE_AIM_SEEN_HEADING));
    print(row, "skip", dwg_should_skip_borrowed_state_zero(memory.rdram(), kPlayer));
    dwg_finalize_modern_character_dispatch(memory.rdram(), kPlayer);
    dwg_end_modern_player_control(memory.rdram(), &control);
    print(row, "end_state", memory.byte(kPlayer + enh::player_state));
    print(row, "end_bytes",
          static_cast<uint32_t>(memory.byte(kPlayer + enh::player_fine_aim_byte_13e)) << 8 |
              memory.byte(kPlayer + enh::player_fine_aim_byte_576));
}

} // namespace

void print_frames() {
    static const cart_fine_aim_row rows[CART_FINE_AIM_ROWS] = CART_FINE_AIM_TABLE;
    for (int row = 0; row < CART_FINE_AIM_ROWS; ++row) run_frame(row, rows[row]);
    enh::set_modern_controls(true);
    enh::modern_player_scopes = {};
    enh::active_modern_input_controller = -1;
}

void expect_frames(const std::string& child_out) {
    const std::map<std::string, std::string> values = probe_values(child_out, "fine_aim.");
    std::map<std::string, std::string> reference = reference_values("fine_aim.table");
    const auto value = [&](const std::string& name) {
        const auto found = values.find(name);
        return found == values.end() ? std::string("missing") : found->second;
    };
    for (int row = 0; row < CART_FINE_AIM_ROWS; ++row) {
        SCOPED_TRACE(row);
        const std::string key = "fine_aim." + std::to_string(row) + ".";
        // The handler ran once on the lent record and velocity: it moved the velocity and saw what
        // its qemu-mips run saw.
        for (const char* what : {"forward", "lateral", "seen_state", "seen_held", "seen_heading"}) {
            SCOPED_TRACE(what);
            ASSERT_TRUE(reference.count(key + what));
            EXPECT_EQ(value(key + what), reference[key + what]);
        }
        // The caller's registers and stack word come back; the lent bytes return at the end.
        EXPECT_EQ(value(key + "caller"), "00000001");
        EXPECT_EQ(value(key + "stack_word"), "A5A5A5A5");
        EXPECT_EQ(value(key + "end_state"), "00000000");
        EXPECT_EQ(value(key + "end_bytes"), "00000506");
    }
    // Without an edge state zero stays borrowed (state 11) and is skipped; the Jump edge gives state
    // zero its native buttons at once.
    EXPECT_EQ(value("fine_aim.0.state"), "0000000B");
    EXPECT_EQ(value("fine_aim.0.skip"), "00000001");
    EXPECT_EQ(value("fine_aim.1.state"), "00000000");
    EXPECT_EQ(value("fine_aim.1.skip"), "00000000");
}

} // namespace cart_test::fine_aim
