#include "uikit/property_registry.hpp"

#include "colour_names.hpp"
#include "text_util.hpp"

#include <cmath>

namespace uikit {
namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace

bool parse_hex_colour(std::string_view v, Colour& out) {
    if (v.empty() || v.front() != '#') {
        return false;
    }
    const std::size_t n = v.size() - 1;
    if (n != 3 && n != 4 && n != 6 && n != 8) {
        return false;
    }
    int channels[4] = {255, 255, 255, 255};
    const bool short_form = n <= 4;
    for (std::size_t c = 0; c < (short_form ? n : n / 2); ++c) {
        const int hi = hex_digit(v[1 + (short_form ? c : 2 * c)]);
        const int lo = short_form ? hi : hex_digit(v[2 + 2 * c]);
        if (hi < 0 || lo < 0) {
            return false;
        }
        channels[c] = hi * 16 + lo;
    }
    out = {static_cast<uint8_t>(channels[0]), static_cast<uint8_t>(channels[1]), static_cast<uint8_t>(channels[2]),
           static_cast<uint8_t>(channels[3])};
    return true;
}

namespace {

uint8_t clamp_channel(double v) {
    const double rounded = std::round(v);
    return static_cast<uint8_t>(rounded < 0.0 ? 0.0 : rounded > 255.0 ? 255.0 : rounded);
}

// One channel of rgb(): a number 0..255 or a percentage; the alpha: a fraction or a percentage.
bool parse_channel(std::string_view item, bool alpha, uint8_t& out) {
    float value = 0.0f;
    std::string_view unit;
    if (!parse_css_number(item, value, unit)) {
        return false;
    }
    // In double precision: 50% is exactly 127.5 and rounds up.
    if (unit == "%") {
        out = clamp_channel(static_cast<double>(value) * 255.0 / 100.0);
        return true;
    }
    if (!unit.empty()) {
        return false;
    }
    out = clamp_channel(alpha ? static_cast<double>(value) * 255.0 : value);
    return true;
}

bool parse_functional(std::string_view v, Colour& out) {
    const bool with_alpha_name = v.size() > 4 && (v[3] == 'a' || v[3] == 'A');
    const std::size_t open = v.find('(');
    if (open != (with_alpha_name ? 4u : 3u) || v.back() != ')') {
        return false;
    }
    std::vector<std::string_view> items;
    const std::string_view inner = v.substr(open + 1, v.size() - open - 2);
    std::size_t start = 0;
    for (std::size_t i = 0; i <= inner.size(); ++i) {
        if (i == inner.size() || inner[i] == ',') {
            items.push_back(inner.substr(start, i - start));
            start = i + 1;
        }
    }
    if (items.size() != 3 && items.size() != 4) {
        return false;
    }
    uint8_t channels[4] = {0, 0, 0, 255};
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!parse_channel(items[i], i == 3, channels[i])) {
            return false;
        }
    }
    out = {channels[0], channels[1], channels[2], channels[3]};
    return true;
}

} // namespace

bool ColourParser::ParseValue(Property& property, const std::string& value, const ParameterMap&) const {
    const std::string_view v = detail::trim(value);
    if (v.empty()) {
        return false;
    }
    Colour colour;
    bool ok = false;
    if (v.front() == '#') {
        ok = parse_hex_colour(v, colour);
    } else if (v.size() > 3 && detail::equal_ignoring_case(v.substr(0, 3), "rgb")) {
        ok = parse_functional(v, colour);
    } else {
        ok = detail::find_css_colour(v, colour);
    }
    if (ok) {
        property = Property::make_colour(colour);
    }
    return ok;
}

} // namespace uikit
