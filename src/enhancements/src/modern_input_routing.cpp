// The joypad read's routing and the control-table selection of the modern controls.

#include "enhancements/modern_input_hooks.hpp"

#include <algorithm>

#include "enhancements/camera_hooks.hpp"
#include "enhancements/modern_controls.hpp"
#include "guest_memory/guest_memory.hpp"

namespace dwg::enhancements {

namespace routing {

namespace guest = dwg::guest;

constexpr auto relaxed = std::memory_order_relaxed;
constexpr uint32_t c_buttons = button_c_up | button_c_down | button_c_left | button_c_right;
constexpr int32_t stick_dead_zone = 8;
// How far a hook reads into the player record (its last field, a word at + 0x5C0) and the object
// (its back-pointer to the player at + 0x68).
constexpr uint32_t player_record_bytes = 0x5C4;
constexpr uint32_t object_record_bytes = 0x6C;
constexpr uint32_t player_lockout_timer_56b = 0x56B;
constexpr uint32_t player_lockout_timer_577 = 0x577;
constexpr uint32_t player_state_byte = 0x568;

std::atomic<InputRouteTrace> trace{nullptr};

void report(InputRoutePoint point, const InputRouteValues& values) {
    if (const InputRouteTrace installed = trace.load()) installed(point, values);
}

// The joypad record: held, pressed, released and the four stick words in the record's order
// (x, y, second x, second y).
struct Joypad {
    uint32_t held = 0, pressed = 0, released = 0;
    int32_t x = 0, y = 0, second_x = 0, second_y = 0;

