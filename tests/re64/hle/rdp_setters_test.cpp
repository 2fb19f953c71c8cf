// What each RDP setter stores and which draw attribute it marks.

#include "rdp_fixture.hpp"

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace RE64;
using re64_test::flushCount;
using re64_test::markedAttributes;
using re64_test::RDPTest;
using re64_test::statusBits;
using A = DrawAttribute;

struct SetterRow {
    const char* name;
    std::function<void(RDP&)> call;
    std::vector<uint32_t> marks;
    int flushes;
};

std::vector<uint32_t> attrs(std::initializer_list<A> list) {
    std::vector<uint32_t> values;
    for (A a : list) {
        values.push_back(static_cast<uint32_t>(a));
    }
    return values;
}

// After reset: combine words 0, other mode 0, fill colour 0, draw scale 256 / 0x800 / 1, no batching,
// no suppression, no modern lighting, UI alpha depth 0, pending call aspect 0.
const std::vector<SetterRow>& setterRows() {
    static const std::vector<SetterRow> rows = {
        {"setColorImage", [](RDP& r) { r.setColorImage(0, 2, 320, 0x100000); }, {}, 0},
        {"setDepthImage", [](RDP& r) { r.setDepthImage(0x200000); }, {}, 0},
        {"setTextureImage", [](RDP& r) { r.setTextureImage(0, 2, 32, 0x1000); }, attrs({A::Texture}), 0},
        {"setTile", [](RDP& r) { r.setTile(3, 0, 2, 8, 0x100, 0, 0, 0, 5, 5, 0, 0); }, attrs({A::Texture}), 0},
        {"setTileSize", [](RDP& r) { r.setTileSize(3, 0, 0, 124, 124); }, attrs({A::Texture}), 0},
        {"setTileReplacementHash", [](RDP& r) { r.setTileReplacementHash(1, 0xABCDEF); }, attrs({A::Texture}), 0},
        {"clearTileReplacementHash", [](RDP& r) { r.clearTileReplacementHash(1); }, attrs({A::Texture}), 0},
        {"setCombine changed", [](RDP& r) { r.setCombine(0x1122334455667788ull); }, attrs({A::Combine}), 0},
        {"setCombine equal", [](RDP& r) { r.setCombine(0); }, {}, 0},
        {"setCombine high half only", [](RDP& r) { r.setCombine(0x0000000100000000ull); }, attrs({A::Combine}), 0},
        {"setOtherMode changed", [](RDP& r) { r.setOtherMode(0x00100000, 0); }, attrs({A::OtherMode}), 0},
        {"setOtherMode low only", [](RDP& r) { r.setOtherMode(0, 0x30); }, attrs({A::OtherMode}), 0},
        {"setOtherMode equal", [](RDP& r) { r.setOtherMode(0, 0); }, {}, 0},
        {"setEnvColor", [](RDP& r) { r.setEnvColor(0x10203040); }, attrs({A::EnvColor}), 0},
        {"setEnvColor equal", [](RDP& r) { r.setEnvColor(0); }, attrs({A::EnvColor}), 0},
        {"setPrimColor", [](RDP& r) { r.setPrimColor(1, 2, 0x10203040); }, attrs({A::PrimColor}), 0},
        {"setBlendColor", [](RDP& r) { r.setBlendColor(0x10203040); }, attrs({A::BlendColor}), 0},
        {"setFogColor", [](RDP& r) { r.setFogColor(0x10203040); }, attrs({A::FogColor}), 0},
        {"setFillColor", [](RDP& r) { r.setFillColor(0xFFFE0001); }, attrs({A::FillColor}), 0},
        {"setFillColor equal", [](RDP& r) { r.setFillColor(0); }, attrs({A::FillColor}), 0},
        {"setPrimDepth", [](RDP& r) { r.setPrimDepth(100, 2); }, attrs({A::PrimDepth}), 0},
        {"setScissor", [](RDP& r) { r.setScissor(0, 0, 0, 1280, 960); }, attrs({A::Scissor}), 0},
        {"setConvert", [](RDP& r) { r.setConvert(1, 2, 3, 4, 5, 6); }, attrs({A::Convert}), 0},
        {"setKeyR", [](RDP& r) { r.setKeyR(1, 2, 3); }, attrs({A::Key}), 0},
        {"setKeyGB", [](RDP& r) { r.setKeyGB(1, 2, 3, 4, 5, 6); }, attrs({A::Key}), 0},
        {"setRectAlign", [](RDP& r) { r.setRectAlign(ExtendedAlignment{0x200, 0x400}); }, {}, 0},
        {"setScissorAlign", [](RDP& r) { r.setScissorAlign(ExtendedAlignment{0x200, 0x400}); }, {}, 0},
        {"setRectAspect 2", [](RDP& r) { r.setRectAspect(2); }, {}, 0},
        {"setRectAspect 1", [](RDP& r) { r.setRectAspect(1); }, {}, 1},
        {"setDrawScale changed", [](RDP& r) { r.setDrawScale(512, 0x400, 2); }, attrs({A::ExtendedDrawFlags}), 0},
        {"setDrawScale equal", [](RDP& r) { r.setDrawScale(256, 0x800, 1); }, {}, 0},
        {"forceUpscale2D", [](RDP& r) { r.forceUpscale2D(true); }, attrs({A::ExtendedDrawFlags}), 0},
        {"forceUpscale2D equal", [](RDP& r) { r.forceUpscale2D(false); }, attrs({A::ExtendedDrawFlags}), 0},
        {"forceTrueBilerp", [](RDP& r) { r.forceTrueBilerp(2); }, attrs({A::ExtendedDrawFlags}), 0},
        {"forceScaleLOD", [](RDP& r) { r.forceScaleLOD(true); }, attrs({A::ExtendedDrawFlags}), 0},
        {"setRectBatch on", [](RDP& r) { r.setRectBatch(true); }, {}, 1},
        {"setRectBatch equal", [](RDP& r) { r.setRectBatch(false); }, {}, 0},
        {"setDrawSuppressed on", [](RDP& r) { r.setDrawSuppressed(true); }, {}, 1},
        {"setDrawSuppressed equal", [](RDP& r) { r.setDrawSuppressed(false); }, {}, 0},
        {"setModernLightingScene on", [](RDP& r) { r.setModernLightingScene(true); }, {}, 1},
        {"setModernLightingScene equal", [](RDP& r) { r.setModernLightingScene(false); }, {}, 0},
        {"uiAlphaScope enter", [](RDP& r) { r.uiAlphaScope(true); }, attrs({A::Texture}), 1},
        {"pushCombine", [](RDP& r) { r.pushCombine(); }, {}, 0},
        {"pushEnvColor", [](RDP& r) { r.pushEnvColor(); }, {}, 0},
        {"pushPrimColor", [](RDP& r) { r.pushPrimColor(); }, {}, 0},
        {"pushBlendColor", [](RDP& r) { r.pushBlendColor(); }, {}, 0},
        {"pushFogColor", [](RDP& r) { r.pushFogColor(); }, {}, 0},
        {"pushFillColor", [](RDP& r) { r.pushFillColor(); }, {}, 0},
        {"pushScissor", [](RDP& r) { r.pushScissor(); }, {}, 0},
        {"popCombine at one level", [](RDP& r) { r.popCombine(); }, {}, 0},
        {"popEnvColor at one level", [](RDP& r) { r.popEnvColor(); }, {}, 0},
        {"popPrimColor at one level", [](RDP& r) { r.popPrimColor(); }, {}, 0},
        {"popBlendColor at one level", [](RDP& r) { r.popBlendColor(); }, {}, 0},
        {"popFogColor at one level", [](RDP& r) { r.popFogColor(); }, {}, 0},
        {"popFillColor at one level", [](RDP& r) { r.popFillColor(); }, {}, 0},
        {"popScissor at one level", [](RDP& r) { r.popScissor(); }, {}, 0},
        {"popCombine", [](RDP& r) { r.pushCombine(); r.popCombine(); }, attrs({A::Combine}), 0},
        {"popEnvColor", [](RDP& r) { r.pushEnvColor(); r.popEnvColor(); }, attrs({A::EnvColor}), 0},
        {"popPrimColor", [](RDP& r) { r.pushPrimColor(); r.popPrimColor(); }, attrs({A::PrimColor}), 0},
        {"popBlendColor", [](RDP& r) { r.pushBlendColor(); r.popBlendColor(); }, attrs({A::BlendColor}), 0},
        {"popFogColor", [](RDP& r) { r.pushFogColor(); r.popFogColor(); }, attrs({A::FogColor}), 0},
        {"popFillColor", [](RDP& r) { r.pushFillColor(); r.popFillColor(); }, attrs({A::FillColor}), 0},
        {"popScissor", [](RDP& r) { r.pushScissor(); r.popScissor(); }, attrs({A::Scissor}), 0},
    };
    return rows;
}

