#pragma once

// One frame of the game's player control as the modern hooks see it, over a synthetic player record,
// its world object and the shared joypad record: the input poll, the transaction's begin with the
// player's object in controlPlayer's frame, the joypad read, the character's dispatch and the end.
// The fake camera selector keeps the attached camera while `eligible` is true.

#include <gtest/gtest.h>

#include "enhancements/camera_hooks.hpp"
#include "enhancements/modern_controls.hpp"
#include "enhancements/modern_input_hooks.hpp"
#include "enhancements/modern_look_hooks.hpp"
#include "enhancements/modern_player_hooks.hpp"
#include "enhancements/options.hpp"
#include "fake_routine.hpp"
#include "guest_context.hpp"
#include "guest_memory.hpp"

#include <cstring>

namespace modern_transaction {

using namespace dwg::enhancements;
using hook_harness::FakeRoutine;
using hook_harness::GuestContext;

constexpr uint32_t kPlayer = 0x80200000u;
constexpr uint32_t kObject = 0x80210000u;
constexpr uint32_t kControlStack = 0x80300000u;  // controlPlayer's sp: the object at + 0x90
constexpr uint32_t kDispatchStack = 0x80300400u; // the character controller's sp
constexpr uint32_t kAimStack = 0x80300800u;      // controlGetManualAim's sp
constexpr uint32_t kFirstOutput = 0x80300900u, kSecondOutput = 0x80300904u;

inline hook_harness::GuestMemory& memory() { return hook_harness::shared_guest_memory(); }

inline uint8_t byte_at(uint32_t address) { return memory().rdram()[(address & 0x1FFFFFFFu) ^ 3u]; }
inline int16_t half_at(uint32_t address) {
    int16_t value;
    std::memcpy(&value, memory().rdram() + ((address & 0x1FFFFFFFu) ^ 2u), 2);
    return value;
}
inline float float_at(uint32_t address) {
    float value;
    std::memcpy(&value, memory().rdram() + (address & 0x1FFFFFFFu), 4);
    return value;
}
inline void store_float(uint32_t address, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    memory().store_word(address, bits);
}
inline uint32_t bits_of(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

class ModernTransaction : public testing::Test {
protected:
    void SetUp() override {
        memory().clear();
        set_modern_controls(true);
        set_mouse_acceleration(false);
        set_joystick_sensitivity(100, 100, 100);
        set_output_aspect_ratio(16.0f / 9.0f);
        modern_player_scopes = {};
        modern_action_travel = {};
        active_modern_input_controller = -1;
        skip_borrowed_state_zero = false;
        manual_aim_scope = {};
        selector.runs([this](uint8_t*, recomp_context* ctx) { ctx->r2 = eligible ? 1 : 0; });
        dwg::camera::set_camera_selector(selector.function());
        memory().store_byte(kPlayer, 0); // driven by controller 0
        memory().store_word(kObject + 0x68, kPlayer);
        memory().store_word(kControlStack + 0x90, kObject);
    }
    void TearDown() override {
        set_modern_controls(true);
        set_output_aspect_ratio(4.0f / 3.0f);
        modern_player_scopes = {};
        modern_action_travel = {};
        active_modern_input_controller = -1;
        skip_borrowed_state_zero = false;
        manual_aim_scope = {};
        clear_mouse_aim();
        for (int c = 0; c < modern_controller_count; ++c) sample_aim(c, 0, 0, 0, 0);
    }

    static void poll(bool jump, bool crouch = false, float right_x = 0, float right_y = 0, float mouse_x = 0,
                     float mouse_y = 0) {
        sample_direct_actions(0, jump, crouch);
        sample_aim(0, right_x, right_y, mouse_x, mouse_y);
    }
    static void begin(uint32_t player = kPlayer) {
        GuestContext ctx;
        ctx.set("s0", player).set("sp", kControlStack);
        dwg_begin_modern_player_control(memory().rdram(), ctx.get());
        dwg_select_modern_control_table(memory().rdram(), ctx.get());
    }
    // The game's joypad read of controller 0 (both stick copies alike), routed.
    static void read(uint32_t held, uint32_t pressed, int32_t x, int32_t y, uint32_t released = 0) {
        memory().store_word(joypad_held_word, held);
        memory().store_word(joypad_pressed_word, pressed);
        memory().store_word(joypad_released_word, released);
        memory().store_word(joypad_stick_x_word, static_cast<uint32_t>(x));
        memory().store_word(joypad_stick_y_word, static_cast<uint32_t>(y));
        memory().store_word(joypad_second_stick_x_word, static_cast<uint32_t>(x));
        memory().store_word(joypad_second_stick_y_word, static_cast<uint32_t>(y));
        GuestContext ctx;
        ctx.set("s0", 0);
        dwg_route_modern_input(memory().rdram(), ctx.get());
    }
    static void end(uint32_t player = kPlayer) {
        GuestContext ctx;
        ctx.set("s0", player);
        dwg_end_modern_player_control(memory().rdram(), ctx.get());
    }
    static uint8_t state() { return byte_at(kPlayer + player_state); }
    static void set_state(uint8_t value) { memory().store_byte(kPlayer + player_state, value); }

    FakeRoutine selector;
    bool eligible = true;
};

} // namespace modern_transaction
