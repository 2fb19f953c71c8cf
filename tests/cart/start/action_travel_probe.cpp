#include "action_travel_probe.hpp"

#include <gtest/gtest.h>

#include "action_travel.h"
#include "enhancements/modern_controls.hpp"
#include "enhancements/modern_player_hooks.hpp"
#include "probe_memory.hpp"

#include <cstdio>

extern "C" void dwg_fwd_cart_cart_action_move(uint8_t* rdram, recomp_context* ctx);

namespace cart_test::action_travel {

namespace {

namespace enh = dwg::enhancements;

constexpr uint32_t kPlayer = 0x80310000u; // driven by controller 0
constexpr uint32_t kObject = 0x80300000u;
constexpr uint32_t kStack = 0x80320000u;
constexpr uint32_t kOut = 0x80330000u;

void print(int row, const char* what, uint32_t value) { std::printf("action.%d.%s %08X\n", row, what, value); }

void run_move(int row, const cart_action_row& move) {
    ProbeMemory memory;
    memory.load_main_section();
    memory.store_byte(kPlayer, 0);
    memory.store_byte(kPlayer + enh::player_state, static_cast<uint8_t>(move.state));
    memory.store_float(kPlayer + enh::player_velocity_forward, move.forward);
    memory.store_float(kPlayer + enh::player_velocity_lateral, move.lateral);
    enh::set_modern_controls(true);
    enh::modern_action_travel = {};
    enh::modern_action_travel[0] = {kPlayer, kObject, static_cast<int16_t>(move.movement_heading), 0, 0, true};

    recomp_context ctx = game_context(kStack);
    ctx.r4 = guest_word(kPlayer);
    ctx.r5 = guest_word(static_cast<uint32_t>(move.heading));
    ctx.r6 = guest_word(kOut);
    dwg_fwd_cart_cart_action_move(memory.rdram(), &ctx);
    print(row, "x", memory.word(kOut));
    print(row, "z", memory.word(kOut + 4));
    print(row, "kept", enh::modern_action_travel[0].valid ? 1 : 0);
}

} // namespace

void print_moves() {
    static const cart_action_row rows[CART_ACTION_ROWS] = CART_ACTION_TABLE;
    for (int row = 0; row < CART_ACTION_ROWS; ++row) run_move(row, rows[row]);
    enh::modern_action_travel = {};
}

void expect_moves(const std::string& child_out) {
    static const cart_action_row rows[CART_ACTION_ROWS] = CART_ACTION_TABLE;
    const std::map<std::string, std::string> values = probe_values(child_out, "action.");
    const std::map<std::string, std::string> reference = reference_values("action_travel.table");
    const auto value = [&](const std::string& name) {
        const auto found = values.find(name);
        return found == values.end() ? std::string("missing") : found->second;
    };
    for (int row = 0; row < CART_ACTION_ROWS; ++row) {
        SCOPED_TRACE(row);
        const std::string key = "action." + std::to_string(row) + ".";
        for (const char* what : {"x", "z"}) {
            SCOPED_TRACE(what);
            ASSERT_TRUE(reference.count(key + what));
            EXPECT_EQ(value(key + what), reference.at(key + what));
        }
        // During an action the travel is kept and the hook made a difference: the routine's own
        // heading composes another velocity. Outside one the hook clears the travel instead.
        const bool action = rows[row].state != 0;
        EXPECT_EQ(value(key + "kept"), action ? "00000001" : "00000000");
        EXPECT_EQ(value(key + "x") == reference.at(key + "native_x") &&
                      value(key + "z") == reference.at(key + "native_z"),
                  !action);
    }
}

} // namespace cart_test::action_travel
