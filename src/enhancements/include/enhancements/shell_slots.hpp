#pragma once

// This subsystem's implementations of the links the shell declares, which the program's bootstrap
// lends: the modern controls' input samples, the view (the output's shape, the capture request and
// the graphics-task queries), and the camera options with their reset column. The view and control options are declared in
// user_options.hpp. Kept apart from the `enhancements` library (target `enhancements_settings`) so
// the hooks do not link the UI. Each forwards to this subsystem's own functions, which keep their
// state atomic, as the links' thread rules ask.

#include "app_shell/links/aim_controls_link.hpp"
#include "app_shell/links/camera_settings_link.hpp"
#include "app_shell/links/enhanced_view_link.hpp"

namespace dwg::enhancements {

class ShellAimControls final : public app::AimControlsLink {
public:
    bool modern_controls_enabled() override;
    void sample_aim(int player, float stick_x, float stick_y, float mouse_x, float mouse_y) override;
    void sample_direct_actions(int player, bool jump, bool crouch) override;
    void clear_mouse_aim() override;
};

class ShellView final : public app::EnhancedViewLink {
public:
    void set_output_aspect_ratio(float ratio) override;
    void set_diagnostic_capture_request(void (*request)()) override;
    bool graphics_task_is_frame(std::uint8_t* rdram, std::uint32_t task_address) override;
    std::uint32_t graphics_task_framebuffer(std::uint8_t* rdram, std::uint32_t task_address) override;
    dazaredovir::renderer::GraphicsTaskMetadata graphics_task_metadata(std::uint8_t* rdram,
                                                                       std::uint32_t task_address) override;
};

} // namespace dwg::enhancements

namespace dwg::camera_settings {

// The camera options and their reset column, lent to the shell.
class ShellLink final : public app::CameraSettingsLink {
public:
    void add_options(recomp::config::Config& graphics) override;
    void create_resets(vorezadi::ContextId context, vorezadi::Element* parent) override;
};

} // namespace dwg::camera_settings
