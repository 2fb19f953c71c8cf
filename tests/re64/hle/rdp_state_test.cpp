// The RDP state's construction, reset, addresses, scissor and stacks.

#include "rdp_fixture.hpp"

#include "re64/hle/interpreter.hpp"

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace {

using namespace RE64;
using re64_test::markedAttributes;
using re64_test::RDPTest;
using A = DrawAttribute;

TEST(RDPConstruction, ZeroedBoundAndCommandLengthsFilled) {
    State state(re64_test::sharedImage().data(), nullptr, nullptr);
    RDP rdp(&state);
    EXPECT_EQ(rdp.state, &state);
    for (uint8_t byte : rdp.tmem) {
        ASSERT_EQ(byte, 0);
    }
    for (const FixedRect& rect : rdp.scissorStack) {
        EXPECT_TRUE(rect.isNull());
    }
    EXPECT_EQ(rdp.rectAlign, ExtendedAlignment());
    EXPECT_EQ(rdp.scissorAlign, ExtendedAlignment());
    EXPECT_FALSE(rdp.crashed);
    EXPECT_EQ(rdp.crashReason, RDP::CrashReason::None);
    EXPECT_FALSE(rdp.colorImageChanged);
    EXPECT_FALSE(rdp.depthImageChanged);

    // Triangles: 4 words, +2 with depth, +8 with texture, +8 with shading; texture rectangles 2.
    const std::pair<int, int> lengths[] = {{0x08, 4},  {0x09, 6},  {0x0A, 12}, {0x0B, 14}, {0x0C, 12},
                                           {0x0D, 14}, {0x0E, 20}, {0x0F, 22}, {0x24, 2},  {0x25, 2}};
    for (int opcode = 0; opcode < 256; ++opcode) {
        int expected = 1;
        for (const auto& [special, words] : lengths) {
            expected = special == opcode ? words : expected;
        }
        EXPECT_EQ(rdp.commandWordCounts[opcode], expected) << std::hex << opcode;
    }
}

TEST(RDPConstruction, ExtendedAlignmentDefaults) {
    const ExtendedAlignment a;
    EXPECT_EQ(a.leftOrigin, 0x800);
    EXPECT_EQ(a.rightOrigin, 0x800);
    EXPECT_EQ(a.leftOffset, 0);
    EXPECT_EQ(a.topOffset, 0);
    EXPECT_EQ(a.rightOffset, 0);
    EXPECT_EQ(a.bottomOffset, 0);
    EXPECT_EQ(a.leftBound, std::numeric_limits<int32_t>::min());
    EXPECT_EQ(a.topBound, std::numeric_limits<int32_t>::min());
    EXPECT_EQ(a.rightBound, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(a.bottomBound, std::numeric_limits<int32_t>::max());
}

// Changes everything reset touches and everything it keeps.
void dirty(RDP& rdp) {
    rdp.tmem[17] = 0x5A;
    rdp.setTextureImage(0, 2, 32, 0x1234);
    rdp.setTile(2, 0, 2, 8, 0, 0, 0, 0, 0, 0, 0, 0);
    rdp.setTileReplacementHash(2, 99);
    rdp.setColorImage(0, 2, 320, 0x100000);
    rdp.setDepthImage(0x200000);
    rdp.crash(static_cast<RDP::CrashReason>(3));
    rdp.pushCombine();
    rdp.pushEnvColor();
    rdp.pushPrimColor();
    rdp.pushBlendColor();
    rdp.pushFogColor();
    rdp.pushFillColor();
    rdp.pushScissor();
    rdp.primDepthStackSize = 2;
    rdp.envColorStack[0] = float4(1.0f);
    rdp.primColorStack[0] = float4(1.0f);
    rdp.primLODStack[0] = float4(1.0f);
    rdp.primDepthStack[0] = float4(1.0f);
    rdp.blendColorStack[0] = float4(1.0f);
    rdp.fogColorStack[0] = float4(1.0f);
    rdp.fillColorStack[0] = 5;
    rdp.combineStack[0] = {1, 2};
    rdp.setOtherMode(3, 4);
    rdp.setConvert(1, 2, 3, 4, 5, 6);
    rdp.setKeyR(9, 9, 9);
    rdp.scissorStack[0] = FixedRect(1, 2, 3, 4);
    rdp.scissorModeStack[0] = 2;
    rdp.scissorLeftOrigins[0] = 0x400;
    rdp.scissorRightOrigins[0] = 0x200;
    rdp.setRectBatch(true);
    rdp.setDrawSuppressed(true);
    rdp.setModernLightingScene(true);
    rdp.pendingCommandSize = 16;
    rdp.pendingCommandMissing = 8;
    rdp.uiAlphaScope(true);
    rdp.forceUpscale2D(true);
    rdp.setDrawScale(64, 0, 0);
    rdp.setRectAlign(ExtendedAlignment{0x200});
    rdp.setScissorAlign(ExtendedAlignment{0x400});
    rdp.setRectAspect(3);
}

TEST_F(RDPTest, ResetRestoresTheTaskDefaultsAndKeepsMemoryImagesAndCrash) {
    dirty(rdp);
    rdp.reset();

    const int32_t sizes[] = {rdp.combineStackSize,   rdp.envColorStackSize,  rdp.primColorStackSize,
                             rdp.primDepthStackSize, rdp.blendColorStackSize, rdp.fogColorStackSize,
                             rdp.fillColorStackSize, rdp.scissorStackSize};
    for (int32_t size : sizes) {
        EXPECT_EQ(size, 1);
    }
    EXPECT_EQ(rdp.envColor(), float4());
    EXPECT_EQ(rdp.primColor(), float4());
    EXPECT_EQ(rdp.primLOD(), float4());
    EXPECT_EQ(rdp.primDepth(), float4());
    EXPECT_EQ(rdp.blendColor(), float4());
    EXPECT_EQ(rdp.fogColor(), float4());
    EXPECT_EQ(rdp.fillColor(), 0u);
    EXPECT_EQ(rdp.combine().L, 0u);
    EXPECT_EQ(rdp.combine().H, 0u);
    EXPECT_EQ(rdp.otherMode.H, 0u);
    EXPECT_EQ(rdp.otherMode.L, 0u);
    EXPECT_EQ(rdp.convertK, (std::array<int32_t, 6>{}));
    EXPECT_EQ(rdp.keyCenter, float3());
    EXPECT_EQ(rdp.keyScale, float3());
    EXPECT_EQ(rdp.scissor(), FixedRect(0, 0, 8192, 8192));
    EXPECT_EQ(rdp.scissorMode(), 0);
    EXPECT_EQ(rdp.scissorLeftOrigins[0], 0x800);
    EXPECT_EQ(rdp.scissorRightOrigins[0], 0x800);
    EXPECT_FALSE(rdp.rectBatch);
    EXPECT_FALSE(rdp.drawSuppressed);
    EXPECT_FALSE(rdp.modernLightingScene);
    EXPECT_EQ(rdp.pendingCommandSize, 0u);
    EXPECT_EQ(rdp.pendingCommandMissing, 0u);
    EXPECT_EQ(rdp.uiAlphaScopeDepth, 0u);
    EXPECT_EQ(rdp.extendedFlags, 0x03001000u);
    EXPECT_EQ(rdp.rectAlign, ExtendedAlignment());
    EXPECT_EQ(rdp.scissorAlign, ExtendedAlignment());
    EXPECT_EQ(rdp.rectAspect, 0);

    // Kept.
    EXPECT_EQ(rdp.tmem[17], 0x5A);
    EXPECT_EQ(rdp.texture, (LoadTexture{0x1234, 0, 2, 32}));
    EXPECT_EQ(rdp.tiles[2].line, 8);
    EXPECT_EQ(rdp.tileReplacementHashes[2], 99u);
    EXPECT_EQ(rdp.colorImage.address, 0x100000u);
    EXPECT_EQ(rdp.colorImage.width, 320);
    EXPECT_TRUE(rdp.colorImageChanged);
    EXPECT_EQ(rdp.depthImageAddress, 0x200000u);
    EXPECT_TRUE(rdp.depthImageChanged);
    EXPECT_TRUE(rdp.crashed);
    EXPECT_EQ(rdp.crashReason, static_cast<RDP::CrashReason>(3));
}

TEST_F(RDPTest, ClearExtendedTouchesOnlyTheExtendedState) {
    dirty(rdp);
    rdp.clearExtended();
    EXPECT_EQ(rdp.scissorLeftOrigins[0], 0x800);
    EXPECT_EQ(rdp.scissorRightOrigins[0], 0x800);
    EXPECT_EQ(rdp.uiAlphaScopeDepth, 0u);
    EXPECT_EQ(rdp.extendedFlags, 0x03001000u);
    EXPECT_EQ(rdp.rectAlign, ExtendedAlignment());
    EXPECT_EQ(rdp.scissorAlign, ExtendedAlignment());
    EXPECT_EQ(rdp.rectAspect, 0);
    // Not extended state.
    EXPECT_EQ(rdp.scissorStackSize, 2);
    EXPECT_EQ(rdp.scissorStack[0], FixedRect(1, 2, 3, 4));
    EXPECT_EQ(rdp.scissorModeStack[0], 2);
    EXPECT_EQ(rdp.scissorLeftOrigins[1], 0x800); // the level pushed from the reset level
    EXPECT_TRUE(rdp.rectBatch);
    EXPECT_TRUE(rdp.drawSuppressed);
    EXPECT_EQ(rdp.otherMode.L, 4u);
    EXPECT_EQ(rdp.envColorStackSize, 2);
}

TEST_F(RDPTest, MaskAddress) {
    struct Row {
        uint32_t address;
        bool extended;
        uint32_t masked;
    };
    const Row rows[] = {
        {0x81000010, true, 0x01000010}, {0x81000010, false, 0x10},     {0x01000010, true, 0x10},
        {0x01000010, false, 0x10},      {0x80000000, true, 0},         {0xA0123456, false, 0x123456},
        {0xFFFFFFFF, true, 0x7FFFFFFF}, {0x00FFFFFF, true, 0xFFFFFF}, {0x7FFFFFFF, true, 0xFFFFFF},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << row.address << " extended " << row.extended);
        state.extendedRDRAM = row.extended;
        EXPECT_EQ(rdp.maskAddress(row.address), row.masked);
        // Every image setter applies the same rule.
        rdp.setTextureImage(0, 0, 1, row.address);
        EXPECT_EQ(rdp.texture.address, row.masked);
        rdp.setColorImage(0, 2, 1, row.address);
        EXPECT_EQ(rdp.colorImage.address, row.masked);
        rdp.setDepthImage(row.address);
        EXPECT_EQ(rdp.depthImageAddress, row.masked);
    }
}

TEST_F(RDPTest, ImagesFlagOnlyRealChanges) {
    rdp.setColorImage(0, 2, 320, 0x100000);
    rdp.setDepthImage(0x200000);
    EXPECT_TRUE(rdp.colorImageChanged);
    EXPECT_TRUE(rdp.depthImageChanged);

    struct Row {
        const char* name;
        uint8_t fmt, siz;
        uint16_t width;
        uint32_t address;
        bool changed;
    };
    const Row rows[] = {
        {"same", 0, 2, 320, 0x100000, false},
        {"above bit 23 only", 0, 2, 320, 0x3F100000, false},
        {"format", 2, 2, 320, 0x100000, true},
        {"size", 0, 3, 320, 0x100000, true},
        {"width", 0, 2, 321, 0x100000, true},
        {"address", 0, 2, 320, 0x100008, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        rdp.colorImageChanged = false;
        rdp.colorImage = RDP::ColorImage{0x100000, 0, 2, 320};
        rdp.setColorImage(row.fmt, row.siz, row.width, row.address);
        EXPECT_EQ(rdp.colorImageChanged, row.changed);
        EXPECT_EQ(rdp.colorImage.fmt, row.fmt);
        EXPECT_EQ(rdp.colorImage.siz, row.siz);
        EXPECT_EQ(rdp.colorImage.width, row.width);
        EXPECT_EQ(rdp.colorImage.address, row.address & 0xFFFFFF);
    }

    rdp.depthImageChanged = false;
    rdp.setDepthImage(0x80200000);
    EXPECT_FALSE(rdp.depthImageChanged);
    rdp.setDepthImage(0x200002);
    EXPECT_TRUE(rdp.depthImageChanged);
    EXPECT_EQ(rdp.depthImageAddress, 0x200002u);
    EXPECT_TRUE(markedAttributes(state).empty());
}

TEST_F(RDPTest, MovedFromOrigin) {
    rdp.setColorImage(0, 2, 320, 0);
    struct Row {
        int32_t x;
        uint16_t origin;
        int32_t moved;
    };
    const Row rows[] = {
        {0, 0x400, 1280},  {10, 0x200, 650}, {-40, 0, -40},     {5, 0x800, 5},
        {5, 0xFFFF, 5},    {0, 0x7FF, 2558}, {0, 1, 1},         {std::numeric_limits<int32_t>::max(), 0x400,
                                                                 std::numeric_limits<int32_t>::max()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.x << " origin " << std::hex << row.origin);
        EXPECT_EQ(rdp.movedFromOrigin(row.x, row.origin), row.moved);
    }
}

TEST_F(RDPTest, ScissorPlacedByItsAlignment) {
    rdp.setColorImage(0, 2, 320, 0);
    const int32_t Min = std::numeric_limits<int32_t>::min();
    const int32_t Max = std::numeric_limits<int32_t>::max();
    struct Row {
        const char* name;
        ExtendedAlignment align;
        int32_t ulx, uly, lrx, lry;
        FixedRect stored;
    };
    const Row rows[] = {
        {"no alignment, unaligned edges", {}, 13, 7, 1283, 966, {13, 7, 1283, 966}},
        {"left origin at the right edge", {0x400}, 0, 0, 1280, 960, {1280, 0, 1280, 960}},
        {"both origins centred", {0x200, 0x200}, -640, 0, 640, 960, {0, 0, 1280, 960}},
        {"offsets", {0x800, 0x800, 4, 8, -4, -8}, 0, 0, 1280, 960, {4, 8, 1276, 952}},
        {"offset then origin", {0x400, 0x800, -1280}, 0, 0, 1280, 960, {0, 0, 1280, 960}},
        {"bounds clamp", {0x800, 0x800, 0, 0, 0, 0, 0, 0, 1280, 960}, -100, -4, 5000, 6000, {0, 0, 1280, 960}},
        {"raised before lowered", {0x800, 0x800, 0, 0, 0, 0, 100, 100, 50, 50}, 0, 0, 200, 200, {50, 50, 50, 50}},
        {"edges past the 32-bit range", {0x800, 0x800, -10, -10, 10, 10}, Min, Min, Max, Max, {Min, Min, Max, Max}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        rdp.setScissor(3, row.ulx, row.uly, row.lrx, row.lry, row.align);
        EXPECT_EQ(rdp.scissor(), row.stored);
        EXPECT_EQ(rdp.scissorMode(), 3);
        EXPECT_EQ(rdp.scissorLeftOrigins[0], row.align.leftOrigin);
        EXPECT_EQ(rdp.scissorRightOrigins[0], row.align.rightOrigin);
    }

    // Without an explicit alignment the scissor alignment applies.
    rdp.setScissorAlign(ExtendedAlignment{0x400, 0x400, 0, 0, 0, 0, Min, Min, 1000, Max});
    rdp.setScissor(1, -1280, 0, 0, 960);
    EXPECT_EQ(rdp.scissor(), FixedRect(0, 0, 1000, 960));
    EXPECT_EQ(rdp.scissorLeftOrigins[0], 0x400);
    EXPECT_EQ(rdp.scissorMode(), 1);
}

TEST_F(RDPTest, ScissorLevelsWriteTheTopAndPopsRestoreTheLevelBelow) {
    rdp.setColorImage(0, 2, 320, 0);
    rdp.setScissor(1, 0, 0, 1280, 960);
    rdp.pushScissor();
    rdp.setScissor(2, 40, 40, 400, 400, ExtendedAlignment{0x200, 0x400});
    const FixedRect second = rdp.scissor();
    rdp.pushScissor();
    EXPECT_EQ(rdp.scissorStackSize, 3);
    EXPECT_EQ(rdp.scissor(), second);
    EXPECT_EQ(rdp.scissorLeftOrigins[2], 0x200);

    rdp.setScissor(0, 8, 8, 16, 16);
    EXPECT_EQ(rdp.scissorStack[2], FixedRect(8, 8, 16, 16));
    EXPECT_EQ(rdp.scissorStack[1], second);
    EXPECT_EQ(rdp.scissorStack[0], FixedRect(0, 0, 1280, 960));

    clearLog();
    rdp.popScissor();
    EXPECT_EQ(rdp.scissorStackSize, 2);
    EXPECT_EQ(rdp.scissor(), second);
    EXPECT_EQ(rdp.scissorMode(), 2);
    EXPECT_EQ(rdp.scissorLeftOrigins[rdp.scissorStackSize - 1], 0x200);
    EXPECT_EQ(rdp.scissorRightOrigins[rdp.scissorStackSize - 1], 0x400);
    EXPECT_EQ(markedAttributes(state), std::vector<uint32_t>{static_cast<uint32_t>(A::Scissor)});
    rdp.popScissor();
    EXPECT_EQ(rdp.scissor(), FixedRect(0, 0, 1280, 960));
    EXPECT_EQ(rdp.scissorMode(), 1);
    EXPECT_EQ(rdp.scissorLeftOrigins[0], 0x800);
}

uint32_t byteOf(float channel) { return static_cast<uint32_t>(std::lround(channel * 255.0f)); }

TEST_F(RDPTest, StacksHoldSixteenLevelsAndNeverFewerThanOne) {
    struct Row {
        const char* name;
        void (RDP::*push)();
        void (RDP::*pop)();
        int32_t RDP::*size;
        std::function<void(RDP&, uint32_t)> set;
        std::function<uint32_t(const RDP&)> get;
    };
    const Row rows[] = {
        {"combine", &RDP::pushCombine, &RDP::popCombine, &RDP::combineStackSize,
         [](RDP& r, uint32_t v) { r.setCombine(uint64_t(v) << 32 | v); },
         [](const RDP& r) { return r.combine().L == r.combine().H ? r.combine().L : 0xFFFFFFFFu; }},
        {"environment", &RDP::pushEnvColor, &RDP::popEnvColor, &RDP::envColorStackSize,
         [](RDP& r, uint32_t v) { r.setEnvColor(v); }, [](const RDP& r) { return byteOf(r.envColor().w); }},
        {"primitive with its level of detail", &RDP::pushPrimColor, &RDP::popPrimColor, &RDP::primColorStackSize,
         [](RDP& r, uint32_t v) { r.setPrimColor(uint8_t(v), 0, v); },
         [](const RDP& r) {
             const uint32_t lod = static_cast<uint32_t>(std::lround(r.primLOD().x * 256.0f));
             return lod == byteOf(r.primColor().w) ? lod : 0xFFFFFFFFu;
         }},
        {"blend", &RDP::pushBlendColor, &RDP::popBlendColor, &RDP::blendColorStackSize,
         [](RDP& r, uint32_t v) { r.setBlendColor(v); }, [](const RDP& r) { return byteOf(r.blendColor().w); }},
        {"fog", &RDP::pushFogColor, &RDP::popFogColor, &RDP::fogColorStackSize,
         [](RDP& r, uint32_t v) { r.setFogColor(v); }, [](const RDP& r) { return byteOf(r.fogColor().w); }},
        {"fill", &RDP::pushFillColor, &RDP::popFillColor, &RDP::fillColorStackSize,
         [](RDP& r, uint32_t v) { r.setFillColor(v); }, [](const RDP& r) { return r.fillColor(); }},
        {"scissor with its mode", &RDP::pushScissor, &RDP::popScissor, &RDP::scissorStackSize,
         [](RDP& r, uint32_t v) { r.setScissor(uint8_t(v & 3), int32_t(v), 0, 8000, 8000); },
         [](const RDP& r) {
             const uint32_t ulx = static_cast<uint32_t>(r.scissor().ulx);
             return (ulx & 3) == r.scissorMode() ? ulx : 0xFFFFFFFFu;
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        rdp.reset();
        // Level n is set to n + 1 right after its push; a push copies the level below.
        row.set(rdp, 1);
        for (uint32_t value = 2; value <= 20; ++value) {
            (rdp.*row.push)();
            EXPECT_EQ(row.get(rdp), value - 1);
            row.set(rdp, value);
        }
        // Pushes past 16 levels were dropped, so the last sets all went to level 15.
        EXPECT_EQ(rdp.*row.size, 16);
        EXPECT_EQ(row.get(rdp), 20u);
        for (uint32_t below = 15; below >= 1; --below) {
            (rdp.*row.pop)();
            EXPECT_EQ(row.get(rdp), below);
        }
        EXPECT_EQ(rdp.*row.size, 1);
        clearLog();
        (rdp.*row.pop)();
        EXPECT_EQ(rdp.*row.size, 1);
        EXPECT_EQ(row.get(rdp), 1u);
        EXPECT_TRUE(markedAttributes(state).empty());
    }
}

TEST_F(RDPTest, SetGBIInstallsTheManagersRDPTable) {
    static int rdpSetups = 0;
    static GBISetups setups;
    setups.rdp = [](GBI* gbi, bool microcodeIds) {
        ++rdpSetups;
        EXPECT_FALSE(microcodeIds);
        gbi->map[0x24] = [](DisplayListSink*, DisplayList**) {};
    };
    GBIDatabase database;
    Interpreter interpreter(database, setups);
    state.external.interpreter = &interpreter;
    rdp.setGBI();
    ASSERT_NE(rdp.gbi, nullptr);
    EXPECT_EQ(rdp.gbi, interpreter.gbiManager.getGBIForRDP());
    EXPECT_EQ(rdp.gbi->family, static_cast<uint32_t>(GBIFamily::RDP));
    EXPECT_NE(rdp.gbi->map[0x24], nullptr);
    rdp.setGBI();
    EXPECT_EQ(rdpSetups, 1);
}

TEST_F(RDPTest, CrashRecordsTheReason) {
    rdp.crash(static_cast<RDP::CrashReason>(7));
    EXPECT_TRUE(rdp.crashed);
    EXPECT_EQ(static_cast<int32_t>(rdp.crashReason), 7);
}

} // namespace
