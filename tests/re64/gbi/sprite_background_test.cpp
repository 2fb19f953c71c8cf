// The two backgrounds against sequences worked out by hand from the microcode's band arithmetic:
// what was loaded (read back from the workload's load operations), which rectangles were drawn and
// which sprite scopes were recorded.

#include "sprite_fixture.hpp"

#include "re64/gbi/gbi_s2dex.hpp"

#include <gtest/gtest.h>

namespace re64_test {
namespace {

using namespace RE64;

constexpr uint32_t BackgroundRecord = 0x320000;
constexpr uint32_t BackgroundImage = 0x300000;

struct Load {
    LoadOperation::Type type;
    uint16_t ult, lrs, lrt, tmem;
    uint32_t address;
};

class BackgroundTest : public SpriteTableTest {
protected:
    BackgroundTest() { enhancements.framebufferFastPath = false; }

    void run(const GBI& table, const Background& bg) {
        storeBackground(BackgroundRecord, bg);
        const uint32_t opcode = &table == &s2dex ? (copy ? 0x02 : 0x01) : (copy ? 0x0A : 0x09);
        runCommand(table, {record(opcode << 24, BackgroundRecord)});
    }
    void expectLoads(const std::vector<Load>& expected) {
        ASSERT_EQ(loads().size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(i);
            const LoadOperation& load = loads()[i];
            EXPECT_EQ(load.type, expected[i].type);
            EXPECT_EQ(load.tileIndex, 7);
            EXPECT_EQ(load.ult, expected[i].ult);
            EXPECT_EQ(load.lrs, expected[i].lrs);
            EXPECT_EQ(load.lrt, expected[i].lrt);
            EXPECT_EQ(load.tile.tmem, expected[i].tmem);
            EXPECT_EQ(load.texture.address, expected[i].address);
        }
    }

