#pragma once

#include "app_shell/stick_inversions.hpp"
#include "options/option.hpp"

// The options the shell owns: the four stick inversions of the "general" tab and two hidden
// bookkeeping values of the option migration.
namespace dwg::app {

inline constexpr const char* stick_inversion_help =
    "Reverses this joystick axis during gameplay. Mouse, keyboard and menu navigation are unchanged.";

inline const options::Option<bool> invert_left_stick_x_option{.key = "invert_left_stick_x",
                                                              .label = "Invert Left Stick X Axis",
                                                              .help = stick_inversion_help,
                                                              .on_change = set_left_stick_x_inversion};
inline const options::Option<bool> invert_left_stick_y_option{.key = "invert_left_stick_y",
                                                              .label = "Invert Left Stick Y Axis",
                                                              .help = stick_inversion_help,
                                                              .on_change = set_left_stick_y_inversion};
inline const options::Option<bool> invert_right_stick_x_option{.key = "invert_right_stick_x",
                                                               .label = "Invert Right Stick X Axis",
                                                               .help = stick_inversion_help,
                                                               .on_change = set_right_stick_x_inversion};
inline const options::Option<bool> invert_right_stick_y_option{.key = "invert_right_stick_y",
                                                               .label = "Invert Right Stick Y Axis",
                                                               .help = stick_inversion_help,
                                                               .on_change = set_right_stick_y_inversion};

// Records that the one-time HUD placement migration has run.
inline const options::Option<bool> full_hud_migration_option{.key = "full_hud_migration", .hidden = true};

// The option schema version the migration brings a file to; a file older than the field reads 0.
inline const options::Option<int> modernization_schema_option{
    .key = "modernization_schema", .range = {.min = 0, .max = 10, .step = 1, .percent = false}, .hidden = true};

} // namespace dwg::app
