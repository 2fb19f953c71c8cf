// Native rectangles to render-target rectangles and viewports, worked by hand for a 320 x 240
// picture unless a row says otherwise. Rectangles are in quarter pixels; the conversions read their
// edges rounded up to whole pixels.

#include "re64/passes/fixed_rect_conversion.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace {

using RE64::DrawExtendedFlags;
using RE64::FixedRect;
using RE64::float2;
using RE64::float4;
using RE64::float4x4;

constexpr uint16_t None = RE64::NoOrigin;

void expectRect(const rhi::RenderRect& actual, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    EXPECT_EQ(actual.left, left);
    EXPECT_EQ(actual.top, top);
    EXPECT_EQ(actual.right, right);
    EXPECT_EQ(actual.bottom, bottom);
}

TEST(ScaleFixedRect, Table) {
    struct Row {
        const char* name;
        DrawExtendedFlags flags;
        int32_t width;
        int32_t height;
        FixedRect rect;
        FixedRect expected;
    };
    const FixedRect r(100, 200, 500, 600);
    const Row rows[] = {
        {"scale 0 is no scale", DrawExtendedFlags::withDrawScale(0, 0x800, 1), 320, 240, r, r},
        {"scale 256 is 1.0", DrawExtendedFlags::withDrawScale(256, 0, 0), 320, 240, r, r},
        // Centre anchor (640, 480): every distance from it is halved.
        {"scale 128 about the centre", DrawExtendedFlags::withDrawScale(128, 0x800, 1), 320, 240, r,
         FixedRect(370, 340, 570, 540)},
        {"anchor 0xFFF is the centre too", DrawExtendedFlags::withDrawScale(128, 0xFFF, 3), 320, 240, r,
         FixedRect(370, 340, 570, 540)},
        // Top-left anchor, 1.5: 601 * 1.5 = 901.5 rounds away from zero.
        {"scale 384 about the top left", DrawExtendedFlags::withDrawScale(384, 0, 0), 320, 240,
         FixedRect(100, 200, 500, 601), FixedRect(150, 300, 750, 902)},
        // Right anchor 0x400 * 320 / 256 = 1280, bottom anchor 4 * 240 = 960.
        {"scale 128 about the bottom right", DrawExtendedFlags::withDrawScale(128, 0x400, 2), 320, 240,
         FixedRect(1000, 900, 1280, 960), FixedRect(1140, 930, 1280, 960)},
        // Anchor 0x155 * 321 / 256 = 427.58, truncated to 427; scale 1/256 pulls everything to it:
        // (0 - 427) / 256 + 427 = 425.33 -> 425, (4 - 482) / 256 + 482 = 480.13 -> 480,
        // (1284 - 427) / 256 + 427 = 430.35 -> 430, (964 - 482) / 256 + 482 = 483.88 -> 484.
        {"a truncated anchor", DrawExtendedFlags::withDrawScale(1, 0x155, 1), 321, 241, FixedRect(0, 4, 1284, 964),
         FixedRect(425, 480, 430, 484)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(RE64::scaleFixedRect(row.rect, row.width, row.height, row.flags), row.expected);
    }
}

TEST(ScaleFixedRect, VerticalAnchors) {
    // Half scale from the left edge; anchor y 0, 480, 960, 480.
    const FixedRect rect(0, 0, 1280, 960);
    const FixedRect expected[] = {
        FixedRect(0, 0, 640, 480),
        FixedRect(0, 240, 640, 720),
        FixedRect(0, 480, 640, 960),
        FixedRect(0, 240, 640, 720),
    };
    for (uint32_t mode = 0; mode < 4; ++mode) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(RE64::scaleFixedRect(rect, 320, 240, DrawExtendedFlags::withDrawScale(128, 0, mode)), expected[mode]);
    }
}

struct RectRow {
    const char* name;
    FixedRect rect;
    float2 scale;
    int32_t width;
    float invAspect;
    float blend;
    int32_t misalignment;
    uint16_t leftOrigin;
    uint16_t rightOrigin;
    rhi::RenderRect expected;
};

