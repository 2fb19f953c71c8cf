#pragma once

#include <cstdint>
#include <functional>

// The shell's calls into subsystems that are not built yet: one struct of function slots per
// subsystem, each slot named after the call it stands for. The program starts with slots that
// store what setters get and answer queries with the off value; the subsystem, once built, installs
// its own functions at start-up, and tests install a recording double. Installed before the
// console OS layer runs, read afterwards without a lock.
namespace dwg::app::neighbours {

// dwg::enhancements: the aim and action samples of the controller read.
struct Enhancements {
    std::function<bool()> modern_controls_enabled = [] { return false; };
    std::function<void(int player, float stick_x, float stick_y, float mouse_x, float mouse_y)> sample_aim =
        [](int, float, float, float, float) {};
    std::function<void(int player, bool jump, bool crouch)> sample_direct_actions = [](int, bool, bool) {};
    std::function<void()> clear_mouse_aim = [] {};
};

// dwg::modernization: the action samples of the controller read.
struct Modernization {
    std::function<void(std::uint16_t mask)> sample_weapon_actions = [](std::uint16_t) {};
    std::function<void(bool sprint, bool quick_switch)> sample_actions = [](bool, bool) {};
};

// dwg::input_prompts: the button prompts' labels.
struct InputPrompts {
    std::function<void(bool controller_connected)> refresh_bindings = [](bool) {};
};

Enhancements& enhancements();
Modernization& modernization();
InputPrompts& input_prompts();

// Replace every slot at once; a default-constructed struct restores the program's slots.
void install(Enhancements slots);
void install(Modernization slots);
void install(InputPrompts slots);

} // namespace dwg::app::neighbours
