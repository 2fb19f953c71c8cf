// The screen box of a triangle from its clip positions: near-plane clipping, culling, screen
// overrides, the scissor and the failures. The boxes of clipped triangles were worked out exactly
// once with Python's fractions (the same steps over the float inputs as exact rationals).

#include "re64/hle/native_triangle_bounds.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

namespace native_triangle_bounds_test {

using namespace RE64;

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Infinity = std::numeric_limits<float>::infinity();
// Scale 160 x 120 around (160, 120): clip (x, y) maps to (160 + 160 x, 120 - 120 y).
const interop::RSPViewport Viewport{float3(160, 120, 1), float3(160, 120, 0)};
const FixedRect Wide(-8192, -8192, 8192, 8192);

struct Triangle {
    float4 c[3];
};

FixedRect bounds(const Triangle& t, const FixedRect& scissor = Wide, bool cull = false,
                 const float2* screen = nullptr, uint8_t mask = 0) {
    return nativeTriangleBounds(t.c, Viewport, scissor, cull, screen, mask);
}

void expectFailure(const Triangle& t, const float2* screen, uint8_t mask, const char* message) {
    try {
        bounds(t, Wide, false, screen, mask);
        ADD_FAILURE() << "no exception; expected \"" << message << "\"";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), message);
    }
}

