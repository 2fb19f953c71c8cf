#pragma once

#include "vorezadi/links/lent.hpp"

namespace vorezadi {

class DefaultGeneralOptions;

// The general tab's values the input layer and the UI's input routing read. Threads: any, at any
// time: the input layer asks on the main thread for each input pass, the routing on the thread
// that delivers events (F8's debugger with debug mode, the background input mode). The library
// holds no lock around the calls; an implementation reads its values under their own lock and
// never blocks on the UI.
class GeneralOptionsLink {
public:
    using Null = DefaultGeneralOptions;
    virtual ~GeneralOptionsLink() = default;
    virtual bool background_input_mode_enabled() = 0;
    virtual bool debug_mode_enabled() = 0;
    // In percent.
    virtual double joystick_deadzone() = 0;
    virtual double gyro_sensitivity() = 0;
    virtual double mouse_sensitivity() = 0;
    virtual double mouse_sensitivity_x() = 0;
    virtual double mouse_sensitivity_y() = 0;
    virtual double rumble_strength() = 0;
    // An option the general tab does not offer answers false.
    virtual bool has_rumble_strength_option() = 0;
    virtual bool has_gyro_sensitivity_option() = 0;
    virtual bool has_mouse_sensitivity_option() = 0;
};

// The settings' defaults: every option offered, deadzone 5 %, gyro 25 %, mouse 100 % on both axes,
// rumble 25 %, background input and debug mode off.
class DefaultGeneralOptions final : public GeneralOptionsLink {
public:
    bool background_input_mode_enabled() override { return false; }
    bool debug_mode_enabled() override { return false; }
    double joystick_deadzone() override { return 5.0; }
    double gyro_sensitivity() override { return 25.0; }
    double mouse_sensitivity() override { return 100.0; }
    double mouse_sensitivity_x() override { return 100.0; }
    double mouse_sensitivity_y() override { return 100.0; }
    double rumble_strength() override { return 25.0; }
    bool has_rumble_strength_option() override { return true; }
    bool has_gyro_sensitivity_option() override { return true; }
    bool has_mouse_sensitivity_option() override { return true; }
};

} // namespace vorezadi
