#include "re64/passes/fixed_rect_conversion.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace RE64 {

namespace {

constexpr uint16_t LeftEdgeOrigin = 0x000;
constexpr uint16_t RightEdgeOrigin = 0x400;

// A whole value brought into the 32-bit range; far-off edges of huge or null rectangles saturate
// instead of wrapping, and NaN gives 0.
int32_t saturate(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    constexpr double Lowest = std::numeric_limits<int32_t>::min();
    constexpr double Highest = std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(std::clamp(value, Lowest, Highest));
}

bool isExplicit(uint16_t origin) { return origin < NoOrigin; }

// The origin's position in whole native pixels, truncated toward zero.
int64_t originPixels(uint16_t origin, int32_t width) { return (static_cast<int64_t>(origin) * width) / 1024; }

// An explicit origin is aligned unless, at full blend, the edge already sits on the picture edge it
// names: moving it would open a gap there.
bool alignsEdge(uint16_t origin, int32_t edge, int32_t width, float originBlend) {
    if (!isExplicit(origin)) {
        return false;
    }
    if (originBlend != 1.0f) {
        return true;
    }
    const bool onLeftEdge = origin == LeftEdgeOrigin && edge == 0;
    const bool onRightEdge = origin == RightEdgeOrigin && static_cast<int64_t>(edge) == 4 * static_cast<int64_t>(width);
    return !(onLeftEdge || onRightEdge);
}

// Where an edge's horizontal distances are measured from, in native pixels, rounded.
int64_t rectReference(uint16_t origin, int32_t width, float originBlend) {
    const int32_t half = width / 2;
    if (!isExplicit(origin)) {
        return half;
    }
    const float q = static_cast<float>(originPixels(origin, width));
    return std::lroundf(q * originBlend + (1.0f - originBlend) * static_cast<float>(half));
}

// The same reference unrounded, for viewports.
float viewportReference(uint16_t origin, int32_t width, float originBlend) {
    if (!isExplicit(origin)) {
        return static_cast<float>(width) * 0.5f;
    }
    const float q = static_cast<float>(originPixels(origin, width));
    const float half = static_cast<float>(width / 2);
    return q * originBlend + half * (1.0f - originBlend);
}

float squeezed(int32_t edge, int64_t reference, float invAspectScale, float scale) {
    const float distance = static_cast<float>(static_cast<int64_t>(edge) - reference);
    return (distance * invAspectScale + static_cast<float>(reference)) * scale;
}

int32_t alignRectEdge(int32_t edge, int32_t multiple, int32_t misalignment) {
    const int64_t value = edge;
    return saturate(static_cast<double>(value - value % multiple - misalignment));
}

} // namespace

FixedRect scaleFixedRect(const FixedRect& rect, int32_t width, int32_t height, DrawExtendedFlags flags) {
    if (!flags.scalesDraws()) {
        return rect;
    }
    const float scale = static_cast<float>(flags.drawScale()) * 0.00390625f;
    const uint32_t horizontal = flags.drawScaleOrigin();
    const int64_t ax = horizontal < DrawExtendedFlags::AnchorCentre
                           ? (static_cast<int64_t>(horizontal) * width) / 256
                           : 2 * static_cast<int64_t>(width);
    int64_t ay = 0;
    switch (flags.drawScaleMode()) {
    case 0:
        ay = 0;
        break;
    case 2:
        ay = 4 * static_cast<int64_t>(height);
        break;
    default:
        ay = 2 * static_cast<int64_t>(height);
        break;
    }
    const auto about = [scale](int32_t coordinate, int64_t anchor) {
        const float moved = static_cast<float>(static_cast<int64_t>(coordinate) - anchor) * scale + static_cast<float>(anchor);
        return saturate(static_cast<double>(std::llroundf(moved)));
    };
    return FixedRect(about(rect.ulx, ax), about(rect.uly, ay), about(rect.lrx, ax), about(rect.lry, ay));
}

rhi::RenderRect convertFixedRect(const FixedRect& rect, float2 resolutionScale, int32_t width, float invAspectScale,
                                 float originBlend, int32_t horizontalMisalignment, uint16_t leftOrigin,
                                 uint16_t rightOrigin) {
    if (rect.isNull()) {
        return rhi::RenderRect{0, 0, 0, 0};
    }
    const int64_t leftReference = rectReference(leftOrigin, width, originBlend);
    const int64_t rightReference = rectReference(rightOrigin, width, originBlend);
    rhi::RenderRect out;
    out.left = saturate(std::floor(squeezed(rect.left(true), leftReference, invAspectScale, resolutionScale.x)));
    out.right = saturate(std::ceil(squeezed(rect.right(true), rightReference, invAspectScale, resolutionScale.x)));
    out.top = saturate(static_cast<double>(std::llroundf(static_cast<float>(rect.top(true)) * resolutionScale.y)));
    out.bottom =
        saturate(static_cast<double>(std::llroundf(static_cast<float>(rect.bottom(true)) * resolutionScale.y)));

    // Below a vertical scale of 0.5 there is no whole multiple to align to.
    const int32_t multiple = saturate(static_cast<double>(std::llroundf(resolutionScale.y)));
    if (multiple != 0) {
        if (alignsEdge(leftOrigin, rect.ulx, width, originBlend)) {
            out.left = alignRectEdge(out.left, multiple, horizontalMisalignment);
        }
        if (alignsEdge(rightOrigin, rect.lrx, width, originBlend)) {
            out.right = alignRectEdge(out.right, multiple, horizontalMisalignment);
        }
    }
    return out;
}

rhi::RenderViewport convertViewportRect(const FixedRect& rect, float2 resolutionScale, int32_t width,
                                        float invAspectScale, float originBlend, float horizontalMisalignment,
                                        uint16_t leftOrigin, uint16_t rightOrigin) {
    const float leftReference = viewportReference(leftOrigin, width, originBlend);
    const float rightReference = viewportReference(rightOrigin, width, originBlend);
    const auto place = [invAspectScale, &resolutionScale](int32_t edge, float reference) {
        return std::roundf(((static_cast<float>(edge) - reference) * invAspectScale + reference) * resolutionScale.x);
    };
    float x0 = place(rect.left(true), leftReference);
    float x1 = place(rect.right(true), rightReference);
    const float y0 = std::roundf(static_cast<float>(rect.top(true)) * resolutionScale.y);
    const float y1 = std::roundf(static_cast<float>(rect.bottom(true)) * resolutionScale.y);

    // The remainder by a zero scale is undefined: nothing to align to then.
    if (resolutionScale.y != 0.0f) {
        if (alignsEdge(leftOrigin, rect.ulx, width, originBlend)) {
            x0 = x0 - std::fmod(x0, resolutionScale.y) - horizontalMisalignment;
        }
        if (alignsEdge(rightOrigin, rect.lrx, width, originBlend)) {
            x1 = x1 - std::fmod(x1, resolutionScale.y) - horizontalMisalignment;
        }
    }
    return rhi::RenderViewport{x0, y0, x1 - x0, y1 - y0, 0.0f, 1.0f};
}

float4 viewPositionFrom(const float4x4& view) { return view[3]; }

float4 viewDirectionFrom(const float4x4& view) {
    const float4& row = view[2];
    const float norm = length(row.xyz());
    return float4(row.x / norm, row.y / norm, row.z / norm, row.w / norm);
}

rhi::RenderColor toRenderColor(const float4& color) { return rhi::RenderColor{color.x, color.y, color.z, color.w}; }

} // namespace RE64
