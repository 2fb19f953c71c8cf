// The modern controls' settings, the per-controller input samples and the per-thread scope records.

#include "enhancements/modern_controls.hpp"
#include "enhancements/user_options.hpp"

#include <algorithm>
#include <cmath>

#include "enhancements/camera_hooks.hpp"
#include "guest_memory/guest_memory.hpp"

namespace dwg::enhancements {

std::atomic<bool> modern_controls{true};
std::atomic<uint64_t> modern_controls_revision{1};
std::atomic<bool> mouse_acceleration{false};
std::atomic<int> joystick_sensitivity{100};
std::atomic<int> joystick_sensitivity_x{100};
std::atomic<int> joystick_sensitivity_y{100};

std::array<AimSample, modern_controller_count> aims;
ButtonWords sampled_direct_action_buttons{};
ButtonWords suppressed_direct_action_buttons{};
ButtonWords menu_direct_action_buttons{};
ButtonWords routed_direct_action_buttons{};
ButtonWords routed_movement_buttons{};
std::array<std::atomic<uint8_t>, modern_controller_count> physical_aim_buttons{};

thread_local std::array<ModernPlayerScope, modern_controller_count> modern_player_scopes{};
thread_local std::array<ModernActionTravel, modern_controller_count> modern_action_travel{};
thread_local int active_modern_input_controller = -1;
thread_local uint64_t observed_modern_controls_revision = 0;
thread_local bool skip_borrowed_state_zero = false;

// Named apart: the enhancement sources are compiled in unity batches.
namespace controls {

constexpr auto relaxed = std::memory_order_relaxed;
constexpr float stick_range = 80.0f;
// The player record up to its last field a control hook reads (player + 0x5C0, a word).
constexpr uint32_t player_record_bytes = 0x5C4;
constexpr uint32_t player_state_byte = 0x568;
constexpr uint32_t player_ground_byte = 0x13E;

bool controller_index(int controller) { return controller >= 0 && controller < modern_controller_count; }

void add_pending(std::atomic<float>& pending, float motion) {
    float seen = pending.load(relaxed);
    while (!pending.compare_exchange_weak(seen, seen + motion, relaxed, relaxed)) {
    }
}

void discard(AimSample& aim) {
    aim.consumed_mouse_x.store(0, relaxed);
    aim.consumed_mouse_y.store(0, relaxed);
    aim.pending_mouse_x.exchange(0, relaxed);
    aim.pending_mouse_y.exchange(0, relaxed);
}

float mouse_gain(float dx, float dy) {
    if (!mouse_acceleration.load(relaxed)) return 2.0f;
    const float speed = std::hypot(dx, dy) * 0.04f;
    return speed > 2.0f ? 6.0f : (speed + 1.0f) * 2.0f;
}

} // namespace controls

void set_modern_controls(bool enabled) {
    clear_mouse_aim();
    modern_controls.store(enabled, controls::relaxed);
    modern_controls_revision.fetch_add(1);
    for (ButtonWords* words : {&sampled_direct_action_buttons, &suppressed_direct_action_buttons,
                               &menu_direct_action_buttons, &routed_direct_action_buttons, &routed_movement_buttons}) {
        for (std::atomic<uint16_t>& word : *words) word.store(0, controls::relaxed);
    }
    for (std::atomic<uint8_t>& held : physical_aim_buttons) held.store(0, controls::relaxed);
}

bool modern_controls_enabled() { return modern_controls.load(controls::relaxed); }

void set_mouse_acceleration(bool enabled) { mouse_acceleration.store(enabled, controls::relaxed); }

void set_joystick_sensitivity_general(int percent) {
    joystick_sensitivity.store(joystick_sensitivity_option.range.clamp(percent), controls::relaxed);
}

void set_joystick_sensitivity_horizontal(int percent) {
    joystick_sensitivity_x.store(joystick_sensitivity_x_option.range.clamp(percent), controls::relaxed);
}

void set_joystick_sensitivity_vertical(int percent) {
    joystick_sensitivity_y.store(joystick_sensitivity_y_option.range.clamp(percent), controls::relaxed);
}

void set_joystick_sensitivity(int general, int horizontal, int vertical) {
    set_joystick_sensitivity_general(general);
    set_joystick_sensitivity_horizontal(horizontal);
    set_joystick_sensitivity_vertical(vertical);
}

void sample_aim(int controller, float right_x, float right_y, float mouse_dx, float mouse_dy) {
    if (!controls::controller_index(controller)) return;
    // A value that is not finite would poison the pending sums for good.
    if (!std::isfinite(right_x) || !std::isfinite(right_y) || !std::isfinite(mouse_dx) || !std::isfinite(mouse_dy)) {
        return;
    }
    AimSample& aim = aims[static_cast<size_t>(controller)];
    const float gain = controls::mouse_gain(mouse_dx, mouse_dy);
    const float range = controls::stick_range;
    aim.aim_x.store(std::clamp(right_x * range + mouse_dx * gain, -range, range), controls::relaxed);
    aim.aim_y.store(std::clamp(right_y * range + mouse_dy * gain, -range, range), controls::relaxed);
    aim.right_x.store(right_x, controls::relaxed);
    aim.right_y.store(right_y, controls::relaxed);
    controls::add_pending(aim.pending_mouse_x, mouse_dx * gain);
    controls::add_pending(aim.pending_mouse_y, mouse_dy * gain);
}

void sample_direct_actions(int controller, bool jump, bool crouch) {
    if (!controls::controller_index(controller)) return;
    const uint16_t held = (jump ? direct_jump : 0) | (crouch ? direct_crouch : 0);
    sampled_direct_action_buttons[static_cast<size_t>(controller)].store(held, controls::relaxed);
}

void clear_mouse_aim() {
    for (AimSample& aim : aims) controls::discard(aim);
}

void discard_mouse_counts(int controller) {
    if (controls::controller_index(controller)) controls::discard(aims[static_cast<size_t>(controller)]);
}

bool physical_aim_active(int controller) {
    return controls::controller_index(controller) &&
           physical_aim_buttons[static_cast<size_t>(controller)].load(controls::relaxed) != 0;
}

ModernPlayerScope* active_scope_for_player(uint8_t* rdram, uint32_t player) {
    namespace guest = dwg::guest;
    if (rdram == nullptr || !guest::valid(player, controls::player_record_bytes)) return nullptr;
    const uint8_t controller = guest::read_u8(rdram, player);
    if (controller >= modern_controller_count) return nullptr;
    ModernPlayerScope& scope = modern_player_scopes[controller];
    if (!scope.active || scope.player != player || !camera::attached_eligible(rdram, scope.object)) return nullptr;
    return &scope;
}

bool grounded_traversal_active(uint8_t* rdram, uint32_t player) {
    namespace guest = dwg::guest;
    if (rdram == nullptr || !guest::valid(player, controls::player_record_bytes)) return false;
    const uint8_t state = guest::read_u8(rdram, player + controls::player_state_byte);
    const bool on_ground = guest::read_u8(rdram, player + controls::player_ground_byte) == 0;
    const ModernPlayerScope* scope = active_scope_for_player(rdram, player);
    if (scope == nullptr) return state == 0 && on_ground;
    if (scope->native_lockout) return false;
    if (state == 0) return on_ground;
    // The borrowed fine-aim pass runs in state 11 on behalf of state zero.
    if (state == 11) return scope->state_zero_borrowed && scope->entry_state == 0 && scope->saved_byte_13e == 0;
    return false;
}

} // namespace dwg::enhancements

namespace dwg::modern_input {

int manual_aim_axis(float value) {
    if (std::isnan(value) || value == 0.0f) return 0;
    const float magnitude = std::fabs(value);
    const int sign = value < 0 ? -1 : 1;
    if (magnitude > 80.0f) return sign * 80;
    const float ratio = magnitude / 80.0f;
    const int above_dead_zone = std::max(1, static_cast<int>(std::ceil(40.0f * ratio * ratio)));
    return sign * (40 + above_dead_zone);
}

} // namespace dwg::modern_input
