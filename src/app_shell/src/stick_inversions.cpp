#include "app_shell/stick_inversions.hpp"

#include "gameinput/controllers.hpp"
#include "recomp/config.hpp"

#include <variant>

namespace dwg::app {

void load_stick_inversions(const recomp::config::Config& config) {
    const bool right_y = std::get<bool>(config.get_option_value("invert_right_stick_y"));
    const bool right_x = std::get<bool>(config.get_option_value("invert_right_stick_x"));
    const bool left_y = std::get<bool>(config.get_option_value("invert_left_stick_y"));
    const bool left_x = std::get<bool>(config.get_option_value("invert_left_stick_x"));
    gameinput::set_stick_axis_inversions(left_x, left_y, right_x, right_y);
}

} // namespace dwg::app
