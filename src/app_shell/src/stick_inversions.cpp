#include "app_shell/stick_inversions.hpp"

#include "gameinput/controllers.hpp"

#include <atomic>
#include <cstdint>

namespace dwg::app {

namespace {

enum InversionBit : std::uint8_t { left_x = 1, left_y = 2, right_x = 4, right_y = 8 };

std::atomic<std::uint8_t> inverted_axes{0};

void set_inversion_bit(InversionBit bit, bool inverted) {
    const std::uint8_t axes = inverted ? inverted_axes.fetch_or(bit) | bit
                                       : inverted_axes.fetch_and(static_cast<std::uint8_t>(~bit)) & ~bit;
    gameinput::set_stick_axis_inversions((axes & left_x) != 0, (axes & left_y) != 0, (axes & right_x) != 0,
                                         (axes & right_y) != 0);
}

} // namespace

void set_left_stick_x_inversion(bool inverted) { set_inversion_bit(left_x, inverted); }
void set_left_stick_y_inversion(bool inverted) { set_inversion_bit(left_y, inverted); }
void set_right_stick_x_inversion(bool inverted) { set_inversion_bit(right_x, inverted); }
void set_right_stick_y_inversion(bool inverted) { set_inversion_bit(right_y, inverted); }

} // namespace dwg::app
