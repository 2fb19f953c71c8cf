// The reference picture of the cartridge's first display list, checked at pixels worked out by
// hand from the list's rectangles and colours.
#include <gtest/gtest.h>

#include "first_picture_reference.hpp"

namespace {

using cart_test::Rgba8;

TEST(FirstPictureReference, FillColoursWidenEachChannelAndTheCoverageBit) {
    EXPECT_EQ(cart_test::widen_5551(0x0000), (Rgba8{0, 0, 0, 0}));
    EXPECT_EQ(cart_test::widen_5551(0xFFFF), (Rgba8{255, 255, 255, 255}));
    // Red 1, green 2, blue 16 without coverage: 8, 16, 132 (16 << 3 | 16 >> 2), alpha 0.
    EXPECT_EQ(cart_test::widen_5551(0x08A0), (Rgba8{8, 16, 132, 0}));
    EXPECT_EQ(cart_test::rgba_of(0x11223344), (Rgba8{0x11, 0x22, 0x33, 0x44}));
}

TEST(FirstPictureReference, HandWorkedPixels) {
    const std::vector<Rgba8> picture = cart_test::first_picture_reference();
    ASSERT_EQ(picture.size(), 320u * 240u);
    // Background 0x2221: red 4, green 8, blue 16 -> 33, 66, 132. Panel 0xFC01: red 31, green 16,
    // blue 0 -> 255, 132, 0. The one-cycle rectangle: the primitive colour 0x4284FFFF.
    const Rgba8 background{33, 66, 132, 255};
    const Rgba8 panel{255, 132, 0, 255};
    const Rgba8 primitive{0x42, 0x84, 0xFF, 0xFF};
    struct Pixel {
        uint32_t x, y;
        Rgba8 colour;
        const char* why;
    };
    const Pixel pixels[] = {
        {0, 0, background, "the background's first pixel"},
        {319, 239, background, "the background's last pixel: its lower-right pixel whole"},
        {39, 30, background, "left of the panel"},
        {40, 30, panel, "the panel's first pixel"},
        {200, 79, panel, "the panel's last column, its edge half a pixel past it"},
        {201, 79, background, "right of the panel"},
        {99, 150, panel, "the panel's last row, its edge a quarter past it"},
        {99, 151, background, "below the panel"},
        {200, 150, primitive, "the panel's corner, under the rectangle"},
        {100, 79, panel, "above the rectangle, inside the panel"},
        {100, 80, primitive, "the rectangle's first pixel"},
        {150, 100, primitive, "the rectangle over the panel: later commands win"},
        {259, 199, primitive, "the rectangle's last pixel"},
        {260, 199, background, "the rectangle's right edge is exclusive"},
        {259, 200, background, "the rectangle's bottom edge is exclusive"},
        // Texel (0, 0): red 1, green 31, blue 0 -> 8, 255, 0. Texel (15, 15): red 31, green 1,
        // blue (45 + 75) & 31 = 24 -> 255, 8, 198.
        {280, 24, {8, 255, 0, 255}, "texel (0, 0) at the texture rectangle's first pixel"},
        {295, 39, {255, 8, 198, 255}, "texel (15, 15) at its last pixel"},
        {279, 24, background, "left of the texture rectangle"},
        {296, 39, background, "its right edge is exclusive"},
        {295, 40, background, "its bottom edge is exclusive"},
    };
    for (const Pixel& p : pixels) {
        SCOPED_TRACE(p.why);
        EXPECT_EQ(picture[p.y * 320 + p.x], p.colour) << p.x << ", " << p.y;
    }
    // Every pixel is one of the three colours or a texel, in the counts the rectangles give: the
    // rectangle 160 x 120, the panel 161 x 121 less its overlap with the rectangle (101 x 71), the
    // texture 16 x 16 over the background alone, each texel once.
    size_t counts[4] = {};
    for (uint32_t y = 0; y < 240; ++y) {
        for (uint32_t x = 0; x < 320; ++x) {
            const Rgba8 pixel = picture[y * 320 + x];
            counts[0] += pixel == background;
            counts[1] += pixel == panel;
            counts[2] += pixel == primitive;
            counts[3] += x >= 280 && x < 296 && y >= 24 && y < 40 &&
                         pixel == cart_test::widen_5551(cart_picture_texel(x - 280, y - 24));
        }
    }
    EXPECT_EQ(counts[3], 16u * 16u);
    EXPECT_EQ(counts[2], 160u * 120u);
    EXPECT_EQ(counts[1], 161u * 121u - 101u * 71u);
    EXPECT_EQ(counts[0] + counts[1] + counts[2] + counts[3], picture.size());
}

} // namespace
