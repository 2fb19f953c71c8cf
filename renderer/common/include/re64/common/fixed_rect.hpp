#pragma once

// A screen rectangle in the console's quarter-pixel fixed point (two fractional bits), used for
// scissors, draw bounds and framebuffer extents. The null rectangle has the largest upper-left and
// the smallest lower-right edges, so merging anything into it gives that thing.

#include <algorithm>
#include <cstdint>
#include <limits>

namespace RE64 {

struct FixedRect {
    static constexpr int32_t NullUpperLeft = std::numeric_limits<int32_t>::max();
    static constexpr int32_t NullLowerRight = std::numeric_limits<int32_t>::min();

    int32_t ulx = NullUpperLeft;
    int32_t uly = NullUpperLeft;
    int32_t lrx = NullLowerRight;
    int32_t lry = NullLowerRight;

    constexpr FixedRect() = default;
    constexpr FixedRect(int32_t ulx_, int32_t uly_, int32_t lrx_, int32_t lry_)
        : ulx(ulx_), uly(uly_), lrx(lrx_), lry(lry_) {}

    void reset() { *this = FixedRect(); }
    bool isNull() const { return lrx < ulx || lry < uly; }
    // Null rectangles are empty; a rectangle with equal edges is empty but not null.
    bool isEmpty() const { return lrx <= ulx || lry <= uly; }

    // Grows to the union, field by field. Inline, with the intersection: every drawn triangle
    // merges its areas.
    void merge(const FixedRect& other) {
        ulx = std::min(ulx, other.ulx);
        uly = std::min(uly, other.uly);
        lrx = std::max(lrx, other.lrx);
        lry = std::max(lry, other.lry);
    }
    // Null when either is null or they do not overlap.
    FixedRect intersection(const FixedRect& other) const {
        if (isNull() || other.isNull()) {
            return FixedRect();
        }
        return FixedRect(std::max(ulx, other.ulx), std::max(uly, other.uly), std::min(lrx, other.lrx),
                         std::min(lry, other.lry));
    }
    // Borders included; false for a null rectangle.
    bool contains(int32_t x, int32_t y) const;
    bool fullyInside(const FixedRect& other) const;

    // Edges in whole pixels: floor, or ceiling when roundUp is set.
    int32_t left(bool roundUp) const;
    int32_t top(bool roundUp) const;
    int32_t right(bool roundUp) const;
    int32_t bottom(bool roundUp) const;
    int32_t width(bool leftRoundUp, bool rightRoundUp) const;
    int32_t height(bool topRoundUp, bool bottomRoundUp) const;

    // The rectangle in whole pixels (left and top floored, right and bottom ceiled), scaled and
    // rounded outwards, back in quarter pixels. A null rectangle (or a NaN factor) gives the null
    // rectangle; edges that leave the 32-bit range saturate at its limits.
    FixedRect scaled(float x, float y) const;

    bool operator==(const FixedRect&) const = default;
};

} // namespace RE64
