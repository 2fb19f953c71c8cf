#pragma once

// The view and control options this component owns, each declared once: key, texts, range, default
// and the setter that receives it. The setters store relaxed atomics (options.hpp,
// modern_controls.hpp) and clamp to the ranges declared here, so any thread may apply a value.

#include "enhancements/modern_controls.hpp"
#include "enhancements/options.hpp"
#include "options/option.hpp"

namespace dwg::enhancements {

using options::Option;

inline const Option<int> draw_distance_option{.key = "draw_distance",
                                              .label = "Draw Distance",
                                              .help = "Scales the game's camera far plane.",
                                              .default_value = 100,
                                              .range = {.min = 100, .max = 400, .step = 25, .percent = true},
                                              .on_change = set_draw_distance_percent};

inline const Option<int> fog_strength_option{
    .key = "fog_strength",
    .label = "Fog Strength",
    .help = "Blends environmental fog from disabled to the original level value.",
    .default_value = 100,
    .range = {.min = 0, .max = 100, .step = 5, .percent = true},
    .on_change = set_fog_strength_percent};

inline const Option<bool> cutscene_skipping_option{
    .key = "cutscene_skipping",
    .label = "Cutscene Skipping",
    .help = "Allows Space, Enter, or Start to skip an active cutscene through the game's normal cleanup path.",
    .default_value = true,
    .on_change = set_cutscene_skipping};

inline const Option<bool> modern_controls_option{
    .key = "modern_controls",
    .label = "Modern Twin-Stick Controls",
    .help = "Left stick moves and strafes; right stick or mouse turns and looks.",
    .default_value = true,
    .on_change = set_modern_controls};

inline const Option<bool> mouse_acceleration_option{
    .key = "mouse_acceleration",
    .label = "Mouse Acceleration",
    .help = "Increases aim speed with faster mouse movement. Disable for linear raw input.",
    .default_value = false,
    .on_change = set_mouse_acceleration};

inline const Option<int> joystick_sensitivity_option{.key = "joystick_sensitivity",
                                                     .label = "Right Stick Sensitivity",
                                                     .help = "Adjusts both right-stick axes.",
                                                     .default_value = 100,
                                                     .range = {.min = 25, .max = 100, .step = 5, .percent = true},
                                                     .on_change = set_joystick_sensitivity_general};

inline const Option<int> joystick_sensitivity_x_option{
    .key = "joystick_sensitivity_x",
    .label = "Right Stick Horizontal Sensitivity",
    .help = "Fine-tunes horizontal right-stick movement after the general setting.",
    .default_value = 100,
    .range = {.min = 50, .max = 150, .step = 5, .percent = true},
    .on_change = set_joystick_sensitivity_horizontal};

inline const Option<int> joystick_sensitivity_y_option{
    .key = "joystick_sensitivity_y",
    .label = "Right Stick Vertical Sensitivity",
    .help = "Fine-tunes vertical right-stick movement after the general setting.",
    .default_value = 100,
    .range = {.min = 50, .max = 150, .step = 5, .percent = true},
    .on_change = set_joystick_sensitivity_vertical};

} // namespace dwg::enhancements
