// The full sync's tile check (sampled extents, framebuffer copies too small for what is sampled,
// tiles re-measured against TMEM, developer-mode warnings) and the blender's fast-path class.

#include "pass_workload.hpp"

#include "re64/frame/blender_class.hpp"
#include "re64/frame/draw_call_tile_check.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace RE64;

DrawCallTile checkedTile() {
    return re64_test::checkedTile(32, 16);
}

const std::string HorizontalClamp = "Texture tile #0: The tile uses horizontal clamp, but the left coordinate is a "
                                    "higher value than the right coordinate. Only one column of pixels can be used.";
const std::string VerticalClamp = "Texture tile #0: The tile uses vertical clamp, but the top coordinate is a higher "
                                  "value than the bottom coordinate. Only one row of pixels can be used.";
const std::string BigTile = "Texture tile #1: The tile can sample more bytes than what TMEM can hold due to using a "
                            "big mask or big clamp coordinates. Unable to provide a fast path for texture sampling.";

TEST(TileCheck, SampledExtentPerAxis) {
    struct Case {
        const char* name;
        uint32_t axis;
        void (*edit)(DrawCallTile&);
        int32_t expected;
    };
    const Case cases[] = {
        {"empty bounds on a masked wrapping axis: 2^mask", 0,
         [](DrawCallTile& t) {
             t.tile.masks = 6;
             t.tile.cms = 0;
         },
         64},
        {"empty bounds on a clamped axis without mask", 1, [](DrawCallTile&) {}, (60 + 3) >> 2},
        {"bounds within a clamp", 0,
         [](DrawCallTile& t) {
             t.minTexcoord[0] = 2;
             t.maxTexcoord[0] = 9;
         },
         9},
        {"bounds beyond a clamp stop at its edge", 0,
         [](DrawCallTile& t) {
             t.minTexcoord[0] = 0;
             t.maxTexcoord[0] = 500;
         },
         (124 + 3) >> 2},
        {"shifted bounds from the origin, under the mask", 0,
         [](DrawCallTile& t) {
             t.tile.masks = 6;
             t.tile.shifts = 1;
             t.tile.uls = 8;
             t.minTexcoord[0] = 10;
             t.maxTexcoord[0] = 41;
         },
         21 - 2},
        {"bounds starting before the origin on a wrapping axis", 0,
         [](DrawCallTile& t) {
             t.tile.masks = 4;
             t.tile.uls = 40;
             t.minTexcoord[0] = 0;
             t.maxTexcoord[0] = 12;
         },
         16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrawCallTile tile = checkedTile();
        c.edit(tile);
        EXPECT_EQ(sampledExtent(tile, c.axis), c.expected);
    }
}

TEST(TileCheck, FramebufferCopiesCoverTheSampledExtentOrFallBackToTMEM) {
    std::vector<DrawCallTile> tiles(2, checkedTile());
    for (DrawCallTile& t : tiles) {
        t.fromFramebuffer = true;
        t.exceedsTMEM = true;
        t.minTexcoord[0] = t.minTexcoord[1] = 0;
        t.maxTexcoord[0] = 31;
        t.maxTexcoord[1] = 15;
    }
    tiles[0].framebufferTile[0] = 32;
    tiles[0].framebufferTile[1] = 16;
    tiles[1].framebufferTile[0] = 20; // narrower than the 31 texels sampled
    tiles[1].framebufferTile[1] = 16;
    std::vector<CommandWarning> warnings;
    checkDrawCallTiles(tiles, true, warnings);
    EXPECT_TRUE(tiles[0].fromFramebuffer);
    EXPECT_FALSE(tiles[0].exceedsTMEM);
    EXPECT_FALSE(tiles[1].fromFramebuffer);
    // Not above 4096 texels on either side: the flag stays, and developer mode says so.
    EXPECT_TRUE(tiles[1].exceedsTMEM);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].message, BigTile);
    EXPECT_EQ(warnings[0].kind, CommandWarning::TextureTile);
    EXPECT_EQ(warnings[0].indices[0], 1u);
}