TEST(RDPSetters, EachAloneMarksJustItsAttribute) {
    for (const SetterRow& row : setterRows()) {
        SCOPED_TRACE(row.name);
        re64_test::FreshRDP fixture;
        re64_test::openDrawCall(fixture.state);
        row.call(fixture.rdp);
        EXPECT_EQ(markedAttributes(fixture.state), row.marks);
        EXPECT_EQ(flushCount(), row.flushes);
        uint32_t expected = 0;
        for (uint32_t mark : row.marks) {
            expected |= 1u << mark;
        }
        EXPECT_EQ(fixture.state.drawStatus.changed, expected);
        // Marking is the only thing a setter does to the frame state, flushes aside.
        EXPECT_EQ(re64_test::submittedPairs(), 0u);
    }
}

using RDPStoreTest = RDPTest;

TEST_F(RDPStoreTest, ImagesAndTilesAreStoredField_by_field) {
    rdp.setTextureImage(3, 1, 64, 0x80123456);
    EXPECT_EQ(rdp.texture, (LoadTexture{0x123456, 3, 1, 64}));

    rdp.setTileSize(5, 4, 8, 124, 252);
    // setTile takes cmt before cms, maskt before masks and shiftt before shifts, and keeps the size.
    rdp.setTile(5, 2, 1, 4, 0x100, 7, 1, 2, 3, 4, 5, 6);
    const LoadTile& t = rdp.tiles[5];
    EXPECT_EQ(t.fmt, 2);
    EXPECT_EQ(t.siz, 1);
    EXPECT_EQ(t.line, 4);
    EXPECT_EQ(t.tmem, 0x100);
    EXPECT_EQ(t.palette, 7);
    EXPECT_EQ(t.cmt, 1);
    EXPECT_EQ(t.cms, 2);
    EXPECT_EQ(t.maskt, 3);
    EXPECT_EQ(t.masks, 4);
    EXPECT_EQ(t.shiftt, 5);
    EXPECT_EQ(t.shifts, 6);
    EXPECT_EQ(t.uls, 4);
    EXPECT_EQ(t.ult, 8);
    EXPECT_EQ(t.lrs, 124);
    EXPECT_EQ(t.lrt, 252);
    for (int other = 0; other < 8; ++other) {
        if (other != 5) {
            EXPECT_EQ(rdp.tiles[other], LoadTile()) << other;
        }
    }

    rdp.setTileReplacementHash(6, 0x0123456789ABCDEFull);
    EXPECT_EQ(rdp.tileReplacementHashes[6], 0x0123456789ABCDEFull);
    rdp.clearTileReplacementHash(6);
    EXPECT_EQ(rdp.tileReplacementHashes[6], 0u);
}

