#pragma once

// What the frame fixture's pictures are read with: theme colours composited over what lies below,
// elements' border boxes, single pixels, and inked boxes of text or icons.

#include "ui_frame_fixture.hpp"

#include <uikit/layout.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace ui_frame_gpu_test {

using vorezadi::Color;

inline Color with_alpha(theme::color which, int alpha) {
    Color c = theme::get_theme_color(which);
    if (alpha >= 0) {
        c.a = static_cast<uint8_t>(alpha);
    }
    return c;
}

// `top` over the opaque `under`.
inline Color composite(const Color& top, const Color& under) {
    return {over(top.r, under.r, top.a), over(top.g, under.g, top.a), over(top.b, under.b, top.a), 255};
}

struct Rect {
    float left, top, width, height;
};
inline Rect border_box(const uikit::Element& base) {
    const uikit::Vector2f size = uikit::box_size(base, uikit::BoxArea::border);
    return {uikit::absolute_left(base), uikit::absolute_top(base), size.x, size.y};
}
inline Rect border_box(const Element* element) { return border_box(*element->get_base()); }

inline testing::AssertionResult pixel_is(const dwg::test::Image& image, int x, int y, const Color& expected) {
    const uint8_t* got = image.pixel(x, y);
    for (int c = 0; c < 3; ++c) {
        const int want = c == 0 ? expected.r : c == 1 ? expected.g : expected.b;
        if (std::abs(got[c] - want) > 1) {
            return testing::AssertionFailure() << "pixel " << x << "," << y << " is (" << int(got[0]) << ", "
                                               << int(got[1]) << ", " << int(got[2]) << "), expected ("
                                               << int(expected.r) << ", " << int(expected.g) << ", "
                                               << int(expected.b) << ")";
        }
    }
    return testing::AssertionSuccess();
}

// Inside the box every pixel lies between `under` and `tint` composited over it (one step above,
// `fringe` steps below), enough of them are inked, and with `solid` some pixel is the tint itself
// (three steps). Text is drawn from coverage (fringe 1); an icon's texture holds straight alpha
// and is sampled linearly at its fractional place, which darkens its anti-aliased edge a little.
inline void expect_tinted(const dwg::test::Image& image, const Rect& box, const Color& under, const Color& tint, bool solid,
                   int fringe = 1) {
    const Color full = composite(tint, under);
    uint64_t outside = 0, inked = 0;
    int closest = 255;
    for (int y = int(box.top); y < int(box.top + box.height); ++y) {
        for (int x = int(box.left); x < int(box.left + box.width); ++x) {
            const uint8_t* got = image.pixel(x, y);
            int off = 0;
            bool ink = false;
            for (int c = 0; c < 3; ++c) {
                const int a = c == 0 ? under.r : c == 1 ? under.g : under.b;
                const int b = c == 0 ? full.r : c == 1 ? full.g : full.b;
                if (got[c] < std::min(a, b) - fringe || got[c] > std::max(a, b) + 1) {
                    ++outside;
                }
                ink = ink || std::abs(got[c] - a) > 8;
                off = std::max(off, std::abs(got[c] - b));
            }
            inked += ink ? 1 : 0;
            closest = std::min(closest, off);
        }
    }
    EXPECT_EQ(outside, 0u);
    EXPECT_GT(inked, 20u);
    if (solid) {
        EXPECT_LE(closest, 3);
    }
}

} // namespace ui_frame_gpu_test
