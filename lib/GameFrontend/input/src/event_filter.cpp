#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "action_edges.hpp"
#include "event_seams.hpp"
#include "gameinput/binding.hpp"
#include "gameinput/chords.hpp"
#include "gameinput/controller_profiles.hpp"
#include "gameinput/controllers.hpp"
#include "gameinput/events.hpp"
#include "gameinput/motion.hpp"
#include "gameinput/mouse.hpp"
#include "gameinput/player_assignment.hpp"
#include "gameinput/profiles.hpp"
#include "gameinput/ui_hooks.hpp"
#include "recomp/game_status.hpp"
#include "recomp/start.hpp"

namespace gameinput {

namespace {

constexpr uint16_t alt_mods = KMOD_ALT; // 0x300: either Alt key

// The files of the drop in progress; main thread only.
std::vector<std::filesystem::path>& drop_state() {
    static std::vector<std::filesystem::path> paths;
    return paths;
}

bool is_recorded(const SDL_Event& event) {
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
    case SDL_WINDOWEVENT:
    case SDL_CONTROLLERAXISMOTION:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        return true;
    default:
        return false;
    }
}

bool is_focus_lost(const SDL_Event& event) {
    return event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_FOCUS_LOST;
}

enum class CaptureOutcome {
    Ordinary, // the event goes on as if no capture ran
    Consumed, // the capture took it; it goes no further
};

CaptureOutcome feed_capture(const SDL_Event& event) {
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (event.type == SDL_KEYDOWN && event.key.keysym.scancode == SDL_SCANCODE_ESCAPE) {
            binding::stop_scanning();
            return CaptureOutcome::Ordinary;
        }
        if (event.key.repeat == 0) {
            binding::scan_input(InputField{InputType::Key, static_cast<int32_t>(event.key.keysym.scancode)},
                                event.type == SDL_KEYDOWN, -1);
        }
        return CaptureOutcome::Consumed;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        binding::scan_input(InputField{InputType::MouseButton, event.button.button},
                            event.type == SDL_MOUSEBUTTONDOWN, -1);
        return CaptureOutcome::Consumed;
    case SDL_MOUSEWHEEL: {
        if (event.wheel.y == 0) {
            return CaptureOutcome::Consumed;
        }
        const bool flipped = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED;
        const int32_t direction = (event.wheel.y > 0) != flipped ? 1 : -1;
        binding::scan_input(InputField{InputType::MouseWheel, direction}, true, -1);
        binding::scan_input(InputField{InputType::MouseWheel, direction}, false, -1);
        return CaptureOutcome::Consumed;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        if (!binding::is_controller_being_bound(event.cbutton.which)) {
            return CaptureOutcome::Ordinary;
        }
        binding::scan_input(InputField{InputType::ControllerButton, event.cbutton.button},
                            event.type == SDL_CONTROLLERBUTTONDOWN, event.cbutton.which);
        return CaptureOutcome::Consumed;
    case SDL_CONTROLLERAXISMOTION:
        if (!binding::is_controller_being_bound(event.caxis.which)) {
            return CaptureOutcome::Ordinary;
        }
        for (const int32_t d : {-1, 1}) {
            const float lean = static_cast<float>(event.caxis.value) * static_cast<float>(d) / 32768.0f;
            binding::scan_input(InputField{InputType::ControllerAxis, d * (event.caxis.axis + 1)}, lean >= 0.5f,
                                event.caxis.which);
        }
        return CaptureOutcome::Consumed;
    case SDL_WINDOWEVENT:
        if (is_focus_lost(event)) {
            binding::stop_scanning();
        }
        return CaptureOutcome::Ordinary;
    case SDL_CONTROLLERDEVICEREMOVED:
        binding::stop_scanning();
        return CaptureOutcome::Ordinary;
    default:
        return CaptureOutcome::Ordinary;
    }
}

void controller_added(int32_t device_index) {
    SDL_GameController* controller = register_controller_device(device_index);
    if (controller == nullptr) {
        return;
    }
    if (SDL_GameControllerHasSensor(controller, SDL_SENSOR_GYRO) &&
        SDL_GameControllerHasSensor(controller, SDL_SENSOR_ACCEL)) {
        SDL_GameControllerSetSensorEnabled(controller, SDL_SENSOR_GYRO, SDL_TRUE);
        SDL_GameControllerSetSensorEnabled(controller, SDL_SENSOR_ACCEL, SDL_TRUE);
    }
    remember_connected_controller(profiles::get_guid_from_sdl_controller(controller));
}

// The wheel's vertical amount, negated when flipped; negating the lowest value gives the highest.
int32_t wheel_amount(const SDL_MouseWheelEvent& wheel) {
    if (wheel.direction != SDL_MOUSEWHEEL_FLIPPED) {
        return wheel.y;
    }
    return wheel.y == INT32_MIN ? INT32_MAX : -wheel.y;
}

bool input_held_back() {
    return all_input_disabled() || binding::should_skip_events();
}

} // namespace

