#include "enhancements/shell_slots.hpp"

#include "enhancements/camera_settings.hpp"
#include "enhancements/options.hpp"

namespace dwg::enhancements {

app::neighbours::Enhancements shell_slots() {
    app::neighbours::Enhancements slots;
    slots.set_draw_distance_percent = set_draw_distance_percent;
    slots.set_fog_strength_percent = set_fog_strength_percent;
    slots.set_cutscene_skipping = set_cutscene_skipping;
    slots.set_diagnostic_capture_request = set_diagnostic_capture_request;
    return slots;
}

} // namespace dwg::enhancements

namespace dwg::camera_settings {

app::neighbours::CameraSettings shell_slots() {
    app::neighbours::CameraSettings slots;
    slots.add_options = add_options;
    slots.create_resets = create_resets;
    return slots;
}

} // namespace dwg::camera_settings
