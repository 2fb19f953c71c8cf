// RDP rectangles and triangles: what they append to the workload, the pending draw call they fill,
// the drawn areas of the framebuffer pair, and the rectangle trace line.

#include "rdp_fixture.hpp"

#include "re64/common/emulation_switches.hpp"

#include "test_support/child_process.hpp"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace rdp_draw_test {

using namespace RE64;
using re64_test::flushCount;
using re64_test::frameLog;
using re64_test::RDPTest;

constexpr uint32_t CycleOne = 0u << 20;
constexpr uint32_t CycleCopy = 2u << 20;
constexpr uint32_t CycleFill = 3u << 20;
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

class RDPDrawTest : public RDPTest {
protected:
    RDPDrawTest() { rdp.setColorImage(0, 2, 320, 0x100000); }

    DrawData& data() { return frameLog().workload.drawData; }
    FramebufferPair& pair() {
        Workload& workload = frameLog().workload;
        return workload.fbPairs[uint32_t(workload.currentFramebufferPairIndex())];
    }
    const Projection& lastProjection() { return pair().projections[pair().projectionCount - 1]; }
    // The six texture coordinates of the last rectangle, as (s, t) pairs.
    std::vector<float> lastTexcoords() { return std::vector<float>(data().rdpTexcoords.end() - 12, data().rdpTexcoords.end()); }

    // One triangle with these x coordinates (y 1, 2, 3).
    void triangle(float x0, float x1, float x2) {
        const float positions[12] = {x0, 1, 0, 1, x1, 2, 0, 1, x2, 3, 0, 1};
        const float texcoords[6] = {};
        const float colors[12] = {};
        rdp.drawTris(1, positions, texcoords, colors, 2, 0);
    }
};

TEST_F(RDPDrawTest, FillRectanglesCoverTheirLastPixelInFillMode) {
    struct Row {
        const char* name;
        uint32_t cycle;
        FixedRect drawn;
    };
    const Row rows[] = {
        {"fill", CycleFill, FixedRect(0, 0, 7, 7)},
        {"copy", CycleCopy, FixedRect(0, 0, 7, 7)},
        {"one cycle", CycleOne, FixedRect(0, 0, 4, 4)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        rdp.setOtherMode(row.cycle, 0);
        rdp.fillRect(0, 0, 4, 4);
        EXPECT_EQ(state.drawCall.rect, row.drawn);
        EXPECT_EQ(lastProjection().type, Projection::Type::Rectangle);
    }
    // Every rectangle is a call of its own: the two before the last were closed.
    EXPECT_EQ(flushCount(), 2);
    EXPECT_EQ(state.drawCall.triangleCount, 2u);
    // Reversed fill rectangles are dropped.
    const size_t positions = data().rdpPositions.size();
    rdp.fillRect(8, 0, 4, 4);
    rdp.fillRect(0, 8, 4, 4);
    EXPECT_EQ(data().rdpPositions.size(), positions);
}

TEST_F(RDPDrawTest, ARectangleCallCarriesItsRectangleAndUnitQuad) {
    ExtendedAlignment centred;
    centred.leftOrigin = 0x200;
    centred.rightOrigin = 0x200;
    rdp.setRectAspect(3);
    rdp.drawTexRect(40, 8, 120, 48, 1, 64, 32, 1024, 512, false, centred);
    const DrawCall& call = state.drawCall;
    // Half of 320 pixels is 640 quarter pixels.
    EXPECT_EQ(call.rect, FixedRect(680, 8, 760, 48));
    EXPECT_EQ(call.rectOrigins[0], 0x200);
    EXPECT_EQ(call.rectOrigins[1], 0x200);
    EXPECT_EQ(call.rectDsdx, 1024);
    EXPECT_EQ(call.rectDtdy, 512);
    EXPECT_EQ(call.rectAspect, 3);
    EXPECT_EQ(call.minWorldIndex, 0);
    EXPECT_EQ(call.maxWorldIndex, 0);
    EXPECT_EQ(call.textureTile, 1);
    EXPECT_EQ(call.textureLevels, 1);
    EXPECT_EQ(data().rdpPositions, (std::vector<float>{-1, 1, 0, 1, 1, 1, 0, 1, -1, -1, 0, 1, 1, -1, 0, 1, 1, 1, 0, 1,
                                                       -1, -1, 0, 1}));
    EXPECT_EQ(data().rdpColors, std::vector<float>(24, 0.0f));
    // 20 x 10 pixels from (2, 1): s by 1.0 and t by 0.5 a pixel.
    EXPECT_EQ(lastTexcoords(), (std::vector<float>{2, 1, 22, 1, 2, 6, 22, 6, 22, 1, 2, 6}));
    EXPECT_EQ(pair().drawColorRect, FixedRect(680, 8, 760, 48));
    EXPECT_EQ(pair().scissorRect, FixedRect(0, 0, 8192, 8192));
    EXPECT_TRUE(pair().drawDepthRect.isNull());
}

TEST_F(RDPDrawTest, CopyModeQuartersTheStep) {
    rdp.setOtherMode(CycleCopy, 0);
    rdp.drawTexRect(0, 0, 16, 16, 0, 0, 0, 4096, 1024, false);
    EXPECT_EQ(state.drawCall.rectDsdx, 1024);
    EXPECT_EQ(state.drawCall.rect, FixedRect(0, 0, 19, 19));
}

TEST_F(RDPDrawTest, LowerRightEdgesNearTheScissorAreWidened) {
    struct Row {
        const char* name;
        int32_t lrx;
        int32_t lry;
        bool fix;
        FixedRect drawn;
    };
    const Row rows[] = {
        {"3 short in x", 1277, 400, true, FixedRect(0, 0, 1280, 400)},
        {"5 short in x", 1275, 400, true, FixedRect(0, 0, 1275, 400)},
        {"3 short in y", 400, 957, true, FixedRect(0, 0, 400, 960)},
        {"4 past in x", 1284, 400, true, FixedRect(0, 0, 1280, 400)},
        {"5 past in x", 1285, 400, true, FixedRect(0, 0, 1285, 400)},
        {"3 short, switched off", 1277, 400, false, FixedRect(0, 0, 1277, 400)},
    };
    EnhancementConfiguration config;
    state.external.enhancementConfig = &config;
    rdp.setScissor(0, 0, 0, 1280, 960);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        config.fixRectLR = row.fix;
        rdp.fillRect(0, 0, row.lrx, row.lry);
        EXPECT_EQ(state.drawCall.rect, row.drawn);
    }
}

