#pragma once

// What the program's start-up installs for this subsystem in the shell's neighbour slots: the
// modern controls' input samples, the output's shape, the graphics-task queries, and the camera
// options with their reset column. The view and control options are declared in user_options.hpp. Kept apart from the `enhancements` library (target
// `enhancements_settings`) so the hooks do not link the UI.

#include "app_shell/links/camera_settings_link.hpp"
#include "app_shell/neighbours.hpp"

namespace dwg::enhancements {

app::neighbours::Enhancements shell_slots();

} // namespace dwg::enhancements

namespace dwg::camera_settings {

// The camera options and their reset column, lent to the shell.
class ShellLink final : public app::CameraSettingsLink {
public:
    void add_options(recomp::config::Config& graphics) override;
    void create_resets(vorezadi::ContextId context, vorezadi::Element* parent) override;
};

} // namespace dwg::camera_settings
