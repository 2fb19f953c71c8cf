#pragma once

namespace recomp::config {
class Config;
}

namespace dwg::app {

// Hands the four stick-inversion options ("invert_right_stick_y", "invert_right_stick_x",
// "invert_left_stick_y", "invert_left_stick_x", read in that order) to the input layer. An option
// that is not a boolean throws std::bad_variant_access.
void load_stick_inversions(const recomp::config::Config& config);

} // namespace dwg::app