TEST_F(RDPDrawTest, HalfPixelTopShiftsT) {
    rdp.drawTexRect(0, 2, 16, 18, 0, 0, 0, 1024, 1024, false);
    // (1024 >> 5) / 32 = 1.0 on every t; four pixels high.
    EXPECT_EQ(lastTexcoords(), (std::vector<float>{0, 1, 4, 1, 0, 5, 4, 5, 4, 1, 0, 5}));
}

TEST_F(RDPDrawTest, FlippedRectanglesRunSDown) {
    // 8 pixels wide, 4 high, from s 2.0 and t 1.0.
    rdp.drawTexRect(0, 0, 32, 16, 0, 64, 32, 1024, 1024, true);
    const float s0 = 2, t0 = 1, s1 = 2 + 4, t1 = 1 + 8;
    EXPECT_EQ(lastTexcoords(), (std::vector<float>{s0, t0, s0, t1, s1, t0, s1, t1, s0, t1, s1, t0}));
}

TEST_F(RDPDrawTest, RectanglesEmptyAfterAlignmentDrawNothing) {
    ExtendedAlignment narrowing;
    narrowing.rightOffset = -40;
    rdp.drawTexRect(0, 0, 32, 16, 0, 0, 0, 1024, 1024, false, narrowing);
    EXPECT_TRUE(data().rdpPositions.empty());
    EXPECT_EQ(state.drawCall.triangleCount, 0u);
    EXPECT_EQ(frameLog().workload.fbPairCount, 0u) << "no pair is opened for nothing";
}

TEST_F(RDPDrawTest, BatchedRectanglesShareOneCall) {
    rdp.setRectBatch(true);
    rdp.setPrimColor(0, 0, 0xFF0000FF);
    rdp.fillRect(0, 0, 16, 8);
    rdp.setPrimColor(0, 0, 0x0000FFFF);
    rdp.fillRect(16, 0, 32, 8);
    const DrawCall& call = state.drawCall;
    EXPECT_EQ(call.triangleCount, 4u);
    EXPECT_EQ(flushCount(), 0);
    EXPECT_EQ(call.colorCombiner.H, 0x00000000u);
    EXPECT_EQ(call.colorCombiner.L, 0x00020904u);
    EXPECT_EQ(call.tileCount, 0u);
    EXPECT_EQ(lastProjection().type, Projection::Type::Triangle);
    // Positions in pixels, colours per vertex.
    const std::vector<float> second(data().rdpPositions.begin() + 24, data().rdpPositions.end());
    EXPECT_EQ(second, (std::vector<float>{4, 0, 0, 1, 8, 0, 0, 1, 4, 2, 0, 1, 8, 2, 0, 1, 8, 0, 0, 1, 4, 2, 0, 1}));
    EXPECT_EQ(data().rdpTexcoords, std::vector<float>(24, 0.0f));
    ASSERT_EQ(data().rdpColors.size(), 48u);
    EXPECT_EQ(std::vector<float>(data().rdpColors.begin(), data().rdpColors.begin() + 4), (std::vector<float>{1, 0, 0, 1}));
    EXPECT_EQ(std::vector<float>(data().rdpColors.end() - 4, data().rdpColors.end()), (std::vector<float>{0, 0, 1, 1}));

    // Ending the batch closes the call and marks the colour and combiner for the next one.
    clearLog();
    rdp.setRectBatch(false);
    EXPECT_EQ(flushCount(), 1);
    EXPECT_EQ(state.drawStatus.changed, re64_test::statusBits({DrawAttribute::PrimColor, DrawAttribute::Combine}));
}

