#include "app_shell/game_input.hpp"

#include "app_shell/links/aim_controls_link.hpp"
#include "app_shell/links/input_prompts_link.hpp"
#include "app_shell/links/modern_actions_link.hpp"
#include "app_shell/press_latch.hpp"
#include "app_shell/shell_state.hpp"

#include "gameinput/controllers.hpp"
#include "gameinput/frame_presses.hpp"
#include "gameinput/mouse.hpp"
#include "gameinput/profiles.hpp"

#include <SDL2/SDL_gamecontroller.h>
#include <SDL2/SDL_joystick.h>

#include <array>
#include <cinttypes>
#include <cstdio>

namespace dwg::app {

namespace {

using gameinput::GameInput;
using gameinput::InputDevice;

constexpr std::uint16_t button_a = 0x8000;
constexpr std::uint16_t button_b = 0x4000;
constexpr std::uint16_t button_confirm = 0x0080;
constexpr std::uint16_t button_interact = 0x0040;
constexpr int weapon_slots = 4;
// Space, Return, keypad Enter: confirm keys of player 0.
constexpr std::array confirm_scancodes{44, 40, 88};

struct Latches {
    PressLatch stick_switch;
    PressLatch quick_switch;
    PressLatch grenade;
    PressLatch assign_throwable;
    std::array<PressLatch, weapon_slots> recall;
    std::array<PressLatch, weapon_slots> assign;

