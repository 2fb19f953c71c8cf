#pragma once

// What the input layer asks of the user interface. The UI links input, never the reverse, so the
// application installs an implementation at start-up and tests install recording doubles. Each hook
// is named after the UI function it stands for.
//
// Hooks are called with no lock of the input layer held; the hooks' own mutex is a leaf, held only
// to copy the installed pointer.

#include <filesystem>
#include <memory>
#include <vector>

#include <SDL2/SDL_events.h>

namespace gameinput {

class UiHooks {
public:
    virtual ~UiHooks() = default;
    // A shown UI context has the input, so the game must not see it.
    virtual bool is_context_capturing_input() { return false; }
    // The general settings, each in percent, with the settings' defaults.
    virtual double get_joystick_deadzone() { return 5.0; }
    virtual double get_gyro_sensitivity() { return 25.0; }
    virtual double get_mouse_sensitivity() { return 100.0; }
    virtual double get_mouse_sensitivity_x() { return 100.0; } // multiplier of horizontal motion
    virtual double get_mouse_sensitivity_y() { return 100.0; } // multiplier of vertical motion
    virtual double get_rumble_strength() { return 25.0; }
    // Whether the settings offer rumble at all; without it no rumble is sent.
    virtual bool has_rumble_strength_option() { return true; }
    // Closes the player-assignment modal.
    virtual void close_assign_players_modal() {}
    // Asks the controls page, when it exists, to rebuild its rows at its next update.
    virtual void update_controls_page() {}

    // The UI's event queue, drained on the UI's thread; callable from any thread.
    virtual void queue_event(const SDL_Event&) {}
    // Hands dropped files to the mod installer.
    virtual void drop_files(const std::vector<std::filesystem::path>&) {}
    virtual void open_quit_game_prompt() {}
    // Makes the mouse the UI's primary input.
    virtual void activate_mouse() {}
    virtual bool get_cursor_visible() { return true; }
    // The settings menu: whether it is shown, whether it or the launcher is the topmost context that
    // captures input, and opening and closing it.
    virtual bool is_config_shown() { return false; }
    virtual bool is_config_top_input_context() { return false; }
    virtual bool is_launcher_top_input_context() { return false; }
    virtual void open_config() {}
    virtual void close_config() {}
    // Graphics settings.
    virtual void toggle_fullscreen() {}
    virtual bool visual_enhancements_ready() { return false; }
    virtual void toggle_visual_enhancements() {}
    virtual void refresh_visual_enhancement_status() {}
    virtual bool has_mouse_sensitivity_option() { return true; }
    // Tells the mods menu that the game has started.
    virtual void process_game_started() {}
};

// Null restores the defaults above (nothing captures input, the settings' defaults).
void set_ui_hooks(std::shared_ptr<UiHooks> hooks);
std::shared_ptr<UiHooks> get_ui_hooks();

} // namespace gameinput