TEST_F(RDPDrawTest, SuppressedDrawsAppendNothingButSelectTheTile) {
    rdp.setDrawSuppressed(true);
    clearLog();
    rdp.drawTexRect(0, 0, 32, 16, 5, 0, 0, 1024, 1024, false);
    rdp.fillRect(0, 0, 32, 16);
    triangle(1, 2, 3);
    EXPECT_TRUE(data().rdpPositions.empty());
    EXPECT_TRUE(data().rdpTexcoords.empty());
    EXPECT_EQ(state.drawCall.triangleCount, 0u);
    EXPECT_EQ(frameLog().workload.fbPairCount, 0u);
    EXPECT_EQ(state.drawCall.textureOn, 1);
    EXPECT_EQ(state.drawCall.textureTile, 5);
    EXPECT_EQ(state.drawCall.textureLevels, 1);
    EXPECT_EQ(state.drawStatus.changed, re64_test::statusBits({DrawAttribute::Texture}));
}

TEST_F(RDPDrawTest, TriangleBoundsTable) {
    struct Row {
        const char* name;
        float x0, x1, x2;
        int32_t ulx; // of the pair's drawn colour area
        int32_t lrx;
    };
    const int32_t lowest = std::numeric_limits<int32_t>::min();
    const Row rows[] = {
        {"plain", 1.5f, 10.25f, 20.0f, 6, 80},
        {"a NaN x", NaN, 10.5f, 20.0f, lowest, 80},
        // Out of range reads as -2^31 on both sides: it widens the left edge only.
        {"far right", 1.5f, 1e10f, 2.0f, lowest, 8},
        {"negative", -1.75f, 0.5f, 1.0f, -7, 4},
    };
    // A scissor reaching to the far left lets the bounds through as they are.
    rdp.setScissor(0, lowest, 0, 8192, 8192);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        re64_test::resetFrameLog();
        state.resetDrawCall();
        rdp.setColorImage(0, 2, 320, 0x100000 + 0x10000 * uint32_t(&row - rows));
        triangle(row.x0, row.x1, row.x2);
        EXPECT_EQ(pair().drawColorRect.ulx, row.ulx);
        EXPECT_EQ(pair().drawColorRect.lrx, row.lrx);
        EXPECT_EQ(pair().drawColorRect.uly, 4);
        EXPECT_EQ(pair().drawColorRect.lry, 12);
    }
}

TEST_F(RDPDrawTest, TrianglesGoToOneTriangleProjection) {
    triangle(1, 2, 3);
    triangle(4, 5, 6);
    EXPECT_EQ(state.drawCall.triangleCount, 2u);
    EXPECT_EQ(flushCount(), 0);
    ASSERT_EQ(pair().projectionCount, 1u);
    EXPECT_EQ(lastProjection().type, Projection::Type::Triangle);
    EXPECT_EQ(lastProjection().transformIndex, 0u);
    EXPECT_EQ(data().rdpPositions.size(), 24u);
    EXPECT_EQ(data().rdpTexcoords.size(), 12u);
    EXPECT_EQ(data().rdpColors.size(), 24u);
    EXPECT_EQ(state.drawCall.textureTile, 2);
    EXPECT_EQ(state.drawCall.textureLevels, 1);
    // Only with depth update on is the depth area drawn.
    EXPECT_TRUE(pair().drawDepthRect.isNull());
    rdp.setOtherMode(0, 0x20);
    triangle(1, 2, 3);
    EXPECT_EQ(pair().drawDepthRect, FixedRect(4, 4, 12, 12));
    // A rectangle call starts a projection of its own; a triangle after it another one.
    rdp.fillRect(0, 0, 16, 16);
    triangle(1, 2, 3);
    EXPECT_EQ(pair().projectionCount, 3u);
    EXPECT_EQ(lastProjection().type, Projection::Type::Triangle);
}

