#include "vorezadi/pulse_color.hpp"

#include "vorezadi/element.hpp"
#include "vorezadi/theme.hpp"
#include "vorezadi/ui_clock.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace vorezadi {

namespace {

// Exact at both ends and monotonic in t (the C++ library's lerp), then truncated.
uint8_t lerp_channel(uint8_t from, uint8_t to, float t) {
    const float x = from;
    const float y = to;
    float v;
    if (x == 0 || y == 0) {
        v = (1 - t) * x + t * y;
    } else if (t == 1) {
        v = y;
    } else {
        v = x + t * (y - x);
        v = (t > 1) == (y > x) ? std::max(v, y) : std::min(v, y);
    }
    // Extrapolation can leave the byte's range; it saturates instead of wrapping around.
    return static_cast<uint8_t>(std::clamp(std::trunc(v), 0.0f, 255.0f));
}

} // namespace

Color lerp_color(const Color& a, const Color& b, float t) {
    return {lerp_channel(a.r, b.r, t), lerp_channel(a.g, b.g, t), lerp_channel(a.b, b.b, t),
            lerp_channel(a.a, b.a, t)};
}

Color get_pulse_color(uint32_t period_milliseconds) {
    const Color& light = theme::get_theme_color(theme::color::SecondaryL);
    if (period_milliseconds == 0) {
        return light;
    }
    const uint64_t now = static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(clock::time_since_start()).count());
    const uint64_t into_period = now % period_milliseconds;
    const float t = std::abs(2.0f * static_cast<float>(into_period) / static_cast<float>(period_milliseconds) - 1.0f);
    return lerp_color(theme::get_theme_color(theme::color::Secondary), light, t);
}

void pulse_focus_text(Element& element, Style& focus_style) {
    if (!element.is_style_enabled(focus_state)) {
        return;
    }
    focus_style.set_color(get_pulse_color(focus_pulse_period_ms));
    element.apply_styles();
    element.queue_update();
}

} // namespace vorezadi
