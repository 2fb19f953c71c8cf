#pragma once

// What the tests of the input state share: a recording double of the UI hooks, a keyboard and mouse
// standing in for SDL's (events pushed into SDL do not change its keyboard and mouse state), crafted
// SDL events, and a fixture that starts every test from an empty input state.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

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
    void queue_event(const SDL_Event& event) override {
        std::lock_guard lock(mutex);
        queued.push_back(event);
    }
    void drop_files(const std::vector<std::filesystem::path>& files) override {
        std::lock_guard lock(mutex);
        drops.push_back(files);
    }
    void open_quit_game_prompt() override { ++quit_prompts; }
    void activate_mouse() override { ++mouse_activations; }
    bool get_cursor_visible() override { return cursor_visible.load(); }
    bool is_config_shown() override { return config_shown.load(); }
    bool is_config_top_input_context() override { return config_top.load(); }
    bool is_launcher_top_input_context() override { return launcher_top.load(); }
    void open_config() override {
        ++config_opens;
        config_shown = true;
    }
    void close_config() override {
        ++config_closes;
        config_shown = false;
    }
    void toggle_fullscreen() override { ++fullscreen_toggles; }
    bool visual_enhancements_ready() override { return enhancements_ready.load(); }
    void toggle_visual_enhancements() override { ++visual_toggles; }
    void refresh_visual_enhancement_status() override { ++visual_refreshes; }
    bool has_mouse_sensitivity_option() override { return mouse_option.load(); }
    void process_game_started() override { ++game_started_notices; }

    // The events queued to the UI so far, and forgets them.
    std::vector<SDL_Event> take_queued() {
        std::lock_guard lock(mutex);
        return std::exchange(queued, {});
    }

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
    std::atomic<int> quit_prompts{0};
    std::atomic<int> mouse_activations{0};
    std::atomic<bool> cursor_visible{true};
    std::atomic<bool> config_shown{false};
    std::atomic<bool> config_top{false};
    std::atomic<bool> launcher_top{false};
    std::atomic<int> config_opens{0};
    std::atomic<int> config_closes{0};
    std::atomic<int> fullscreen_toggles{0};
    std::atomic<bool> enhancements_ready{false};
    std::atomic<int> visual_toggles{0};
    std::atomic<int> visual_refreshes{0};
    std::atomic<bool> mouse_option{true};
    std::atomic<int> game_started_notices{0};

    std::mutex mutex;
    std::vector<SDL_Event> queued;                              // guarded by mutex
    std::vector<std::vector<std::filesystem::path>> drops;      // guarded by mutex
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