TEST(ConvertFixedRect, Table) {
    const RectRow rows[] = {
        {"null rectangle", FixedRect(400, 0, 200, 40), {2, 2}, 320, 1, 1, 3, 0, 0, {0, 0, 0, 0}},
        {"whole picture, no origins", FixedRect(0, 0, 1280, 960), {2, 2}, 320, 1, 1, 3, None, None, {0, 0, 640, 480}},
        // About the centre 160: 160 - 120 = 40 and 160 + 120 = 280.
        {"squeezed about the centre", FixedRect(0, 0, 1280, 960), {1, 1}, 320, 0.75f, 1, 0, None, None,
         {40, 0, 280, 240}},
        // Edges 1, 1, 2, 2 in whole pixels, rounded up from quarter pixels 1, 1, 5, 6.
        {"edges round up", FixedRect(1, 1, 5, 6), {1, 1}, 320, 1, 1, 0, None, None, {1, 1, 2, 2}},
        // 3 * 1.5 = 4.5: floor 4 on the left, ceiling 5 on the right; 1 * 1.5 rounds to 2.
        {"floor left, ceiling right", FixedRect(12, 0, 12, 4), {1.5f, 1.5f}, 320, 1, 1, 0, None, None, {4, 0, 5, 2}},
        // Left origin 0 at full blend on the left edge stays put.
        {"on its left edge at blend 1", FixedRect(0, 0, 400, 40), {3, 3}, 320, 1, 1, 2, 0, None, {0, 0, 300, 30}},
        // Blend 0.5: reference 80, left 0, then 0 - 0 - 2.
        {"on its left edge at blend 0.5", FixedRect(0, 0, 400, 40), {3, 3}, 320, 1, 0.5f, 2, 0, None,
         {-2, 0, 300, 30}},
        // Left origin 0x400 does not name the left edge, so the rectangle at x = 0 is aligned.
        {"right origin on the left edge", FixedRect(0, 0, 400, 40), {3, 3}, 320, 1, 1, 2, 0x400, None,
         {-2, 0, 300, 30}},
        // Right edge at 4 * width with origin 0x400 at full blend stays put; one pixel in, it moves.
        {"on its right edge at blend 1", FixedRect(0, 0, 1280, 40), {2, 2}, 320, 1, 1, 3, None, 0x400,
         {0, 0, 640, 20}},
        {"off its right edge at blend 1", FixedRect(0, 0, 1276, 40), {2, 2}, 320, 1, 1, 3, None, 0x400,
         {0, 0, 635, 20}},
        // m = 3 from the vertical scale: 100 -> 99 and -7 -> -6, each minus the misalignment 4.
        {"align 100 by 3", FixedRect(400, 0, 800, 4), {1, 3}, 320, 1, 1, 4, 0x100, None, {95, 0, 200, 3}},
        {"align -7 toward zero", FixedRect(-28, 0, 800, 4), {1, 3}, 320, 1, 1, 4, 0x100, None, {-10, 0, 200, 3}},
        // Scale (3, 3): reference 160 (origin 0x200), edge 2: ((2 - 160) * 0.8 + 160) * 3 = 100.8,
        // floor 100, aligned 99 - 4; the right edge without an origin takes the ceiling, 101.
        {"scale 3 with a left edge of 100", FixedRect(8, 0, 8, 4), {3, 3}, 320, 0.8f, 1, 4, 0x200, None,
         {95, 0, 101, 3}},
        // ((-489 - 160) * 0.25 + 160) * 3 = -6.75, floor -7, aligned -6 - 2; ceiling -6 on the right.
        {"scale 3 with a left edge of -7", FixedRect(-1956, 0, -1956, 4), {3, 3}, 320, 0.25f, 1, 2, 0x200, None,
         {-8, 0, -6, 3}},
        // Origin 0x7FF is explicit: q = 2047 * 320 / 1024 = 639; (100 - 639) * 0.5 + 639 = 369.5.
        {"origin 0x7FF is explicit", FixedRect(400, 0, 400, 4), {1, 1}, 320, 0.5f, 1, 5, 0x7FF, 0x7FF,
         {364, 0, 365, 1}},
        {"origin 0x800 is none", FixedRect(400, 0, 400, 4), {1, 1}, 320, 0.5f, 1, 5, 0x800, 0x800, {130, 0, 130, 1}},
        {"origin 0xFFFF is none", FixedRect(400, 0, 400, 4), {1, 1}, 320, 0.5f, 1, 5, 0xFFFF, 0xFFFF,
         {130, 0, 130, 1}},
        // Blend 0.25 with origin 0: reference lround(0.75 * 160) = 120; (100 - 120) * 0.5 + 120 = 110.
        {"blend moves the reference", FixedRect(400, 0, 400, 4), {1, 1}, 320, 0.5f, 0.25f, 0, 0, None,
         {110, 0, 130, 1}},
        // Width 321, origin 0x155: q = 106, blend 0.25 gives 26.5 + 120 = 146.5, rounded to 147:
        // (100 - 147) * 0.25 + 147 = 135.25 -> 135. No origin on the right: (100 - 160) * 0.25 + 160.
        {"the reference rounds to nearest", FixedRect(400, 0, 400, 4), {1, 1}, 321, 0.25f, 0.25f, 0, 0x155, None,
         {135, 0, 145, 1}},
        // A vertical scale of 0.25 gives no whole multiple: nothing is aligned or shifted.
        {"scale 0.25 skips the alignment", FixedRect(400, 400, 800, 800), {0.25f, 0.25f}, 320, 1, 0.5f, 3, 0, 0x400,
         {25, 25, 50, 50}},
        // 0.5 rounds to a multiple of 1: only the misalignment moves the edges.
        {"scale 0.5 aligns by 1", FixedRect(400, 400, 800, 800), {0.5f, 0.5f}, 320, 1, 0.5f, 3, 0, 0x400,
         {47, 50, 97, 100}},
    };
    for (const RectRow& row : rows) {
        SCOPED_TRACE(row.name);
        const rhi::RenderRect out = RE64::convertFixedRect(row.rect, row.scale, row.width, row.invAspect, row.blend,
                                                           row.misalignment, row.leftOrigin, row.rightOrigin);
        expectRect(out, row.expected.left, row.expected.top, row.expected.right, row.expected.bottom);
    }
}