TEST(NativeTriangleBounds, ClippedAtTheNearPlane) {
    struct Row {
        const char* name;
        Triangle triangle;
        FixedRect scissor;
        uint8_t mask;
        float2 screen[3];
        FixedRect box;
    };
    const Row rows[] = {
        {"one corner behind: a quadrilateral", {{{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, -1}}}, Wide, 0, {},
         FixedRect(640, -8192, 8192, 480)},
        {"one corner behind, scissored",
         {{{0.3f, -0.2f, 0, 1}, {1.1f, 0.4f, 0, 1.5f}, {0.2f, 0.9f, 0, -1}}},
         FixedRect(100, 50, 1000, 900), 0, {}, FixedRect(832, 50, 1000, 580)},
        {"two corners behind: a triangle", {{{-0.5f, 0.25f, 0, 2}, {1, 1, 0, -0.5f}, {0.75f, -1, 0, -1}}}, Wide, 0, {},
         FixedRect(480, -8192, 8192, 8192)},
        {"all in front, w apart", {{{0.3f, 0.7f, 0, 2}, {-1.1f, 0.25f, 0, 4}, {0.2f, -0.6f, 0, 0.5f}}}, Wide, 0, {},
         FixedRect(463, 312, 900, 1060)},
        {"a corner close to the plane", {{{0.1f, 0.1f, 0, 0.001f}, {1, -0.5f, 0, 1}, {-1, -0.5f, 0, 1}}}, Wide, 0, {},
         FixedRect(0, -8192, 8192, 720)},
        {"the plane crossed next to a corner",
         {{{0.4f, 0.3f, 0, 1}, {-0.2f, 0.5f, 0, 1}, {0.6f, -0.5f, 0, -0.000001f}}}, Wide, 0, {},
         FixedRect(511, 240, 8192, 8192)},
        {"an overridden corner and one behind", {{{0, 0, 0, 1}, {1, 0, 0, 2}, {0, 1, 0, -1}}}, Wide, 2,
         {{0, 0}, {10.5f, 20.25f}, {0, 0}}, FixedRect(-8192, -8192, 640, 480)},
        {"an overridden corner, all in front", {{{0.1f, 0.2f, 0, 1}, {1, 0, 0, 2}, {-0.3f, 0.9f, 0, 4}}}, Wide, 2,
         {{0, 0}, {10.2f, 20.3f}, {0, 0}}, FixedRect(40, 81, 708, 384)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(bounds(row.triangle, row.scissor, false, row.screen, row.mask), row.box);
    }
}

TEST(NativeTriangleBounds, NothingInFrontOfThePlaneIsNull) {
    // The plane is the double 0.000001; the float nearest to it lies just behind.
    const float nearest = 0.000001f;
    ASSERT_LT(double(nearest), 0.000001);
    EXPECT_TRUE(bounds({{{0, 0, 0, nearest}, {1, 0, 0, nearest}, {0, 1, 0, nearest}}}).isNull());
    EXPECT_TRUE(bounds({{{0, 0, 0, -1}, {1, 0, 0, 0}, {0, 1, 0, -5}}}).isNull());
    EXPECT_FALSE(bounds({{{0, 0, 0, 0.5f}, {1, 0, 0, nearest}, {0, 1, 0, nearest}}}).isNull());
}

TEST(NativeTriangleBounds, CullingDropsExactlyOneWinding) {
    const Triangle forward{{{0.5f, 0.5f, 0, 1}, {-0.5f, 0.5f, 0, 1}, {0, -0.5f, 0, 1}}};
    const Triangle backward{{forward.c[2], forward.c[1], forward.c[0]}};
    const FixedRect box(320, 240, 960, 720);
    EXPECT_EQ(bounds(forward, Wide, true), box);
    EXPECT_TRUE(bounds(backward, Wide, true).isNull());
    EXPECT_EQ(bounds(forward), box);
    EXPECT_EQ(bounds(backward), box);
}

TEST(NativeTriangleBounds, LowEdgesFloorAndHighEdgesRoundUpToWholePixels) {
    const Triangle any{{{0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}}};
    const float2 screen[3] = {{10.2f, 5}, {20.3f, 5}, {15, 9}};
    // floor(40.8) = 40; ceil(20.3) = 21 pixels = 84.
    EXPECT_EQ(bounds(any, Wide, false, screen, 7), FixedRect(40, 20, 84, 36));
    // The scissor bounds each edge; an empty remainder is null.
    EXPECT_EQ(bounds(any, FixedRect(44, 0, 80, 30), false, screen, 7), FixedRect(44, 20, 80, 30));
    EXPECT_TRUE(bounds(any, FixedRect(84, 0, 200, 200), false, screen, 7).isNull());
}

TEST(NativeTriangleBounds, ANullScissorIsNullBeforeAnyCheck) {
    const Triangle broken{{{NaN, 0, 0, 1}, {0, Infinity, 0, 1}, {0, 0, 0, NaN}}};
    EXPECT_TRUE(nativeTriangleBounds(broken.c, Viewport, FixedRect(), true, nullptr, 7).isNull());
}

TEST(NativeTriangleBounds, Failures) {
    const Triangle good{{{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}}};
    struct Row {
        const char* name;
        Triangle triangle;
        bool screen;
        float2 overrides[3];
        uint8_t mask;
        const char* message;
    };
    const float largest = std::numeric_limits<float>::max();
    const Row rows[] = {
        {"NaN position", {{good.c[0], good.c[1], {0, 1, NaN, 1}}}, false, {}, 0, "Non-finite native triangle position"},
        {"infinite w", {{{0, 0, 0, -Infinity}, good.c[1], good.c[2]}}, false, {}, 0,
         "Non-finite native triangle position"},
        {"a mask without positions", good, false, {}, 1, "Missing native screen overrides"},
        {"NaN override", good, true, {{0, 0}, {0, NaN}, {0, 0}}, 2, "Non-finite native screen override"},
        {"infinite override", good, true, {{Infinity, 0}, {0, 0}, {0, 0}}, 1, "Non-finite native screen override"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        expectFailure(row.triangle, row.screen ? row.overrides : nullptr, row.mask, row.message);
    }
    // A non-finite override that the mask does not name is never read; the largest float is finite.
    const float2 unused[3] = {{0, 0}, {NaN, NaN}, {0, 0}};
    EXPECT_NO_THROW(bounds(good, Wide, false, unused, 1));
    EXPECT_NO_THROW(bounds({{{largest, 0, 0, 1}, good.c[1], good.c[2]}}));
}

} // namespace native_triangle_bounds_test
