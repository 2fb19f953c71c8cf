#include "re64/common/fixed_rect.hpp"

#include <algorithm>
#include <cmath>

namespace RE64 {

namespace {

// Edge in whole pixels; the rounding addition is done in 64 bits so the largest edge cannot wrap.
int32_t toPixels(int32_t edge, bool roundUp) {
    return static_cast<int32_t>((static_cast<int64_t>(edge) + (roundUp ? 3 : 0)) >> 2);
}

// A scaled pixel edge back in quarter pixels, saturated at the 32-bit range. An edge of 0 times an
// infinite factor stays 0.
int32_t toQuarterPixels(float pixels) {
    if (std::isnan(pixels)) {
        return 0;
    }
    const double quarter = static_cast<double>(pixels) * 4.0;
    constexpr double Lowest = std::numeric_limits<int32_t>::min();
    constexpr double Highest = std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(std::clamp(quarter, Lowest, Highest));
}

} // namespace

bool FixedRect::contains(int32_t x, int32_t y) const {
    return !isNull() && x >= ulx && x <= lrx && y >= uly && y <= lry;
}

bool FixedRect::fullyInside(const FixedRect& other) const {
    return other.ulx >= ulx && other.uly >= uly && other.lrx <= lrx && other.lry <= lry;
}

int32_t FixedRect::left(bool roundUp) const { return toPixels(ulx, roundUp); }
int32_t FixedRect::top(bool roundUp) const { return toPixels(uly, roundUp); }
int32_t FixedRect::right(bool roundUp) const { return toPixels(lrx, roundUp); }
int32_t FixedRect::bottom(bool roundUp) const { return toPixels(lry, roundUp); }

int32_t FixedRect::width(bool leftRoundUp, bool rightRoundUp) const {
    return right(rightRoundUp) - left(leftRoundUp);
}

int32_t FixedRect::height(bool topRoundUp, bool bottomRoundUp) const {
    return bottom(bottomRoundUp) - top(topRoundUp);
}

FixedRect FixedRect::scaled(float x, float y) const {
    if (isNull() || std::isnan(x) || std::isnan(y)) {
        return FixedRect();
    }
    // Products of 2^23 or more are already whole in float, so floor and ceil leave them alone.
    const float l = std::floor(static_cast<float>(left(false)) * x);
    const float t = std::floor(static_cast<float>(top(false)) * y);
    const float r = std::ceil(static_cast<float>(right(true)) * x);
    const float b = std::ceil(static_cast<float>(bottom(true)) * y);
    return FixedRect(toQuarterPixels(l), toQuarterPixels(t), toQuarterPixels(r), toQuarterPixels(b));
}

} // namespace RE64