    void reset_weapons() {
        grenade.reset();
        assign_throwable.reset();
        for (int slot = 0; slot < weapon_slots; ++slot) {
            recall[slot].reset();
            assign[slot].reset();
        }
    }
    void reset_all() {
        stick_switch.reset();
        quick_switch.reset();
        reset_weapons();
    }
};

// The controller read's state: one guest thread runs at a time, so no lock.
Latches latches;
const scripted_input::Event* previous_event = nullptr; // the scripted record last reported

GameInput offset(GameInput first, int index) { return static_cast<GameInput>(static_cast<int>(first) + index); }

bool latched(PressLatch& latch, GameInput input) {
    return latch.update(game_input_held(input, InputDevice::Controller), game_input_held(input, InputDevice::Keyboard));
}

// The profile's sample, with the right stick suppressed for modern controls around it alone.
bool read_profile(int controller, std::uint16_t* buttons, float* x, float* y, bool modern) {
    struct Suppression {
        explicit Suppression(bool on) { gameinput::set_right_analog_suppressed(on); }
        ~Suppression() { gameinput::set_right_analog_suppressed(false); }
    } suppression(modern);
    return gameinput::profiles::get_n64_input(controller, buttons, x, y);
}

bool any_game_controller() {
    for (int index = 0; index < SDL_NumJoysticks(); ++index) {
        if (SDL_IsGameController(index) == SDL_TRUE) {
            return true;
        }
    }
    return false;
}

// Nothing sampled this poll: no actions, no aim, and every latch waits for a fresh press.
void sample_nothing() {
    AimControlsLink& aim = linked<AimControlsLink>();
    ModernActionsLink& actions = linked<ModernActionsLink>();
    aim.sample_direct_actions(0, false, false);
    latches.reset_all();
    actions.sample_weapon_actions(0);
    actions.sample_actions(false, false);
    aim.clear_mouse_aim();
    aim.sample_aim(0, 0, 0, 0, 0);
}

void sample_no_aim() {
    AimControlsLink& aim = linked<AimControlsLink>();
    aim.clear_mouse_aim();
    aim.sample_aim(0, 0, 0, 0, 0);
}

bool read_other_controller(int controller, std::uint16_t* buttons, float* x, float* y) {
    AimControlsLink& aim = linked<AimControlsLink>();
    const bool modern = aim.modern_controls_enabled();
    const bool ok = read_profile(controller, buttons, x, y, modern);
    if (modern && ok && !gameinput::game_input_disabled()) {
        float rx = 0, ry = 0;
        gameinput::get_right_analog(controller, &rx, &ry);
        aim.sample_aim(controller, rx, ry, 0, 0);
        return true;
    }
    aim.sample_aim(controller, 0, 0, 0, 0);
    return ok;
}

bool read_live_player(std::uint16_t* buttons, float* x, float* y) {
    AimControlsLink& aim = linked<AimControlsLink>();
    ModernActionsLink& actions = linked<ModernActionsLink>();
    const bool modern = aim.modern_controls_enabled();
    const bool ok = read_profile(0, buttons, x, y, modern);
    linked<InputPromptsLink>().refresh_bindings(any_game_controller());
    if (!ok || gameinput::game_input_disabled()) {
        sample_nothing();
        return ok;
    }

    for (const int scancode : confirm_scancodes) {
        if (gameinput::get_input_digital(0, gameinput::InputField{gameinput::InputType::Key, scancode})) {
            *buttons |= button_confirm;
            break;
        }
    }
    const bool jump = game_input_held(GameInput::JUMP, InputDevice::None);
    const bool crouch = game_input_held(GameInput::CROUCH, InputDevice::None);
    aim.sample_direct_actions(0, jump, crouch);
    const bool interact = game_input_held(GameInput::INTERACT, InputDevice::None);
    *buttons |= (interact ? button_interact : 0) | (jump ? button_a : 0) | (crouch ? button_b : 0);

    const bool sticks_clicked = latched(latches.stick_switch, GameInput::QUICK_SWITCH_STICKS);
    const bool quick_switch = latched(latches.quick_switch, GameInput::QUICK_SWITCH);

    std::uint16_t weapons = 0;
    weapons |= latched(latches.grenade, GameInput::QUICK_GRENADE) ? 1u << 8 : 0u;
    weapons |= latched(latches.assign_throwable, GameInput::ASSIGN_THROWABLE) ? 1u << 9 : 0u;
    for (int slot = 0; slot < weapon_slots; ++slot) {
        weapons |= latched(latches.recall[slot], offset(GameInput::WEAPON_SLOT_1, slot)) ? 1u << slot : 0u;
        weapons |= latched(latches.assign[slot], offset(GameInput::ASSIGN_WEAPON_SLOT_1, slot)) ? 1u << (4 + slot) : 0u;
    }
    actions.sample_weapon_actions(weapons);
    actions.sample_actions(game_input_held(GameInput::SPRINT, InputDevice::None), sticks_clicked || quick_switch);

    if (modern && !gameinput::game_input_disabled()) {
        float rx = 0, ry = 0, mx = 0, my = 0;
        gameinput::get_right_analog(0, &rx, &ry);
        gameinput::take_mouse_deltas(&mx, &my);
        aim.sample_aim(0, rx, ry, mx, my);
    } else {
        sample_no_aim();
    }
    return true;
}

void report_scripted_event(std::uint64_t vi, const scripted_input::Event* active) {
    if (active == previous_event) {
        return;
    }
    const scripted_input::Event none{};
    const scripted_input::Event& shown = active != nullptr ? *active : none;
    std::fprintf(stderr, "DWG_INPUT vi=%" PRIu64 " buttons=%04X x=%g y=%g aim_x=%g aim_y=%g actions=%04X\n", vi,
                 static_cast<unsigned>(shown.buttons), static_cast<double>(shown.x), static_cast<double>(shown.y),
                 static_cast<double>(shown.aim_x), static_cast<double>(shown.aim_y),
                 static_cast<unsigned>(shown.actions));
    previous_event = active;
}

bool read_scripted_player(std::uint16_t* buttons, float* x, float* y) {
    AimControlsLink& aim = linked<AimControlsLink>();
    ModernActionsLink& actions = linked<ModernActionsLink>();
    const std::uint64_t vi = vi_number.load();
    const scripted_input::Event* active = scripted_input::active_event(scripted_inputs, vi);
    report_scripted_event(vi, active);
    const scripted_input::Event event = active != nullptr ? *active : scripted_input::Event{};
    *buttons = event.buttons;
    *x = event.x;
    *y = event.y;
    linked<InputPromptsLink>().refresh_bindings(false);
    if (gameinput::game_input_disabled()) {
        sample_nothing(); // a menu has the input: buttons and stick only
        return true;
    }

    const auto action = [&event](int bit) { return ((event.actions >> bit) & 1u) != 0; };
    aim.sample_direct_actions(0, action(0), action(1));
    *buttons |= (action(4) ? button_interact : 0) | (action(0) ? button_a : 0) | (action(1) ? button_b : 0);
    latches.stick_switch.reset();
    const bool quick_switch = latches.quick_switch.update(false, action(3));
    latches.reset_weapons();
    actions.sample_weapon_actions(static_cast<std::uint16_t>((event.actions >> 5) & 0x3FF));
    actions.sample_actions(action(2), quick_switch);

    if (aim.modern_controls_enabled() && !gameinput::game_input_disabled()) {
        float mx = 0, my = 0;
        gameinput::take_mouse_deltas(&mx, &my);
        aim.sample_aim(0, event.aim_x, event.aim_y, mx, my);
    } else {
        sample_no_aim();
    }
    return true;
}

} // namespace

bool game_input_held(GameInput input, InputDevice device) {
    for (const InputDevice candidate : {InputDevice::Controller, InputDevice::Keyboard}) {
        if (device != InputDevice::None && device != candidate) {
            continue;
        }
        if (gameinput::binding_frame_pressed(0, input, candidate)) {
            return true;
        }
        const int profile = gameinput::profiles::get_input_profile_for_player(0, candidate);
        if (profile < 0 || profile >= gameinput::profiles::get_input_profile_count()) {
            continue;
        }
        for (std::size_t slot = 0; slot < gameinput::binding_slot_count; ++slot) {
            const gameinput::InputField field = gameinput::profiles::get_input_binding(profile, input, slot);
            if (field.input_type != gameinput::InputType::MouseWheel && gameinput::get_input_digital(0, field)) {
                return true;
            }
        }
    }
    return false;
}

bool get_input(int controller, std::uint16_t* buttons, float* x, float* y) {
    if (controller != 0) {
        return read_other_controller(controller, buttons, x, y);
    }
    if (!scripted_inputs.empty()) {
        return read_scripted_player(buttons, x, y);
    }
    return read_live_player(buttons, x, y);
}

dazaredovir::input::connected_device_info_t connected_device(int controller) {
    if (controller == 0) {
        return {1, 1}; // a standard controller with a rumble pak
    }
    return {0, 0};
}

void reset_game_input_state() {
    latches = Latches{};
    previous_event = nullptr;
}

} // namespace dwg::app
