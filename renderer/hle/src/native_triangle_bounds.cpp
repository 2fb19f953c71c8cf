#include "re64/hle/native_triangle_bounds.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace RE64 {

namespace {

// Clip space keeps the part of the triangle with w at or above this.
constexpr double NearW = 0.000001;

// No initialisers: the corners and the clipped polygon are written whole before they are read.
struct Point {
    double x;
    double y;
    double z;
    double w;
};

bool finite(double value) { return std::fabs(value) <= double(std::numeric_limits<float>::max()); }

// The same test for the twelve floats of the clip positions at once: a float is finite exactly
// when its exponent bits are not all ones. Written without a branch per float, so that it
// vectorises.
bool finiteCorners(const float4 (&clipPositions)[3]) {
    static_assert(sizeof(clipPositions) == 12 * sizeof(uint32_t));
    constexpr uint32_t Exponent = 0x7F800000u;
    std::array<uint32_t, 12> bits;
    std::memcpy(bits.data(), clipPositions, sizeof(bits));
    uint32_t infiniteOrNaN = 0;
    for (uint32_t b : bits) {
        infiniteOrNaN |= uint32_t((b & Exponent) == Exponent);
    }
    return infiniteOrNaN == 0;
}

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

// What the polygon's corners map to on screen.
struct ScreenMapping {
    bool screenSpace; // the corners are homogeneous screen coordinates already
    double scaleX;
    double scaleY;
    double translateX;
    double translateY;
};

// The box of a polygon of `count` corners, known at compile time so that the loops unroll. The
// lowest and highest edges are the first ones found, as std::min_element and std::max_element
// find them.
template <uint32_t count>
FixedRect polygonBounds(const Point* points, const ScreenMapping& mapping, const FixedRect& scissor, bool cull) {
    std::array<double, count> sx;
    std::array<double, count> sy;
    for (uint32_t i = 0; i < count; ++i) {
        const Point& p = points[i];
        if (mapping.screenSpace) {
            sx[i] = p.x / p.w;
            sy[i] = p.y / p.w;
        } else {
            sx[i] = p.x / p.w * mapping.scaleX + mapping.translateX;
            sy[i] = -p.y / p.w * mapping.scaleY + mapping.translateY;
        }
    }
    if (cull && (sy[1] - sy[0]) * (sx[2] - sx[0]) - (sx[1] - sx[0]) * (sy[2] - sy[0]) < 0.0) {
        return FixedRect();
    }
    double minX = sx[0];
    double maxX = sx[0];
    double minY = sy[0];
    double maxY = sy[0];
    for (uint32_t i = 1; i < count; ++i) {
        minX = sx[i] < minX ? sx[i] : minX;
        maxX = maxX < sx[i] ? sx[i] : maxX;
        minY = sy[i] < minY ? sy[i] : minY;
        maxY = maxY < sy[i] ? sy[i] : maxY;
    }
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

} // namespace

FixedRect nativeTriangleBounds(const float4 (&clipPositions)[3], const interop::RSPViewport& viewport,
                               const FixedRect& scissor, bool cull, const float2* screenPositions,
                               uint8_t overrideMask) {
    if (scissor.isNull()) {
        return FixedRect();
    }
    if (!finiteCorners(clipPositions)) {
        throw std::runtime_error("Non-finite native triangle position");
    }
    std::array<Point, 3> corners;
    for (uint32_t k = 0; k < 3; ++k) {
        const float4& c = clipPositions[k];
        corners[k] = Point{c.x, c.y, c.z, c.w};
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

    const ScreenMapping mapping{screenSpace, scaleX, scaleY, translateX, translateY};
    // A triangle wholly in front of the near plane keeps its three corners as they are.
    if (corners[0].w >= NearW && corners[1].w >= NearW && corners[2].w >= NearW) {
        return polygonBounds<3>(corners.data(), mapping, scissor, cull);
    }
    std::array<Point, 4> clipped;
    const uint32_t count = clipNear(corners, clipped);
    if (count < 3) {
        return FixedRect();
    }
    return count == 3 ? polygonBounds<3>(clipped.data(), mapping, scissor, cull)
                      : polygonBounds<4>(clipped.data(), mapping, scissor, cull);
}

} // namespace RE64
