#pragma once

// What the program's start-up installs for this subsystem in the shell's neighbour slots: the
// option setters, the modern controls' options and input samples, the graphics-task queries, and the
// camera options with their reset column. Kept apart from the `enhancements` library (target
// `enhancements_settings`) so the hooks do not link the UI.

#include "app_shell/neighbours.hpp"

namespace dwg::enhancements {

app::neighbours::Enhancements shell_slots();

} // namespace dwg::enhancements

namespace dwg::camera_settings {

app::neighbours::CameraSettings shell_slots();

} // namespace dwg::camera_settings