TEST(TileCheck, HugeTilesAreMeasuredAgainByWhatTheySample) {
    std::vector<DrawCallTile> tiles(1, checkedTile());
    DrawCallTile& t = tiles[0];
    t.exceedsTMEM = true;
    t.width = 5000;
    t.tile.lrs = 4999 * 4;
    t.minTexcoord[0] = t.minTexcoord[1] = 0;
    t.maxTexcoord[0] = 15;
    t.maxTexcoord[1] = 7;
    std::vector<CommandWarning> warnings;
    checkDrawCallTiles(tiles, true, warnings);
    EXPECT_EQ(t.width, 15);
    EXPECT_EQ(t.height, 7);
    EXPECT_FALSE(t.exceedsTMEM);
    EXPECT_TRUE(warnings.empty());
}

TEST(TileCheck, WarningsOnlyInDeveloperModeAndNotForInvalidTiles) {
    std::vector<DrawCallTile> tiles(2, checkedTile());
    tiles[0].tile.uls = 40;
    tiles[0].tile.lrs = 4;
    tiles[0].tile.ult = 40;
    tiles[0].tile.lrt = 4;
    tiles[1] = tiles[0];
    tiles[1].valid = false;
    std::vector<CommandWarning> warnings;
    checkDrawCallTiles(tiles, false, warnings);
    EXPECT_TRUE(warnings.empty());
    checkDrawCallTiles(tiles, true, warnings);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0].message, HorizontalClamp);
    EXPECT_EQ(warnings[1].message, VerticalClamp);
    // A wrapping masked axis samples past its coordinates without complaint.
    warnings.clear();
    tiles[0].tile.masks = 4;
    tiles[0].tile.maskt = 4;
    checkDrawCallTiles(tiles, true, warnings);
    EXPECT_TRUE(warnings.empty());
}

constexpr uint32_t BlendOneCycle = 0;
constexpr uint32_t BlendTwoCycle = 1u << 20;
constexpr uint32_t AlwaysBlendBit = 1u << 14;

// First cycle P A M B, then the second cycle's.
constexpr uint32_t blender(uint32_t p0, uint32_t a0, uint32_t m0, uint32_t b0, uint32_t p1, uint32_t a1, uint32_t m1,
                           uint32_t b1) {
    return (p0 << 30) | (a0 << 26) | (m0 << 22) | (b0 << 18) | (p1 << 28) | (a1 << 24) | (m1 << 20) | (b1 << 16);
}

TEST(BlenderClass, TableOverCycleTypesAndInputs) {
    struct Case {
        const char* name;
        uint32_t L, H;
        uint32_t value;
        bool unusual;
    };
    const uint32_t overMemory = blender(0, 0, 1, 0, 0, 0, 1, 0);
    const uint32_t fogOverMemory = blender(0, 1, 1, 0, 0, 0, 1, 0);
    const uint32_t oddMemory = blender(1, 0, 0, 1, 1, 0, 0, 1);
    const Case cases[] = {
        {"one cycle without always-blend", overMemory, BlendOneCycle, 0, false},
        {"one cycle with always-blend over memory", overMemory | AlwaysBlendBit, BlendOneCycle, 0, false},
        {"one cycle with always-blend, odd memory weights", oddMemory | AlwaysBlendBit, BlendOneCycle, 0, true},
        {"two cycles, pixel over memory by pixel alpha", overMemory | AlwaysBlendBit, BlendTwoCycle, 1, false},
        {"two cycles, fog alpha in the first cycle", fogOverMemory | AlwaysBlendBit, BlendTwoCycle, 2, false},
        {"two cycles without always-blend reads the first cycle only", overMemory, BlendTwoCycle, 0, false},
        {"two cycles, passing through", blender(0, 3, 1, 0, 0, 3, 1, 0) | AlwaysBlendBit, BlendTwoCycle, 0, false},
        {"two cycles, odd memory weights", oddMemory | AlwaysBlendBit, BlendTwoCycle, 0, true},
        {"copy", overMemory | AlwaysBlendBit, 2u << 20, 0, false},
        {"fill", oddMemory | AlwaysBlendBit, 3u << 20, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BlenderClass result = blenderClass(c.L, c.H);
        EXPECT_EQ(result.value, c.value);
        EXPECT_EQ(result.unusual, c.unusual);
    }
    // Any one-cycle blender with always-blend stays off the fast classes.
    for (uint32_t inputs = 0; inputs < 256; ++inputs) {
        const uint32_t L = (((inputs >> 6) & 3u) << 30) | (((inputs >> 4) & 3u) << 26) | (((inputs >> 2) & 3u) << 22) |
                           ((inputs & 3u) << 18) | AlwaysBlendBit;
        EXPECT_EQ(blenderClass(L, BlendOneCycle).value, 0u) << inputs;
    }
}

} // namespace
