#include "enhancements/shell_slots.hpp"

#include "enhancements/camera_settings.hpp"
#include "enhancements/diagnostics.hpp"
#include "enhancements/enhancement_state.hpp"
#include "enhancements/graphics_task_metadata.hpp"
#include "enhancements/modern_controls.hpp"
#include "enhancements/options.hpp"

namespace dwg::enhancements {

app::neighbours::Enhancements shell_slots() {
    // The program fills the slots once at start: the moment the diagnostics read their variables.
    install_control_diagnostics();
    app::neighbours::Enhancements slots;
    slots.set_diagnostic_capture_request = set_diagnostic_capture_request;
    slots.set_output_aspect_ratio = set_output_aspect_ratio;
    slots.modern_controls_enabled = modern_controls_enabled;
    slots.sample_aim = sample_aim;
    slots.sample_direct_actions = sample_direct_actions;
    slots.clear_mouse_aim = clear_mouse_aim;
    slots.graphics_task_is_frame = graphics_task_is_frame;
    slots.graphics_task_framebuffer = graphics_task_framebuffer;
    slots.graphics_task_metadata = graphics_task_metadata;
    slots.prepare_enhancements = [](std::span<const uint8_t> payload) -> std::unique_ptr<state::PreparedSidecar> {
        return std::make_unique<state::PreparedEnhancements>(payload);
    };
    return slots;
}

} // namespace dwg::enhancements

namespace dwg::camera_settings {

void ShellLink::add_options(recomp::config::Config& graphics) { camera_settings::add_options(graphics); }

void ShellLink::create_resets(vorezadi::ContextId context, vorezadi::Element* parent) {
    camera_settings::create_resets(context, parent);
}

} // namespace dwg::camera_settings
