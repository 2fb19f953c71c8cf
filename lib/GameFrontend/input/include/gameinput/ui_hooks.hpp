#pragma once

// What the input layer asks of the user interface. The UI links input, never the reverse, so the
// application installs an implementation at start-up and tests install recording doubles. Each hook
// is named after the UI function it stands for.
//
// Hooks are called with no lock of the input layer held; the hooks' own mutex is a leaf, held only
// to copy the installed pointer.

#include <memory>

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
};

// Null restores the defaults above (nothing captures input, the settings' defaults).
void set_ui_hooks(std::shared_ptr<UiHooks> hooks);
std::shared_ptr<UiHooks> get_ui_hooks();

} // namespace gameinput