TEST_F(RDPDrawTest, TexcoordBoundsOfTheCallsTiles) {
    // Two tiles of the pending call; the bounds start empty.
    std::vector<DrawCallTile>& tiles = data().callTiles;
    tiles.resize(5);
    state.drawCall.tileIndex = 2;
    state.drawCall.tileCount = 2;
    struct Row {
        float s, t;
        int32_t min[2], max[2];
    };
    const Row rows[] = {
        {1.5f, -2.5f, {1, -2}, {2, -2}},
        {-0.25f, 3.0f, {0, -2}, {2, 3}},
        {NaN, 1.0f, {std::numeric_limits<int32_t>::min(), -2}, {2, 3}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.s);
        rdp.updateCallTexcoords(row.s, row.t);
        for (size_t i : {size_t(2), size_t(3)}) {
            EXPECT_EQ(tiles[i].minTexcoord[0], row.min[0]);
            EXPECT_EQ(tiles[i].minTexcoord[1], row.min[1]);
            EXPECT_EQ(tiles[i].maxTexcoord[0], row.max[0]);
            EXPECT_EQ(tiles[i].maxTexcoord[1], row.max[1]);
        }
        EXPECT_EQ(tiles[4].minTexcoord[0], 0x7FFFFFFF) << "not a tile of the call";
    }
}

TEST_F(RDPDrawTest, ScissoredRectanglesBoundTheirVisibleTexels) {
    // 16 x 16 pixels from texel (0, 0), one texel a pixel; the scissor shows columns 4..15, rows 0..7.
    rdp.setScissor(0, 16, 0, 8192, 32);
    rdp.drawTexRect(0, 0, 64, 64, 0, 0, 0, 1024, 1024, false);
    std::vector<DrawCallTile>& tiles = data().callTiles;
    tiles.assign(1, DrawCallTile{});
    state.drawCall.tileIndex = 0;
    state.drawCall.tileCount = 1;
    rdp.drawTexRect(0, 0, 64, 64, 0, 0, 0, 1024, 1024, false);
    EXPECT_EQ(tiles[0].minTexcoord[0], 4);
    EXPECT_EQ(tiles[0].minTexcoord[1], 0);
    EXPECT_EQ(tiles[0].maxTexcoord[0], 16);
    EXPECT_EQ(tiles[0].maxTexcoord[1], 8);

    // Fully inside: the whole rectangle's corners.
    tiles.assign(1, DrawCallTile{});
    rdp.drawTexRect(16, 0, 32, 16, 0, 0, 0, 1024, 1024, false);
    EXPECT_EQ(tiles[0].minTexcoord[0], 0);
    EXPECT_EQ(tiles[0].maxTexcoord[0], 4);
    EXPECT_EQ(tiles[0].maxTexcoord[1], 4);
}

// The trace switch is read once per process, so the lines are checked in a fresh run of this test.
TEST(RDPRectTrace, LinesAndTheirLimit) {
    if (std::getenv("DWG_HUD_RECT_TRACE") == nullptr) {
        const dwg::test::ChildResult result = dwg::test::run_in_child([] {
            setenv("DWG_HUD_RECT_TRACE", "1", 1);
            execl("/proc/self/exe", "re64_hle_tests", "--gtest_filter=RDPRectTrace.LinesAndTheirLimit", nullptr);
            std::_Exit(126);
        });
        ASSERT_TRUE(result.exited);
        ASSERT_EQ(result.status, 0) << result.out << result.err;
        EXPECT_NE(result.out.find("[  PASSED  ] 1 test"), std::string::npos) << result.out;
        std::istringstream lines(result.err);
        std::string line;
        std::vector<std::string> traced;
        while (std::getline(lines, line)) {
            if (line.rfind("DWG_HUD_RECT ", 0) == 0) {
                traced.push_back(line);
            }
        }
        ASSERT_EQ(traced.size(), 1024u) << "the 1025th rectangle prints nothing";
        EXPECT_EQ(traced[0], "DWG_HUD_RECT sample=0 raw=[40,40,120,80] draw=[688,44,756,80] scissor=[4,0,1280,960] "
                             "origin=[512,512] offset=[8,4,-4,0]");
        EXPECT_EQ(traced[1023].substr(0, 30), "DWG_HUD_RECT sample=1023 raw=[");
        return;
    }
    re64_test::FreshRDP fresh;
    RDP& rdp = fresh.rdp;
    rdp.setColorImage(0, 2, 320, 0x100000);
    ExtendedAlignment a;
    a.leftOrigin = 0x200;
    a.rightOrigin = 0x200;
    a.leftOffset = 8;
    a.topOffset = 4;
    a.rightOffset = -4;
    rdp.setScissor(0, 4, 0, 1280, 960);
    // Not traced: below row 479 quarter pixels, above the top, or with a scissor from x 0.
    rdp.fillRect(40, 480, 120, 600, a);
    rdp.fillRect(40, -40, 120, -4, a);
    for (int i = 0; i < 1025; ++i) {
        rdp.fillRect(40, 40, 120, 80, a);
    }
    rdp.setScissor(0, 0, 0, 1280, 960);
    rdp.fillRect(40, 40, 120, 80, a);
}

} // namespace rdp_draw_test