    static Joypad read(const uint8_t* rdram) {
        const auto stick = [&](uint32_t word) { return static_cast<int32_t>(guest::read_u32(rdram, word)); };
        return {guest::read_u32(rdram, joypad_held_word),     guest::read_u32(rdram, joypad_pressed_word),
                guest::read_u32(rdram, joypad_released_word), stick(joypad_stick_x_word),
                stick(joypad_stick_y_word),                   stick(joypad_second_stick_x_word),
                stick(joypad_second_stick_y_word)};
    }
    // Released buttons that are still held are not released.
    void write_buttons(uint8_t* rdram) const {
        guest::write_u32(rdram, joypad_held_word, held);
        guest::write_u32(rdram, joypad_pressed_word, pressed);
        guest::write_u32(rdram, joypad_released_word, released & ~held);
    }
    // In the scope's order: x, second x, y, second y.
    std::array<int32_t, 4> stick_words() const { return {x, second_x, y, second_y}; }
};

void write_sticks(uint8_t* rdram, const std::array<int32_t, 4>& words) {
    guest::write_u32(rdram, joypad_stick_x_word, static_cast<uint32_t>(words[0]));
    guest::write_u32(rdram, joypad_second_stick_x_word, static_cast<uint32_t>(words[1]));
    guest::write_u32(rdram, joypad_stick_y_word, static_cast<uint32_t>(words[2]));
    guest::write_u32(rdram, joypad_second_stick_y_word, static_cast<uint32_t>(words[3]));
}

void write_native_entries(uint8_t* rdram) {
    guest::write_u32(rdram, control_jump_entry_word, native_jump_entry);
    guest::write_u32(rdram, control_crouch_entry_word, native_crouch_entry);
}

bool player_on_controller(const uint8_t* rdram, uint32_t player, size_t controller) {
    return guest::valid(player, player_record_bytes) && guest::read_u8(rdram, player) == controller;
}

// One direct action on the menu path: held as its console button, with its own press and release
// edges; a release is not reported while the console button is held through another binding.
void translate_for_menu(Joypad& pad, uint16_t actions, uint16_t previous, uint16_t action, uint32_t button) {
    const bool now = (actions & action) != 0;
    const bool before = (previous & action) != 0;
    if (now) {
        pad.held |= button;
        pad.released &= ~button;
        if (!before) pad.pressed |= button;
    } else if (before && (pad.held & button) == 0) {
        pad.released |= button;
    }
}

// One direct action in gameplay: on its virtual button, with the console button taken out while it
// is held; when it is let go while the console button is still held through another binding, the
// console button gets a fresh press.
void install_direct_action(Joypad& pad, uint16_t direct, uint16_t previous, uint16_t action, uint32_t virtual_button,
                           uint32_t button) {
    pad.held &= ~virtual_button;
    pad.pressed &= ~virtual_button;
    pad.released &= ~virtual_button;
    if ((direct & action) != 0) {
        pad.held &= ~button;
        pad.pressed &= ~button;
        pad.released &= ~button;
        pad.held |= virtual_button;
        if ((previous & action) == 0) pad.pressed |= virtual_button;
    } else if ((previous & action) != 0) {
        pad.released &= ~button;
        if ((pad.held & button) != 0) pad.pressed |= button;
        pad.released |= virtual_button;
    }
}

uint16_t stick_directions(int32_t x, int32_t y) {
    uint16_t directions = 0;
    if (x < -stick_dead_zone) directions |= button_c_left;
    if (x > stick_dead_zone) directions |= button_c_right;
    if (y < -stick_dead_zone) directions |= button_c_down;
    if (y > stick_dead_zone) directions |= button_c_up;
    return directions;
}

// The native input lockout of an armed transaction: the frame's routing is dropped, held actions
// wait for a release, and the game's own controls run.
void lock_out(uint8_t* rdram, size_t c, const Joypad& as_read) {
    ModernPlayerScope& scope = modern_player_scopes[c];
    discard_mouse_counts(static_cast<int>(c));
    const uint16_t sampled = sampled_direct_action_buttons[c].load(relaxed);
    suppressed_direct_action_buttons[c].fetch_or(sampled, relaxed);
    menu_direct_action_buttons[c].store(0, relaxed);
    routed_movement_buttons[c].store(0, relaxed);
    routed_direct_action_buttons[c].store(0, relaxed);
    modern_action_travel[c] = {};
    InputRouteValues values;
    values.controller = static_cast<uint32_t>(c);
    values.modern = true;
    values.player = scope.player;
    values.timer_56b = guest::read_u8(rdram, scope.player + player_lockout_timer_56b);
    values.timer_577 = guest::read_u8(rdram, scope.player + player_lockout_timer_577);
    values.sampled = sampled;
    values.held = as_read.held;
    report(InputRoutePoint::native_lockout, values);
    scope = {};
    write_native_entries(rdram);
}

// The menu path, run for every read that is not locked out: Jump and Crouch as A and B.
void translate_frontend(uint8_t* rdram, size_t c, Joypad& pad, uint32_t physical) {
    const uint16_t sampled = sampled_direct_action_buttons[c].load(relaxed);
    const uint16_t suppressed = suppressed_direct_action_buttons[c].load(relaxed);
    const uint16_t actions = sampled & static_cast<uint16_t>(~suppressed);
    const uint16_t previous = menu_direct_action_buttons[c].exchange(actions, relaxed);
    translate_for_menu(pad, actions, previous, direct_jump, button_a);
    translate_for_menu(pad, actions, previous, direct_crouch, button_b);
    pad.released &= ~pad.held;
    pad.write_buttons(rdram);
    if (actions != previous) {
        InputRouteValues values;
        values.controller = static_cast<uint32_t>(c);
        values.modern = modern_controls_enabled();
        values.gameplay_mode = guest::read_u32(rdram, gameplay_mode_word);
        values.sampled = sampled;
        values.suppressed = suppressed;
        values.actions = actions;
        values.previous = previous;
        values.physical = physical;
        values.held = pad.held;
        values.pressed = pad.pressed;
        values.released = pad.released;
        report(InputRoutePoint::route, values);
    }
}

// The game's own controls for this read: no modern transaction, native table entries.
void route_natively(uint8_t* rdram, size_t c) {
    modern_player_scopes[c] = {};
    routed_movement_buttons[c].store(0, relaxed);
    routed_direct_action_buttons[c].store(0, relaxed);
    write_native_entries(rdram);
}

// Takes the mouse motion since the last read and recomputes the combined look from the latest
// right stick.
void take_mouse_motion(size_t c) {
    AimSample& aim = aims[c];
    const float mouse_x = aim.pending_mouse_x.exchange(0, relaxed);
    const float mouse_y = aim.pending_mouse_y.exchange(0, relaxed);
    aim.consumed_mouse_x.store(mouse_x, relaxed);
    aim.consumed_mouse_y.store(mouse_y, relaxed);
    aim.aim_x.store(std::clamp(aim.right_x.load(relaxed) * 80.0f + mouse_x, -80.0f, 80.0f), relaxed);
    aim.aim_y.store(std::clamp(aim.right_y.load(relaxed) * 80.0f + mouse_y, -80.0f, 80.0f), relaxed);
}

// The gameplay path of an armed transaction whose player and camera still qualify.
void route_gameplay(uint8_t* rdram, size_t c, Joypad& pad) {
    ModernPlayerScope& scope = modern_player_scopes[c];
    scope.armed = false;
    scope.snapshot_valid = true;
    scope.held = pad.held;
    scope.pressed = pad.pressed;
    scope.released = pad.released;
    scope.native_stick_words = pad.stick_words();
    if (!guest::valid(scope.player, player_record_bytes) || !guest::valid(scope.object, object_record_bytes)) return;
    active_modern_input_controller = static_cast<int>(c);

    take_mouse_motion(c);
    const int aim_x = modern_input::manual_aim_axis(aims[c].aim_x.load(relaxed));
    const int aim_y = modern_input::manual_aim_axis(aims[c].aim_y.load(relaxed));
    const uint16_t directions = stick_directions(pad.x, pad.y);
    scope.routed_stick_words = scope.native_stick_words;
    uint16_t movement = directions;
    if ((scope.held & button_r) != 0) {
        scope.fine_aim_axes = {aim_x, aim_x, aim_y, aim_y};
        scope.look_x = scope.look_y = 0;
        scope.aiming_movement = directions;
        scope.movement_directions = 0;
        scope.direct_look = false;
    } else {
        scope.fine_aim_axes = {};
        scope.aiming_movement = 0;
        scope.movement_directions = directions;
        scope.look_x = aim_x;
        scope.look_y = aim_y;
        scope.direct_look = true;
        // In states 0 to 3 the native stick keeps driving locomotion.
        if (scope.entry_state < 4) movement = 0;
    }

    const uint16_t old = routed_movement_buttons[c].exchange(movement, relaxed);
    pad.held = (pad.held & ~c_buttons) | movement;
    pad.pressed = (pad.pressed & ~c_buttons) | (movement & ~old);
    pad.released = (pad.released & ~c_buttons) | (old & ~movement);

    const uint16_t sampled = sampled_direct_action_buttons[c].load(relaxed);
    const uint16_t suppressed = suppressed_direct_action_buttons[c].load(relaxed) & sampled;
    suppressed_direct_action_buttons[c].store(suppressed, relaxed);
    const uint16_t direct = sampled & static_cast<uint16_t>(~suppressed);
    const uint16_t previous = routed_direct_action_buttons[c].exchange(direct, relaxed);
    install_direct_action(pad, direct, previous, direct_jump, virtual_jump, button_a);
    install_direct_action(pad, direct, previous, direct_crouch, virtual_crouch, button_b);

    pad.released &= ~pad.held;
    pad.write_buttons(rdram);
    write_sticks(rdram, scope.routed_stick_words);
    if (direct != previous) {
        InputRouteValues values;
        values.controller = static_cast<uint32_t>(c);
        values.modern = true;
        values.player = scope.player;
        values.state = guest::read_u8(rdram, scope.player + player_state_byte);
        values.sampled = sampled;
        values.suppressed = suppressed;
        values.actions = direct;
        values.previous = previous;
        values.held = pad.held;
        values.pressed = pad.pressed;
        values.released = pad.released;
        values.movement = movement;
        report(InputRoutePoint::player_input, values);
    }
}

} // namespace routing

void set_input_route_trace(InputRouteTrace installed) { routing::trace.store(installed); }

} // namespace dwg::enhancements