void queue_if_enabled(SDL_Event* event) {
    if (event != nullptr && !input_held_back()) {
        get_ui_hooks()->queue_event(*event);
    }
}

bool sdl_event_filter(void*, SDL_Event* event_pointer, bool synthesized) {
    const SDL_Event& event = *event_pointer;
    // Overlay: its own synthesized events stand in for SDL's for the buttons it drives.
    if (!synthesized && (event.type == SDL_CONTROLLERBUTTONDOWN || event.type == SDL_CONTROLLERBUTTONUP) &&
        controller_button_is_overlaid(event.cbutton.which, event.cbutton.button)) {
        return false;
    }

    // Recording.
    if (event.type == SDL_WINDOWEVENT &&
        (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED || is_focus_lost(event))) {
        clear_mouse_deltas();
    }
    if (is_recorded(event)) {
        record_input_event(event);
        profiles::claim_active_chords();
        detail::publish_menu_bindings();
        if (is_focus_lost(event)) {
            detail::clear_pending_presses();
        }
    }

    // A running capture takes the input of its device.
    if (binding::is_binding() && feed_capture(event) == CaptureOutcome::Consumed) {
        if (event.type == SDL_MOUSEWHEEL) {
            release_input_event_pulse(event);
            detail::publish_menu_bindings();
        }
        return false;
    }

    const auto hooks = get_ui_hooks();
    bool forward = true;   // by the forwarding rule
    bool always = false; // whatever the rule says
    switch (event.type) {
    case SDL_QUIT:
        forward = false;
        if (!dazaredovir::is_game_started()) {
            dazaredovir::quit();
            return true;
        }
        hooks->open_quit_game_prompt();
        hooks->activate_mouse();
        break;
    case SDL_KEYDOWN: {
        const bool capturing = game_input_disabled();
        if (event.key.repeat != 0 && !capturing) {
            forward = false;
            break;
        }
        const SDL_Scancode scancode = event.key.keysym.scancode;
        const auto mods = static_cast<SDL_Keymod>(event.key.keysym.mod);
        if ((scancode == SDL_SCANCODE_RETURN && (event.key.keysym.mod & alt_mods) != 0) ||
            scancode == SDL_SCANCODE_F11) {
            hooks->toggle_fullscreen();
        }
        if (should_override_keystate(scancode, mods)) {
            forward = false;
        }
        break;
    }
    case SDL_MOUSEMOTION:
        if (!game_input_disabled() && detail::relative_mouse_calls().get_relative_mode() == SDL_TRUE &&
            detail::relative_mouse_calls().keyboard_focus() != nullptr) {
            add_mouse_deltas(static_cast<float>(event.motion.xrel), static_cast<float>(event.motion.yrel));
        }
        break;
    case SDL_MOUSEWHEEL:
        if (!game_input_disabled() && !binding::should_skip_events()) {
            add_mouse_wheel_delta(wheel_amount(event.wheel));
        }
        break;
    case SDL_CONTROLLERBUTTONUP:
        always = true;
        break;
    case SDL_CONTROLLERDEVICEADDED:
        forward = false;
        controller_added(event.cdevice.which);
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        forward = false;
        std::printf("Controller removed: %d\n", event.cdevice.which);
        std::fflush(stdout);
        remove_controller_state(event.cdevice.which);
        detail::publish_menu_bindings();
        break;
    case SDL_CONTROLLERSENSORUPDATE:
        forward = false;
        update_controller_sensor(event.csensor);
        break;
    case SDL_DROPBEGIN:
        forward = false;
        drop_state().clear();
        break;
    case SDL_DROPFILE:
        forward = false;
        if (event.drop.file != nullptr) {
            drop_state().emplace_back(event.drop.file);
            SDL_free(event.drop.file);
        }
        break;
    case SDL_DROPCOMPLETE:
        forward = false;
        hooks->drop_files(drop_state());
        break;
    default:
        break;
    }

    if (always || (forward && !input_held_back())) {
        hooks->queue_event(event);
    }
    playerassignment::process_sdl_event(&event);
    if (event.type == SDL_MOUSEWHEEL) {
        release_input_event_pulse(event);
        detail::publish_menu_bindings();
    }
    return false;
}

} // namespace gameinput
