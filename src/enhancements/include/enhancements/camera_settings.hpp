#pragma once

// The camera options of the Graphics configuration and the column of their reset buttons on the
// Graphics settings page. The configuration keeps edits as temporary values until the page is
// applied, so neither a slider nor a reset moves the camera before then; loading the configuration
// and applying the page do.

#include "vorezadi/ui_context.hpp"

namespace recomp::config {
class Config;
}

namespace vorezadi {
class Element;
}

namespace dwg::camera_settings {

inline constexpr const char* fov_key = "camera_fov";
inline constexpr const char* distance_key = "camera_distance";
inline constexpr const char* height_key = "camera_height";

// Adds camera_fov, camera_distance and camera_height, then one change callback each that passes a
// loaded or stored value (not a temporary one) to its camera setter. A value that is not a number
// raises std::bad_variant_access.
void add_options(recomp::config::Config& config);

// Fills `parent` with a vertical column of "Reset Field of View", "Reset Camera Distance" and
// "Reset Camera Height", built in `context`; each sets its option in the Graphics configuration to
// its default as moving the option's control would.
void create_resets(vorezadi::ContextId context, vorezadi::Element* parent);

} // namespace dwg::camera_settings