namespace enh = dwg::enhancements;

extern "C" void dwg_route_modern_input(uint8_t* rdram, recomp_context* ctx) {
    namespace route = enh::routing;
    namespace guest = dwg::guest;
    if (rdram == nullptr || ctx == nullptr) return;
    const uint32_t controller = static_cast<uint32_t>(ctx->r16);
    if (controller >= enh::modern_controller_count) return;
    const size_t c = controller;

    route::Joypad pad = route::Joypad::read(rdram);
    const route::Joypad as_read = pad;
    const int previous_controller = enh::active_modern_input_controller;
    if (previous_controller >= 0 && previous_controller < enh::modern_controller_count) {
        enh::modern_player_scopes[static_cast<size_t>(previous_controller)].snapshot_valid = false;
    }
    enh::active_modern_input_controller = -1;
    enh::physical_aim_buttons[c].store((as_read.held & enh::button_r) != 0 ? 1 : 0, route::relaxed);

    const bool modern = enh::modern_controls_enabled();
    enh::ModernPlayerScope& scope = enh::modern_player_scopes[c];
    if (modern && scope.active && scope.armed && scope.native_lockout &&
        route::player_on_controller(rdram, scope.player, c)) {
        route::lock_out(rdram, c, as_read);
        return;
    }

    route::translate_frontend(rdram, c, pad, as_read.held);
    if (!modern) {
        route::route_natively(rdram, c);
        return;
    }
    if (guest::read_u32(rdram, enh::gameplay_mode_word) != 0) {
        route::route_natively(rdram, c);
        // An action held in a menu does not fire in gameplay until it is released.
        enh::suppressed_direct_action_buttons[c].fetch_or(enh::sampled_direct_action_buttons[c].load(route::relaxed),
                                                          route::relaxed);
        return;
    }
    if (!scope.active || !scope.armed || !route::player_on_controller(rdram, scope.player, c) ||
        !dwg::camera::attached_eligible(rdram, scope.object)) {
        scope = {};
        route::write_native_entries(rdram);
        return;
    }
    route::route_gameplay(rdram, c, pad);
}

extern "C" void dwg_select_modern_control_table(uint8_t* rdram, recomp_context* ctx) {
    namespace guest = dwg::guest;
    if (rdram == nullptr || ctx == nullptr) return;
    const uint32_t player = static_cast<uint32_t>(ctx->r16);
    if (enh::modern_controls_enabled() && guest::read_u32(rdram, enh::gameplay_mode_word) == 0 &&
        enh::active_scope_for_player(rdram, player) != nullptr) {
        guest::write_u32(rdram, enh::control_table_pointer_word, enh::expert_control_table);
        guest::write_u32(rdram, enh::control_jump_entry_word, enh::virtual_jump);
        guest::write_u32(rdram, enh::control_crouch_entry_word, enh::virtual_crouch);
        return;
    }
    enh::routing::write_native_entries(rdram);
}
