#include "enhancements/shell_slots.hpp"

#include "enhancements/camera_settings.hpp"
#include "enhancements/graphics_task_metadata.hpp"
#include "enhancements/modern_controls.hpp"
#include "enhancements/options.hpp"

namespace dwg::enhancements {

bool ShellAimControls::modern_controls_enabled() { return enhancements::modern_controls_enabled(); }

void ShellAimControls::sample_aim(int player, float stick_x, float stick_y, float mouse_x, float mouse_y) {
    enhancements::sample_aim(player, stick_x, stick_y, mouse_x, mouse_y);
}

void ShellAimControls::sample_direct_actions(int player, bool jump, bool crouch) {
    enhancements::sample_direct_actions(player, jump, crouch);
}

void ShellAimControls::clear_mouse_aim() { enhancements::clear_mouse_aim(); }

void ShellView::set_output_aspect_ratio(float ratio) { enhancements::set_output_aspect_ratio(ratio); }

void ShellView::set_diagnostic_capture_request(void (*request)()) {
    enhancements::set_diagnostic_capture_request(request);
}

bool ShellView::graphics_task_is_frame(std::uint8_t* rdram, std::uint32_t task_address) {
    return enhancements::graphics_task_is_frame(rdram, task_address);
}

std::uint32_t ShellView::graphics_task_framebuffer(std::uint8_t* rdram, std::uint32_t task_address) {
    return enhancements::graphics_task_framebuffer(rdram, task_address);
}

dazaredovir::renderer::GraphicsTaskMetadata ShellView::graphics_task_metadata(std::uint8_t* rdram,
                                                                              std::uint32_t task_address) {
    return enhancements::graphics_task_metadata(rdram, task_address);
}

} // namespace dwg::enhancements

namespace dwg::camera_settings {

void ShellLink::add_options(recomp::config::Config& graphics) { camera_settings::add_options(graphics); }

void ShellLink::create_resets(vorezadi::ContextId context, vorezadi::Element* parent) {
    camera_settings::create_resets(context, parent);
}

} // namespace dwg::camera_settings