    bool copy = false;
};

// 16 x 8 texels of 16 bits at BackgroundImage, drawn unscaled from the origin.
Background smallImage() {
    Background bg;
    bg.imageW = 16 * 4;
    bg.imageH = 8 * 4;
    bg.frameW = 16 * 4;
    bg.frameH = 8 * 4;
    bg.image = BackgroundImage;
    bg.siz = 2;
    bg.scaleW = 1024;
    bg.scaleH = 1024;
    return bg;
}

using TileLoad = LoadOperation::Type;

// Copy mode: TMEM width and height ride where the scales are.
Background copyImage(uint8_t fmt, uint16_t tmemHeight) {
    Background bg = smallImage();
    bg.fmt = fmt;
    bg.scaleW = 64;
    bg.scaleH = tmemHeight;
    return bg;
}

TEST_F(BackgroundTest, CopyModeWithoutTheFastPathDrawsBandsOfTMEMRows) {
    copy = true;
    replacements.answer = true; // never asked: the checks are off
    struct Case {
        const char* name;
        const GBI* table;
        uint8_t fmt;
        std::vector<int32_t> bandTops;
        int32_t rows;
    };
    const std::vector<Case> cases = {
        {"RGBA: 16 rows a band", &s2dex, 0, {0, 16}, 16},
        {"colour-indexed: halved to 8", &s2dex2, 2, {0, 8, 16, 24}, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        begin();
        run(*c.table, copyImage(c.fmt, 16));
        std::vector<Load> expectedLoads;
        std::vector<FixedRect> expectedRects;
        for (int32_t t : c.bandTops) {
            expectedLoads.push_back({TileLoad::Tile, uint16_t(t), 60, uint16_t(t + c.rows - 4), 0, BackgroundImage});
            expectedRects.push_back(FixedRect(0, t, 60, t + c.rows - 4));
        }
        expectLoads(expectedLoads);
        EXPECT_EQ(rects(), expectedRects);
        EXPECT_EQ(replacements.lookups, 0);
        EXPECT_TRUE(spriteScopes().empty());
        EXPECT_EQ(state.spriteCommand.address, 0u);
    }
}

TEST_F(BackgroundTest, CopyModeFastPathDrawsAReplacedImageAtOnceInItsScope) {
    copy = true;
    enhancements.framebufferFastPath = true;
    replacements.answer = true;
    run(s2dex, copyImage(0, 16));
    expectLoads({{TileLoad::Tile, 0, 60, 28, 0, BackgroundImage}});
    EXPECT_EQ(rects(), std::vector<FixedRect>{FixedRect(0, 0, 60, 28)});
    ASSERT_EQ(spriteScopes().size(), 1u);
    EXPECT_NE(replacements.lastHash, 0u);
    EXPECT_EQ(spriteScopes()[0].address, replacements.lastHash);
    EXPECT_EQ(spriteScopes()[0].callCount, 1u);
    EXPECT_EQ(state.spriteCommand.address, 0u);
}

TEST_F(BackgroundTest, CopyModeFastPathWithoutAReplacementDrawsBandsInAScope) {
    copy = true;
    enhancements.framebufferFastPath = true;
    replacements.answer = false;
    run(s2dex2, copyImage(0, 16));
    EXPECT_EQ(replacements.lookups, 1);
    expectLoads({{TileLoad::Tile, 0, 60, 12, 0, BackgroundImage}, {TileLoad::Tile, 16, 60, 28, 0, BackgroundImage}});
    EXPECT_EQ(rects(), (std::vector<FixedRect>{FixedRect(0, 0, 60, 12), FixedRect(0, 16, 60, 28)}));
    ASSERT_EQ(spriteScopes().size(), 1u);
    EXPECT_EQ(spriteScopes()[0].address, replacements.lastHash);
    EXPECT_EQ(spriteScopes()[0].callCount, 2u);
    EXPECT_EQ(state.spriteCommand.address, 0u);
}

TEST_F(BackgroundTest, CopyModeWithNoRowsPerBandDrawsNothingAndLeavesNoScope) {
    copy = true;
    enhancements.framebufferFastPath = true;
    for (const auto& [fmt, height] : {std::pair<uint8_t, uint16_t>{0, 0}, {2, 1}, {2, 0}}) {
        SCOPED_TRACE(height);
        begin();
        run(s2dex, copyImage(fmt, height));
        EXPECT_TRUE(loads().empty());
        EXPECT_TRUE(rects().empty());
        EXPECT_EQ(state.spriteCommand.address, 0u);
    }
}

TEST_F(BackgroundTest, BackgroundRecordsAndImagesPastTheImageAreRefused) {
    copy = true;
    Background bg = copyImage(0, 16);
    expectRuntimeError([&] { runCommand(s2dex, {record(0x02000000, 0x7FFFE0)}); }, "Display-list data outside RDRAM");
    bg.image = 0x7FFF80; // 16 x 8 texels of 2 bytes: 256 bytes
    expectRuntimeError([&] { run(s2dex, bg); }, "Display-list data outside RDRAM");
    copy = false;
    bg = smallImage();
    bg.image = 0x7FFF80;
    expectRuntimeError([&] { run(s2dex, bg); }, "Display-list data outside RDRAM");
    EXPECT_TRUE(rects().empty());
}

// One-cycle mode. The small image unscaled: fitW 60, so the frame is drawn 60 x 28 quarter pixels;
// tileLine (512 + 127) / 128 + 1 = 5, loadLines 512 / 5 = 102, step 102 << 10: the first band
// covers all 7 rows with 8 lines, loaded at once with lrs 5 x 16 - 16 = 64.
TEST_F(BackgroundTest, OneCycleUnscaledLoadsOneBand) {
    run(s2dex, smallImage());
    expectLoads({{TileLoad::Tile, 0, 64, 31, 0, BackgroundImage}});
    EXPECT_EQ(rects(), std::vector<FixedRect>{FixedRect(0, 0, 60, 28)});
    EXPECT_EQ(state.drawCall.rectDsdx, 1024);
    EXPECT_EQ(state.drawCall.rectDtdy, 1024);
}

// Scales 0 are 1: fitW 65532 covers the frame; X = (64 x 1) >> 7 = 0, tileLine 1, loadLines 512;
// the first band's lines are cut to 512 + ((1 x (8 - 524288)) >> 10) + 1 = 1.
TEST_F(BackgroundTest, OneCycleScalesOfZeroActAsOne) {
    Background bg = smallImage();
    bg.scaleW = 0;
    bg.scaleH = 0;
    run(s2dex2, bg);
    expectLoads({{TileLoad::Tile, 0, 0, 3, 0, BackgroundImage}});
    EXPECT_EQ(rects(), std::vector<FixedRect>{FixedRect(0, 0, 64, 32)});
    EXPECT_EQ(state.drawCall.rectDsdx, 1);
    EXPECT_EQ(state.drawCall.rectDtdy, 1);
}

TEST_F(BackgroundTest, OneCycleOutsideTheScissorDrawsNothingAndOpensNoScope) {
    enhancements.framebufferFastPath = true;
    replacements.answer = true;
    rdp.setScissor(0, 400, 400, 800, 800);
    run(s2dex, smallImage());
    EXPECT_TRUE(loads().empty());
    EXPECT_TRUE(rects().empty());
    EXPECT_TRUE(spriteScopes().empty());
    EXPECT_EQ(state.spriteCommand.address, 0u);
    EXPECT_EQ(replacements.lookups, 0);
}

// 32 x 8 texels in a 35-pixel frame, flipped: fitW 124, padW 16, so the frame starts at 16; image x
// 16 (half a texel): S = -((124 x 1024) >> 7) - (16 AND 127) = -1008. tileLine (1024 + 127) / 128 + 1
// = 9, loadLines 56; one band of 8 lines, lrs 128, 64 bytes a line.
TEST_F(BackgroundTest, OneCycleFlippedShiftsTheFrameAndStartsSFromTheRight) {
    Background bg = smallImage();
    bg.imageW = 32 * 4;
    bg.frameW = 35 * 4;
    bg.imageX = 16;
    bg.flip = 1;
    run(s2dex, bg);
    expectLoads({{TileLoad::Tile, 0, 128, 31, 0, BackgroundImage}});
    EXPECT_EQ(rects(), std::vector<FixedRect>{FixedRect(16, 0, 140, 28)});
    const std::vector<float>& texcoords = state.currentWorkload().drawData.rdpTexcoords;
    ASSERT_FALSE(texcoords.empty());
    EXPECT_FLOAT_EQ(texcoords[0], -1008.0f / 32.0f);
}

// An 8-pixel frame of the small image: X = 256, tileLine 3, loadLines 170, lrs 32, 32 bytes a line.
// Image x 576 is one width (512) past texel 2: the start moves down a line (32), so the band starts
// at line 1 with 7 lines left. The 8 lines it needs wrap: line 0 is odd-aligned, so the wrapped part
// comes from one line before the image (TMEM 3 x 6) and the 7 lines after it follow at TMEM 0.
// Two widths past moves down two lines: 6 left, even, so the wrapped lines come from the image start.
TEST_F(BackgroundTest, OneCycleImageXPastTheWidthWrapsDownAndBandsWrapAroundTheImageEnd) {
    struct Case {
        const char* name;
        uint16_t imageX;
        std::vector<Load> loads;
    };
    const std::vector<Case> cases = {
        {"one wrap, odd lines left", 576,
         {{TileLoad::Tile, 0, 32, 7, 18, BackgroundImage - 32}, {TileLoad::Tile, 0, 32, 27, 0, BackgroundImage + 32}}},
        {"two wraps, even lines left", 1088,
         {{TileLoad::Tile, 0, 32, 7, 18, BackgroundImage}, {TileLoad::Tile, 0, 32, 23, 0, BackgroundImage + 64}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        begin();
        Background bg = smallImage();
        bg.frameW = 8 * 4;
        bg.imageX = c.imageX;
        run(s2dex, bg);
        expectLoads(c.loads);
        EXPECT_EQ(rects(), std::vector<FixedRect>{FixedRect(0, 0, 32, 28)});
        const std::vector<float>& texcoords = state.currentWorkload().drawData.rdpTexcoords;
        ASSERT_FALSE(texcoords.empty());
        EXPECT_FLOAT_EQ(texcoords[0], 64.0f / 32.0f);
    }
}

TEST_F(BackgroundTest, OneCycleFastPathDrawsAReplacedImageAtOnce) {
    enhancements.framebufferFastPath = true;
    replacements.answer = true;
    run(s2dex, smallImage());
    // The whole image from S 0, T 0 to the image's width and height.
    expectLoads({{TileLoad::Tile, 0, 64, 32, 0, BackgroundImage}});
    EXPECT_EQ(rects(), std::vector<FixedRect>{FixedRect(0, 0, 60, 28)});
    ASSERT_EQ(spriteScopes().size(), 1u);
    EXPECT_EQ(spriteScopes()[0].address, replacements.lastHash);
}

// A frame so wide that a load fits no line: tileLine (X + 127) / 128 + 1 with X = 65535 x 8 at most
// gives 4097 for 16 bits, more than 512 lines of TMEM.
TEST_F(BackgroundTest, OneCycleWithNoLinesPerLoadDrawsNothingAndLeavesNoScope) {
    enhancements.framebufferFastPath = true;
    Background bg = smallImage();
    bg.imageW = 0xFFFC;
    bg.frameW = 0xFFFC;
    bg.frameH = 32;
    bg.image = 0x000000;
    run(s2dex, bg);
    EXPECT_TRUE(loads().empty());
    EXPECT_TRUE(rects().empty());
    EXPECT_EQ(state.spriteCommand.address, 0u);
}

} // namespace
} // namespace re64_test
