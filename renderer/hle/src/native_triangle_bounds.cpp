#include "re64/hle/native_triangle_bounds.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace RE64 {

namespace {

// Clip space keeps the part of the triangle with w at or above this.
constexpr double NearW = 0.000001;

struct Point {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double w = 0.0;
};

bool finite(double value) { return std::fabs(value) <= double(std::numeric_limits<float>::max()); }

// Sutherland-Hodgman against w = NearW: a triangle keeps 0, 3 or 4 corners.
uint32_t clipNear(const std::array<Point, 3>& in, std::array<Point, 4>& out) {
    uint32_t count = 0;
    for (uint32_t i = 0; i < 3; ++i) {
        const Point& a = in[i];
        const Point& b = in[(i + 1) % 3];
        const bool aIn = a.w >= NearW;
        const bool bIn = b.w >= NearW;
        if (aIn) {
            out[count++] = a;
        }
        if (aIn != bIn) {
            const double t = (NearW - a.w) / (b.w - a.w);
            out[count++] = Point{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, NearW};
        }
    }
    return count;
}

} // namespace

FixedRect nativeTriangleBounds(const float4 (&clipPositions)[3], const interop::RSPViewport& viewport,
                               const FixedRect& scissor, bool cull, const float2* screenPositions,
                               uint8_t overrideMask) {
    if (scissor.isNull()) {
        return FixedRect();
    }
    std::array<Point, 3> corners;
    for (uint32_t k = 0; k < 3; ++k) {
        const float4& c = clipPositions[k];
        corners[k] = Point{c.x, c.y, c.z, c.w};
        if (!finite(c.x) || !finite(c.y) || !finite(c.z) || !finite(c.w)) {
            throw std::runtime_error("Non-finite native triangle position");
        }
    }
    const double scaleX = viewport.scale.x;
    const double scaleY = viewport.scale.y;
    const double translateX = viewport.translate.x;
    const double translateY = viewport.translate.y;
    // With overrides every corner becomes homogeneous screen coordinates, so that clipping
    // interpolates overridden and mapped corners alike.
    const bool screenSpace = overrideMask != 0;
    if (screenSpace) {
        if (screenPositions == nullptr) {
            throw std::runtime_error("Missing native screen overrides");
        }
        for (uint32_t k = 0; k < 3; ++k) {
            Point& p = corners[k];
            if ((overrideMask >> k) & 1u) {
                const double x = screenPositions[k].x;
                const double y = screenPositions[k].y;
                if (!finite(x) || !finite(y)) {
                    throw std::runtime_error("Non-finite native screen override");
                }
                p.x = x * p.w;
                p.y = y * p.w;
            } else {
                const double x = p.x;
                p.x = x * scaleX + translateX * p.w;
                p.y = translateY * p.w - p.y * scaleY;
            }
        }
    }

    std::array<Point, 4> clipped;
    const uint32_t count = clipNear(corners, clipped);
    if (count < 3) {
        return FixedRect();
    }
    std::array<double, 4> sx{};
    std::array<double, 4> sy{};
    for (uint32_t i = 0; i < count; ++i) {
        const Point& p = clipped[i];
        if (screenSpace) {
            sx[i] = p.x / p.w;
            sy[i] = p.y / p.w;
        } else {
            sx[i] = p.x / p.w * scaleX + translateX;
            sy[i] = -p.y / p.w * scaleY + translateY;
        }
    }
    if (cull && (sy[1] - sy[0]) * (sx[2] - sx[0]) - (sx[1] - sx[0]) * (sy[2] - sy[0]) < 0.0) {
        return FixedRect();
    }
    const double minX = *std::min_element(sx.begin(), sx.begin() + count);
    const double maxX = *std::max_element(sx.begin(), sx.begin() + count);
    const double minY = *std::min_element(sy.begin(), sy.begin() + count);
    const double maxY = *std::max_element(sy.begin(), sy.begin() + count);
    // Low edges floor after scaling, high edges round up to whole pixels first.
    const double left = std::max(double(scissor.ulx), std::floor(minX * 4.0));
    const double top = std::max(double(scissor.uly), std::floor(minY * 4.0));
    const double right = std::min(double(scissor.lrx), std::ceil(maxX) * 4.0);
    const double bottom = std::min(double(scissor.lry), std::ceil(maxY) * 4.0);
    if (!(left < right && top < bottom)) {
        return FixedRect();
    }
    // Inside the scissor's own edges, so every edge fits 32 bits.
    return FixedRect(int32_t(left), int32_t(top), int32_t(right), int32_t(bottom));
}

} // namespace RE64