TEST_F(RDPStoreTest, CombineWordsAndOtherMode) {
    // The first command word travels in the low half.
    rdp.setCombine(0xFC12162A'5566FF77ull);
    EXPECT_EQ(rdp.combine().L, 0x5566FF77u);
    EXPECT_EQ(rdp.combine().H, 0xFC12162Au);
    rdp.setOtherMode(0xEF082CF0, 0x0F0A4000);
    EXPECT_EQ(rdp.otherMode.H, 0xEF082CF0u);
    EXPECT_EQ(rdp.otherMode.L, 0x0F0A4000u);
}

TEST_F(RDPStoreTest, ColoursAreBytesOver255WithRedOnTop) {
    struct Row {
        const char* name;
        void (RDP::*set)(uint32_t);
        const float4& (RDP::*get)() const;
    };
    const Row rows[] = {
        {"environment", &RDP::setEnvColor, &RDP::envColor},
        {"blend", &RDP::setBlendColor, &RDP::blendColor},
        {"fog", &RDP::setFogColor, &RDP::fogColor},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        (rdp.*row.set)(0xFF803300);
        const float4 c = (rdp.*row.get)();
        EXPECT_EQ(c.x, 1.0f);
        EXPECT_FLOAT_EQ(c.y, 0.50196081f); // 128 / 255
        EXPECT_EQ(c.z, 0.2f);             // 51 / 255
        EXPECT_EQ(c.w, 0.0f);
    }
}

TEST_F(RDPStoreTest, PrimitiveColourAndLevelOfDetail) {
    rdp.primLODStack[0].z = 7.0f;
    rdp.primLODStack[0].w = 9.0f;
    rdp.setPrimColor(128, 16, 0x00FF0033);
    EXPECT_EQ(rdp.primColor(), float4(0.0f, 1.0f, 0.0f, 0.2f));
    EXPECT_EQ(rdp.primLOD(), float4(0.5f, 0.5f, 7.0f, 9.0f));
    rdp.setPrimColor(255, 31, 0);
    EXPECT_EQ(rdp.primLOD().x, 0.99609375f);
    EXPECT_EQ(rdp.primLOD().y, 0.96875f);
}

TEST_F(RDPStoreTest, PrimitiveDepthUsesTheSinglePrecisionConstants) {
    rdp.primDepthStack[0].z = 3.0f;
    rdp.primDepthStack[0].w = 4.0f;
    struct Row {
        uint16_t z;
        uint16_t dz;
        float x;
        float y;
    };
    // 513 and 257 are the smallest values where the product with the constant differs from a division
    // by 32767 or 65535 in single precision.
    const Row rows[] = {
        {513, 257, 0x1.0082p-6f, 0x1.0101p-8f},
        {0x8000 | 513, 0, 0x1.0082p-6f, 0.0f}, // the sign bit of z is dropped
        {0x7FFF, 0xFFFF, 1.0f, 1.0f},
        {3, 3, 0x1.8003p-14f, 0x1.80018p-15f},
        {0, 0, 0.0f, 0.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.z);
        rdp.setPrimDepth(row.z, row.dz);
        EXPECT_EQ(rdp.primDepth(), float4(row.x, row.y, 3.0f, 4.0f));
    }
}

TEST_F(RDPStoreTest, FillConvertAndKey) {
    rdp.setFillColor(0xF801F801);
    EXPECT_EQ(rdp.fillColor(), 0xF801F801u);
    rdp.setConvert(175, -43, -89, 222, 114, -1);
    EXPECT_EQ(rdp.convertK, (std::array<int32_t, 6>{175, -43, -89, 222, 114, -1}));
    rdp.setKeyR(255, 51, 9);
    rdp.setKeyGB(0, 255, 9, 51, 0, 9);
    EXPECT_EQ(rdp.keyCenter, float3(1.0f, 0.0f, 0.2f));
    EXPECT_EQ(rdp.keyScale, float3(0.2f, 1.0f, 0.0f));
}

TEST_F(RDPStoreTest, DrawScaleNormalisesItsArgumentsAndMarksOnlyChanges) {
    // Bits outside the draw-scale fields survive.
    rdp.forceUpscale2D(true);
    rdp.extendedFlags |= 0xF8000000u;
    rdp.setDrawScale(128, 0x200, 2);
    EXPECT_EQ(rdp.extendedFlags, 0xF8000001u | (128u << 4) | (0x200u << 13) | (2u << 25));
    clearLog();

    rdp.setDrawScale(0, 5000, 7);
    EXPECT_EQ(RDP::ExtendedFlags::drawScale(rdp.extendedFlags), 256u);
    EXPECT_EQ(RDP::ExtendedFlags::drawScaleOrigin(rdp.extendedFlags), 0x800u);
    EXPECT_EQ(RDP::ExtendedFlags::drawScaleMode(rdp.extendedFlags), 1u);
    EXPECT_EQ(rdp.extendedFlags, 0xFB001001u);
    EXPECT_EQ(markedAttributes(state), std::vector<uint32_t>{27});

    clearLog();
    rdp.setDrawScale(0, 5000, 7);
    rdp.setDrawScale(256, 0x800, 1);
    EXPECT_TRUE(markedAttributes(state).empty());
    EXPECT_EQ(rdp.extendedFlags, 0xFB001001u);

    // 512 keeps nine bits (0) and never compares equal to them, so it marks every time.
    rdp.setDrawScale(512, 0x800, 1);
    EXPECT_EQ(markedAttributes(state), std::vector<uint32_t>{27});
    clearLog();
    rdp.setDrawScale(512, 0x800, 1);
    EXPECT_EQ(RDP::ExtendedFlags::drawScale(rdp.extendedFlags), 0u);
    EXPECT_EQ(markedAttributes(state), std::vector<uint32_t>{27});
}

TEST_F(RDPStoreTest, ForcedExtendedBits) {
    rdp.forceTrueBilerp(7);
    EXPECT_EQ(rdp.extendedFlags, 0x03001006u);
    rdp.forceTrueBilerp(1);
    EXPECT_EQ(rdp.extendedFlags, 0x03001002u);
    rdp.forceScaleLOD(true);
    rdp.forceUpscale2D(true);
    EXPECT_EQ(rdp.extendedFlags, 0x0300100Bu);
    rdp.forceScaleLOD(false);
    rdp.forceUpscale2D(false);
    rdp.forceTrueBilerp(0);
    EXPECT_EQ(rdp.extendedFlags, RDP::ExtendedFlagsDefault);
}

TEST_F(RDPStoreTest, RectangleAspectReachesThePendingCallOnlyFor1And3) {
    const struct {
        uint8_t mode;
        uint8_t callAspect;
        int flushes;
    } rows[] = {{1, 1, 1}, {3, 3, 1}, {3, 3, 0}, {2, 0, 1}, {0, 0, 0}, {7, 0, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(int(row.mode));
        clearLog();
        const int before = flushCount();
        re64_test::openDrawCall(state);
        rdp.setRectAspect(row.mode);
        EXPECT_EQ(rdp.rectAspect, row.mode);
        EXPECT_EQ(state.drawCall.rectAspect, row.callAspect);
        EXPECT_EQ(flushCount() - before, row.flushes);
        EXPECT_TRUE(markedAttributes(state).empty());
    }
}

TEST_F(RDPStoreTest, PrimitiveColourWhileBatchingLeavesItsBitClearAndTheEndMarksIt) {
    re64_test::openDrawCall(state);
    rdp.setRectBatch(true);
    EXPECT_EQ(flushCount(), 1);
    clearLog();
    state.drawStatus.changed = statusBits({A::PrimColor, A::FogColor});

    re64_test::openDrawCall(state);
    rdp.setPrimColor(64, 8, 0x80808080);
    EXPECT_EQ(state.drawStatus.changed, statusBits({A::FogColor}));
    EXPECT_EQ(flushCount(), 1);
    EXPECT_FLOAT_EQ(rdp.primColor().x, 0.50196081f);
    EXPECT_EQ(rdp.primLOD().x, 0.25f);

    // The batch is closed under the status it had, and only then are its attributes marked.
    rdp.setRectBatch(false);
    EXPECT_EQ(flushCount(), 2);
    EXPECT_EQ(re64_test::frameLog().workload.fbPairs[0].projections[0].gameCalls[1].callDesc.drawStatus,
              statusBits({A::FogColor}));
    EXPECT_EQ(state.drawStatus.changed, statusBits({A::FogColor, A::PrimColor, A::Combine}));
    EXPECT_FALSE(rdp.rectBatch);
}

TEST_F(RDPStoreTest, SuppressionAndModernLightingFlushBeforeTheyChange) {
    // Each change closes the open call; setting the value it already has does not.
    const auto reopenThen = [&](auto call) {
        re64_test::openDrawCall(state);
        call();
    };
    reopenThen([&] { rdp.setDrawSuppressed(true); });
    reopenThen([&] { rdp.setDrawSuppressed(true); });
    EXPECT_EQ(flushCount(), 1);
    reopenThen([&] { rdp.setModernLightingScene(true); });
    reopenThen([&] { rdp.setModernLightingScene(true); });
    EXPECT_EQ(flushCount(), 2);
    EXPECT_TRUE(rdp.drawSuppressed);
    EXPECT_TRUE(rdp.modernLightingScene);
    reopenThen([&] { rdp.setDrawSuppressed(false); });
    reopenThen([&] { rdp.setModernLightingScene(false); });
    EXPECT_EQ(flushCount(), 4);
    EXPECT_FALSE(rdp.drawSuppressed);
    EXPECT_FALSE(rdp.modernLightingScene);
    EXPECT_TRUE(markedAttributes(state).empty());
}

TEST_F(RDPStoreTest, UIAlphaScopesNestSixteenDeepAndMarkOnlyAtTheOutside) {
    const std::vector<uint32_t> texture{static_cast<uint32_t>(A::Texture)};
    const auto lastClosedStatus = [] {
        const Projection& projection = re64_test::frameLog().workload.fbPairs[0].projections[0];
        return projection.gameCalls[projection.gameCallCount - 1].callDesc.drawStatus;
    };
    re64_test::openDrawCall(state);
    for (uint32_t depth = 0; depth < 16; ++depth) {
        rdp.uiAlphaScope(true);
    }
    EXPECT_EQ(rdp.uiAlphaScopeDepth, 16u);
    EXPECT_EQ(flushCount(), 1);
    EXPECT_EQ(lastClosedStatus(), 0u); // closed before the mark
    EXPECT_EQ(markedAttributes(state), texture);

    clearLog();
    re64_test::openDrawCall(state);
    re64_test::expectRuntimeError([&] { rdp.uiAlphaScope(true); }, "Unbalanced UI replacement-alpha scope");
    EXPECT_EQ(rdp.uiAlphaScopeDepth, 16u);
    EXPECT_EQ(flushCount(), 1);
    EXPECT_TRUE(markedAttributes(state).empty());

    for (uint32_t depth = 16; depth > 1; --depth) {
        rdp.uiAlphaScope(false);
    }
    EXPECT_EQ(flushCount(), 1);
    EXPECT_TRUE(markedAttributes(state).empty());
    rdp.uiAlphaScope(false);
    EXPECT_EQ(rdp.uiAlphaScopeDepth, 0u);
    EXPECT_EQ(flushCount(), 2);
    EXPECT_EQ(lastClosedStatus(), 0u);
    EXPECT_EQ(markedAttributes(state), texture);

    clearLog();
    re64_test::openDrawCall(state);
    re64_test::expectRuntimeError([&] { rdp.uiAlphaScope(false); }, "Unbalanced UI replacement-alpha scope");
    EXPECT_EQ(rdp.uiAlphaScopeDepth, 0u);
    EXPECT_EQ(flushCount(), 2);
    EXPECT_TRUE(markedAttributes(state).empty());
}

} // namespace