TEST(ConvertFixedRect, ScaledDrawsConvertAfterScaling) {
    // The framebuffer renderer's order: the draw scale first, then the conversion. Half scale about
    // the centre of (0, 0)-(1280, 960) gives (320, 240)-(960, 720), 80..240 by 60..180 pixels.
    const FixedRect scaled =
        RE64::scaleFixedRect(FixedRect(0, 0, 1280, 960), 320, 240, DrawExtendedFlags::withDrawScale(128, 0x800, 1));
    expectRect(RE64::convertFixedRect(scaled, {2, 2}, 320, 1, 1, 0, None, None), 160, 120, 480, 360);
}

struct ViewportRow {
    const char* name;
    FixedRect rect;
    float2 scale;
    int32_t width;
    float invAspect;
    float blend;
    float misalignment;
    uint16_t leftOrigin;
    uint16_t rightOrigin;
    rhi::RenderViewport expected;
};

TEST(ConvertViewportRect, Table) {
    const ViewportRow rows[] = {
        // No null test: x0 = 200, x1 = 100, so the width is negative.
        {"null rectangle still converts", FixedRect(400, 0, 200, 40), {2, 2}, 320, 1, 1, 0, None, None,
         {200, 0, -100, 20, 0, 1}},
        // Width 321: origin 0x155 gives q = 106; blend 0.25 gives 26.5 + 120 = 146.5, unrounded:
        // (100 - 146.5) * 0.5 + 146.5 = 123.25 -> 123, minus 0.5. No origin: the float centre
        // 160.5: (200 - 160.5) * 0.5 + 160.5 = 180.25 -> 180.
        {"float references", FixedRect(400, 0, 800, 40), {1, 1}, 321, 0.5f, 0.25f, 0.5f, 0x155, None,
         {122.5f, 0, 57.5f, 10, 0, 1}},
        // Width 321 without origins: the centre is 160.5, not 160. ((100 - 160.5) * 0.5 + 160.5) * 2
        // = 260.5 -> 261 and ((200 - 160.5) * 0.5 + 160.5) * 2 = 360.5 -> 361.
        {"no origin uses the float centre", FixedRect(400, 0, 800, 40), {2, 2}, 321, 0.5f, 1, 0, None, None,
         {261, 0, 100, 20, 0, 1}},
        // Scale 2.5: 101 * 2.5 = 252.5 -> 253; 253 - fmod(253, 2.5) - 1 = 251.5.
        {"float remainder by the scale", FixedRect(404, 40, 800, 80), {2.5f, 2.5f}, 320, 1, 0.5f, 1, 0, None,
         {251.5f, 25, 248.5f, 25, 0, 1}},
        {"on its left edge at blend 1", FixedRect(0, 0, 1280, 960), {2, 2}, 320, 1, 1, 3, 0, 0x400,
         {0, 0, 640, 480, 0, 1}},
        {"scale 0.25 still aligns in float", FixedRect(404, 0, 800, 40), {0.25f, 0.25f}, 320, 1, 0.5f, 1, 0, None,
         {24.0f, 0, 26.0f, 3, 0, 1}},
        // A zero vertical scale has no remainder: the alignment is skipped instead of giving NaN.
        {"zero vertical scale", FixedRect(400, 0, 800, 40), {1, 0}, 320, 1, 0.5f, 1, 0, None, {100, 0, 100, 0, 0, 1}},
    };
    for (const ViewportRow& row : rows) {
        SCOPED_TRACE(row.name);
        const rhi::RenderViewport out = RE64::convertViewportRect(row.rect, row.scale, row.width, row.invAspect,
                                                                  row.blend, row.misalignment, row.leftOrigin,
                                                                  row.rightOrigin);
        EXPECT_FLOAT_EQ(out.x, row.expected.x);
        EXPECT_FLOAT_EQ(out.y, row.expected.y);
        EXPECT_FLOAT_EQ(out.width, row.expected.width);
        EXPECT_FLOAT_EQ(out.height, row.expected.height);
        EXPECT_EQ(out.minDepth, 0.0f);
        EXPECT_EQ(out.maxDepth, 1.0f);
    }
}

TEST(RenderHelpers, ViewRowsAndColours) {
    const float4x4 view(1, 2, 3, 4, 5, 6, 7, 8, 3, 0, 4, 10, -20, 30, -40, 1);
    EXPECT_EQ(RE64::viewPositionFrom(view), float4(-20, 30, -40, 1));
    // |(3, 0, 4)| = 5, and the fourth component is divided too.
    EXPECT_EQ(RE64::viewDirectionFrom(view), float4(0.6f, 0.0f, 0.8f, 2.0f));
    const rhi::RenderColor color = RE64::toRenderColor(float4(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_EQ(color.r, 0.1f);
    EXPECT_EQ(color.g, 0.2f);
    EXPECT_EQ(color.b, 0.3f);
    EXPECT_EQ(color.a, 0.4f);
}

} // namespace
