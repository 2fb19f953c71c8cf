#pragma once

// What the tests of the input state share: a recording double of the UI hooks, a keyboard and mouse
// standing in for SDL's (events pushed into SDL do not change its keyboard and mouse state), crafted
// SDL events, and a fixture that starts every test from an empty input state.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>

#include <SDL2/SDL.h>

#include "gameinput/chords.hpp"
#include "gameinput/controllers.hpp"
#include "gameinput/ui_hooks.hpp"
#include "input_state.hpp"
#include "virtual_pads.hpp"

namespace gameinput_test {

class RecordingUiHooks : public gameinput::UiHooks {
public:
    bool is_context_capturing_input() override {
        ++capture_questions;
        return capturing.load();
    }
    double get_joystick_deadzone() override {
        ++deadzone_questions;
        return deadzone.load();
    }
    double get_gyro_sensitivity() override { return gyro_sensitivity.load(); }
    double get_mouse_sensitivity() override { return mouse_sensitivity.load(); }
    double get_mouse_sensitivity_x() override { return mouse_sensitivity_x.load(); }
    double get_mouse_sensitivity_y() override { return mouse_sensitivity_y.load(); }
    double get_rumble_strength() override { return rumble_strength.load(); }
    bool has_rumble_strength_option() override { return rumble_option.load(); }
    void close_assign_players_modal() override { ++modal_closes; }
    void update_controls_page() override { ++controls_page_updates; }

    std::atomic<bool> capturing{false};
    std::atomic<double> deadzone{5.0};
    std::atomic<double> gyro_sensitivity{25.0};
    std::atomic<double> mouse_sensitivity{100.0};
    std::atomic<double> mouse_sensitivity_x{100.0};
    std::atomic<double> mouse_sensitivity_y{100.0};
    std::atomic<double> rumble_strength{25.0};
    std::atomic<bool> rumble_option{true};
    std::atomic<int> capture_questions{0};
    std::atomic<int> deadzone_questions{0};
    std::atomic<int> modal_closes{0};
    std::atomic<int> controls_page_updates{0};
};

// The keyboard, modifier and mouse-button state the poll and the mouse reads see while installed.
struct FakeDevices {
    std::array<Uint8, SDL_NUM_SCANCODES> keys{};
    SDL_Keymod mods = KMOD_NONE;
    Uint32 mouse_buttons = 0;
};
FakeDevices& fake_devices();
void install_fake_devices();
void restore_sdl_devices();

// Forgets every controller, atom state, overlay, snapshot and setting of the input state.
void reset_input_state();

// Crafted SDL events.
SDL_Event key_event(bool down, int scancode);
SDL_Event mouse_button_event(bool down, int button);
SDL_Event wheel_event(int y, bool flipped = false);
SDL_Event controller_button_event(bool down, SDL_JoystickID instance, int button);
SDL_Event controller_axis_event(SDL_JoystickID instance, int axis, int16_t value);
SDL_Event focus_lost_event();

// A copy of an atom state: keyboard and mouse (instance -1), the overlay's (-2) or a controller's.
gameinput::InputAtomState atom_state(SDL_JoystickID instance, gameinput::InputAtom atom);

// Each test starts from an empty input state in single-player mode, with recording hooks and the fake
// keyboard and mouse installed.
class InputStateTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::shared_ptr<RecordingUiHooks> hooks = std::make_shared<RecordingUiHooks>();
};

} // namespace gameinput_test
