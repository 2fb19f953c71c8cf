// RSP state: defaults, address forms, viewports, lights, look-at, modes, branches, and records
// that do not fit.

#include "rsp_records.hpp"

#include "re64/common/emulation_switches.hpp"
#include "re64/gbi/gbi.hpp"
#include "re64/frame/workload.hpp"

#include <cmath>
#include <functional>
#include <memory>
#include <string>

namespace {

using namespace RE64;
using re64_test::frameLog;
using re64_test::markedAttributes;
using re64_test::RSPTest;

TEST_F(RSPTest, ResetDefaults) {
    // Change everything reset restores.
    rsp.modelViewStackSize = 5;
    rsp.projectionStackSize = 3;
    rsp.viewportStackSize = 2;
    rsp.otherModeStackSize = 4;
    rsp.geometryModeStackSize = 6;
    rsp.modelViewStack[3] = float4x4::identity();
    rsp.modelViewAddressStack[2] = 5;
    rsp.viewProjMatrixStack[0] = float4x4::identity();
    rsp.vertices[9][1] = 1;
    rsp.vertexIndices[9] = 4;
    rsp.usedVertexSlots.set(9);
    rsp.lights[2][0] = 3;
    rsp.segments[6] = 0x100000;
    rsp.clipRatios = {3, 3, 3, 3};
    rsp.viewProjIndex = rsp.worldIndex = rsp.fogIndex = rsp.lightIndex = rsp.lookAtIndex = 2;
    rsp.fogChanged = rsp.lookAtChanged = 0;
    rsp.lightsChanged = 1;
    rsp.modelViewProjMatrix = float4x4::identity();
    rsp.modelViewProjChanged = rsp.modelViewProjInserted = 1;
    rsp.currentProjectionIndex = 4;
    rsp.numLights = 3;
    rsp.vertexColorTableAddress = 8;
    rsp.fog = {1.0f, 2.0f};
    rsp.texture = {1, 2, 1, 3, 4};
    rsp.otherModeStack[0] = {1, 2};
    rsp.geometryModeStack[0] = 7;
    rsp.vertexTestZState = 2;
    rsp.viewportAlign = {0x200, 1, 2};
    rsp.viewportOriginStack[0] = 0x400;
    rsp.modelViewGroupStackSize = 3;
    rsp.extendedForceBranch = 1;
    rsp.extendedProjMatrix = float4x4();
    rsp.vertexSegments[1].enabled = 1;
    rsp.objStaging[3] = 7;
    rsp.objTextureStatus[1] = 9;
    rsp.reset();

    struct Row {
        const char* name;
        std::function<bool()> holds;
    };
    const Row rows[] = {
        {"one level each", [&] {
             return rsp.modelViewStackSize == 1 && rsp.projectionStackSize == 1 && rsp.viewportStackSize == 1 &&
                    rsp.otherModeStackSize == 1 && rsp.geometryModeStackSize == 1 &&
                    rsp.modelViewGroupStackSize == 1 && rsp.projectionGroupStackSize == 1;
         }},
        {"modelview stack zero", [&] { return rsp.modelViewStack[3] == float4x4() && rsp.modelViewAddressStack[2] == 0; }},
        {"projection level 0 zero", [&] { return rsp.viewProjMatrixStack[0] == float4x4(); }},
        {"vertices zero", [&] { return rsp.vertices[9][1] == 0 && rsp.vertexIndices[9] == 0 && rsp.usedVertexSlots.none(); }},
        {"lights and segments zero", [&] { return rsp.lights[2][0] == 0 && rsp.segments[6] == 0; }},
        {"clip ratios", [&] { return rsp.clipRatios == std::array<int16_t, 4>{1, 1, -1, -1}; }},
        {"indices zero", [&] { return rsp.viewProjIndex == 0 && rsp.worldIndex == 0 && rsp.lookAtIndex == 0; }},
        {"change flags", [&] { return rsp.fogChanged == 1 && rsp.lookAtChanged == 1 && rsp.lightsChanged == 0; }},
        {"product zero, flags clear", [&] {
             return rsp.modelViewProjMatrix == float4x4() && rsp.modelViewProjChanged == 0 &&
                    rsp.modelViewProjInserted == 0;
         }},
        {"no current projection", [&] { return rsp.currentProjectionIndex == -1; }},
        {"no lights, no colour table", [&] { return rsp.numLights == 0 && rsp.vertexColorTableAddress == 0; }},
        {"fog and texture zero", [&] { return rsp.fog == RSP::FogSettings() && rsp.texture == RSP::TextureSettings(); }},
        {"other mode high 0x00080CFF", [&] { return rsp.otherMode() == RSP::OtherModeLevel{0, 0x00080CFF}; }},
        {"geometry 0x00800000", [&] { return rsp.geometryMode() == 0x00800000u; }},
        {"origin 0x800", [&] {
             return rsp.viewportAlign == RSP::ViewportAlign{0x800, 0, 0} && rsp.viewportOriginStack[0] == 0x800;
         }},
        {"group entries default", [&] {
             return rsp.modelViewGroupStack[0] == TransformGroup() && rsp.projectionGroupStack[0] == TransformGroup() &&
                    rsp.modelViewGroupIndex == 0 && rsp.projectionGroupChanged == 0;
         }},
        {"extended state cleared", [&] {
             return rsp.vertexTestZState == 0 && rsp.extendedForceBranch == 0 &&
                    rsp.extendedProjMatrix == float4x4::identity() && rsp.vertexSegments[1] == RSP::VertexSegment();
         }},
        {"sprite staging kept", [&] { return rsp.objStaging[3] == 7 && rsp.objTextureStatus[1] == 9; }},
    };
    for (const Row& row : rows) {
        EXPECT_TRUE(row.holds()) << row.name;
    }
    // The default group entry, field by field.
    const TransformGroup g;
    EXPECT_EQ(g.matrixId, 0xFFFFFFFFu);
    EXPECT_EQ(g.tag, 0u);
    const uint8_t settings[] = {g.decompose, g.positionInterpolation, g.rotationInterpolation, g.scaleInterpolation,
                                g.skewInterpolation, g.perspectiveInterpolation, g.vertexInterpolation,
                                g.texcoordInterpolation, g.tileInterpolation, g.lookAtInterpolation, g.ordering,
                                g.aspect, g.editable};
    const uint8_t expected[] = {1, 2, 2, 2, 2, 2, 0, 0, 2, 2, 1, 0, 0};
    EXPECT_TRUE(std::equal(std::begin(settings), std::end(settings), std::begin(expected)));
    EXPECT_EQ(g.wrapPeriodS, -1.0f);
    EXPECT_EQ(g.wrapPeriodT, -1.0f);
}

TEST_F(RSPTest, SetGBITakesTheFamilyMasksAndNoNWithoutAFlush) {
    GBI gbi;
    setF3DEX2Constants(gbi);
    gbi.NoN = 1;
    re64_test::openDrawCall(state);
    rsp.setGBI(&gbi);
    EXPECT_EQ(rsp.NoN, 1);
    EXPECT_EQ(rsp.cullBothMask, 0x600u);
    EXPECT_EQ(rsp.cullFrontMask, 0x200u);
    EXPECT_EQ(rsp.projMask, 4u);
    EXPECT_EQ(rsp.loadMask, 2u);
    EXPECT_EQ(rsp.pushMask, 1u);
    EXPECT_EQ(rsp.shadingSmoothMask, 0x200000u);
    EXPECT_EQ(re64_test::flushCount(), 0);

    rsp.setNoN(true);
    EXPECT_EQ(re64_test::flushCount(), 0);
    rsp.setNoN(false);
    EXPECT_EQ(re64_test::flushCount(), 1);
    EXPECT_EQ(rsp.NoN, 0);
}

TEST_F(RSPTest, AddressForms) {
    rsp.setSegment(6, 0x00200000);
    rsp.setSegment(7, 0x80300000);
    struct Row {
        uint32_t address;
        bool extended;
        uint32_t segmented, masked, maskedQZ;
    };
    const Row rows[] = {
        {0x06000123, false, 0x00200123, 0x00200120, 0x00200120},
        {0x06000123, true, 0x00200123, 0x00200120, 0x00200120},
        {0x06000126, false, 0x00200126, 0x00200120, 0x00200124},
        {0x80100000, true, 0x80100000, 0x00100000, 0x00100000},
        {0x80100004, true, 0x80100004, 0x00100004, 0x00100004},
        {0x80100004, false, 0x00100004, 0x00100000, 0x00100004},
        {0x07000014, true, 0x80300014, 0x00300014, 0x00300014},
        {0x07000014, false, 0x80300014, 0x00300010, 0x00300014},
        {0x16000008, false, 0x00200008, 0x00200008, 0x00200008}, // the segment number has four bits
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << row.address << " extended " << row.extended);
        state.extendedRDRAM = row.extended;
        EXPECT_EQ(rsp.fromSegmented(row.address), row.segmented);
        EXPECT_EQ(rsp.fromSegmentedMasked(row.address), row.masked);
        EXPECT_EQ(rsp.fromSegmentedMaskedQZ(row.address), row.maskedQZ);
    }
}

TEST_F(RSPTest, ImagesReachTheRDPWithBit31AndMatricesReadBelowIt) {
    GBI gbi;
    setF3DConstants(gbi);
    rsp.setGBI(&gbi);
    float4x4 marked = float4x4::identity();
    marked[3][0] = 7.0f;
    re64_test::storeFixedMatrix(0x100000, marked);

    state.extendedRDRAM = true;
    rsp.setColorImage(0, 2, 320, 0x80100000);
    rsp.setTextureImage(0, 2, 32, 0x80100000);
    rsp.setDepthImage(0x80180000);
    EXPECT_EQ(rdp.colorImage.address, 0x100000u); // the RDP took 0x80100000 off bit 31 itself
    EXPECT_EQ(rdp.texture.address, 0x100000u);
    EXPECT_EQ(rdp.depthImageAddress, 0x180000u);
    rsp.matrix(0x80100000, 2);
    EXPECT_EQ(rsp.modelViewStack[0], marked);
    EXPECT_EQ(rsp.modelViewPhysicalAddressStack[0], 0x100000u);
    EXPECT_EQ(rsp.modelViewAddressStack[0], 0x80100000u);

    // Without extended RDRAM, segment 0 at 0x200000 moves both.
    state.extendedRDRAM = false;
    re64_test::storeFixedMatrix(0x300000, float4x4::identity());
    rsp.setSegment(0, 0x200000);
    rsp.setColorImage(0, 2, 320, 0x80100000);
    EXPECT_EQ(rdp.colorImage.address, 0x300000u);
    rsp.matrix(0x80100000, 2);
    EXPECT_EQ(rsp.modelViewStack[0], float4x4::identity());

    rsp.setVertexColorQZ(0x0010000E);
    EXPECT_EQ(rsp.vertexColorTableAddress, 0x300008u);
}

TEST_F(RSPTest, ViewportsScaleTranslateAndAlign) {
    rdp.setColorImage(0, 2, 320, 0);
    re64_test::storeViewport(0x100000, {640, 480, 511, 0, 640, 480, 511, 0});
    rsp.viewportChanged = 0;
    rsp.setViewport(0x100000);
    const interop::RSPViewport plain = rsp.viewportStack[0];
    EXPECT_EQ(plain.scale, float3(160.0f, 120.0f, 0.4990234375f));
    EXPECT_EQ(plain.translate, float3(160.0f, 120.0f, 0.4990234375f));
    EXPECT_EQ(rsp.viewportChanged, 1);
    EXPECT_EQ(rsp.viewportOriginStack[0], 0x800);

    // The right edge as origin moves x by the image width (1280 quarter pixels), then the offsets.
    rsp.setViewportAlign(0x400, 4, -8);
    rsp.pushViewport();
    rsp.setViewport(0x100000);
    EXPECT_EQ(rsp.viewportStack[1].translate, float3(481.0f, 118.0f, 0.4990234375f));
    EXPECT_EQ(rsp.viewportOriginStack[1], 0x400);
    rsp.setViewport(0x100000, 0x200, 0, 0);
    EXPECT_EQ(rsp.viewportStack[1].translate.x, 320.0f);
    EXPECT_EQ(rsp.viewportOriginStack[1], 0x200);

    re64_test::storeViewport(0x100010, {-4, 8, -1024, 0, -4, -8, -2048, 0});
    rsp.setViewport(0x100010, 0x800, 0, 0);
    EXPECT_EQ(rsp.viewportStack[1].scale, float3(-1.0f, 2.0f, -1.0f));
    EXPECT_EQ(rsp.viewportStack[1].translate, float3(-1.0f, -2.0f, -2.0f));

    rsp.viewportChanged = 0;
    rsp.popViewport();
    EXPECT_EQ(rsp.viewportChanged, 1);
    EXPECT_EQ(rsp.viewportStack[0], plain);
    rsp.viewportChanged = 0;
    rsp.popViewport();
    EXPECT_EQ(rsp.viewportChanged, 0);
    for (int i = 0; i < 20; ++i) {
        rsp.pushViewport();
    }
    EXPECT_EQ(rsp.viewportStackSize, 16);
}

TEST_F(RSPTest, ClipRatiosLightsLookAtFogAndTexture) {
    rsp.setClipRatioAll(2);
    EXPECT_EQ(rsp.clipRatios, (std::array<int16_t, 4>{2, 2, -2, -2}));
    rsp.viewportChanged = 0;
    rsp.setClipRatioEdge(3, 5);
    EXPECT_EQ(rsp.clipRatios, (std::array<int16_t, 4>{2, 2, -2, 5}));
    EXPECT_EQ(rsp.viewportChanged, 1);

    re64_test::storeLight(0x100000, 0xFF804000, 3, 4, 0);
    rsp.setLight(7, 0x100000);
    EXPECT_EQ(rsp.lights[7], (RSP::Record16{0xFF804000, 0xFF804000, 0x03040000, 0}));
    EXPECT_EQ(rsp.lightsChanged, 1);
    rsp.lightsChanged = 0;
    rsp.setLightColor(7, 0x11223344);
    EXPECT_EQ(rsp.lights[7], (RSP::Record16{0x11223344, 0x11223344, 0x03040000, 0}));
    EXPECT_EQ(rsp.lightsChanged, 1);
    rsp.setLightCount(7);
    EXPECT_EQ(rsp.numLights, 7u);

    rsp.lookAtChanged = 0;
    rsp.setLookAt(1, 0x100000);
    EXPECT_EQ(rsp.lookAt[1], float3(0.6f, 0.8f, 0.0f));
    EXPECT_EQ(rsp.lookAtChanged, 1);
    re64_test::storeLight(0x100010, 0, -2, 0, 0);
    rsp.setLookAt(5, 0x100010);
    EXPECT_EQ(rsp.lookAt[0], float3(-1.0f, 0.0f, 0.0f));
    // A zero direction stays zero and still marks.
    re64_test::storeLight(0x100020, 0, 0, 0, 0);
    rsp.lookAtChanged = 0;
    rsp.setLookAt(0, 0x100020);
    EXPECT_EQ(rsp.lookAt[0], float3());
    EXPECT_FALSE(std::isnan(rsp.lookAt[0].x));
    EXPECT_EQ(rsp.lookAtChanged, 1);
    rsp.lookAtChanged = 0;
    rsp.setLookAtVectors(float3(0, 0, 1), float3(0, 1, 0));
    EXPECT_EQ(rsp.lookAt[1], float3(0, 1, 0));
    EXPECT_EQ(rsp.lookAtChanged, 1);

    rsp.fogChanged = 0;
    rsp.setFog(-256, 512);
    EXPECT_EQ(rsp.fog, (RSP::FogSettings{-256.0f, 512.0f}));
    EXPECT_EQ(rsp.fogChanged, 1);
    rsp.setTexture(3, 2, 1, 0x8000, 0xFFFF);
    EXPECT_EQ(rsp.texture, (RSP::TextureSettings{3, 3, 1, 0x8000, 0xFFFF}));
}

TEST_F(RSPTest, GeometryModesMarkOnlyRealChanges) {
    rsp.setGeometryMode(0x00800000);
    rsp.clearGeometryMode(0x4);
    EXPECT_TRUE(markedAttributes(state).empty());
    const std::vector<uint32_t> geometry{static_cast<uint32_t>(DrawAttribute::GeometryMode)};
    rsp.setGeometryMode(0x4);
    EXPECT_EQ(rsp.geometryMode(), 0x00800004u);
    EXPECT_EQ(markedAttributes(state), geometry);
    clearLog();
    rsp.modifyGeometryMode(0xFF7FFFFF, 0x200);
    EXPECT_EQ(rsp.geometryMode(), 0x00000204u);
    EXPECT_EQ(markedAttributes(state), geometry);
    clearLog();
    rsp.pushGeometryMode();
    EXPECT_TRUE(markedAttributes(state).empty());
    rsp.clearGeometryMode(0x200);
    EXPECT_EQ(markedAttributes(state), geometry);
    clearLog();
    rsp.popGeometryMode();
    EXPECT_EQ(rsp.geometryMode(), 0x00000204u);
    EXPECT_EQ(markedAttributes(state), geometry);
    clearLog();
    rsp.pushGeometryMode();
    rsp.popGeometryMode(); // same value below: no mark
    EXPECT_TRUE(markedAttributes(state).empty());
    rsp.popGeometryMode();
    EXPECT_EQ(rsp.geometryModeStackSize, 1);
}

TEST_F(RSPTest, OtherModesPassThroughToTheRDP) {
    rsp.setOtherMode(0xEF000000, 0x00000001);
    EXPECT_EQ(rdp.otherMode.H, 0xEF000000u);
    EXPECT_EQ(rdp.otherMode.L, 0x00000001u);

    struct Row {
        bool high;
        uint32_t length, shift, data;
        uint32_t word;
    };
    // Starting from high 0xEF000000, low 0x00000001 each time.
    const Row rows[] = {
        {false, 32, 0, 0x12345678, 0x12345678}, {false, 2, 0, 0x2, 0x00000002}, {false, 1, 31, 0x80000000, 0x80000001},
        {false, 3, 4, 0x100, 0x00000101},       {true, 2, 20, 0x00100000, 0xEF100000}, {true, 8, 24, 0, 0x00000000},
        {true, 32, 0, 0xABCDEF01, 0xABCDEF01},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.length << " at " << row.shift);
        rsp.setOtherMode(0xEF000000, 0x00000001);
        if (row.high) {
            rsp.setOtherModeH(row.length, row.shift, row.data);
            EXPECT_EQ(rsp.otherMode().H, row.word);
            EXPECT_EQ(rdp.otherMode.H, row.word);
        } else {
            rsp.setOtherModeL(row.length, row.shift, row.data);
            EXPECT_EQ(rsp.otherMode().L, row.word);
            EXPECT_EQ(rdp.otherMode.L, row.word);
        }
    }

    // A pop gives the RDP back the words it had at the push.
    rsp.setOtherMode(0x00000011, 0x00000022);
    rdp.setOtherMode(0x33, 0x44);
    rsp.pushOtherMode();
    rsp.setOtherMode(0x55, 0x66);
    EXPECT_EQ(rdp.otherMode.H, 0x55u);
    rsp.popOtherMode();
    EXPECT_EQ(rdp.otherMode.H, 0x33u);
    EXPECT_EQ(rdp.otherMode.L, 0x44u);
    EXPECT_EQ(rsp.otherMode().H, 0x11u);
    rsp.popOtherMode();
    EXPECT_EQ(rdp.otherMode.H, 0x33u);

    clearLog();
    rsp.setObjRenderMode(0x8);
    EXPECT_EQ(rsp.objRenderMode, 8u);
    EXPECT_EQ(markedAttributes(state), std::vector<uint32_t>{25});
    rsp.setVertexSegmentV1(true, 1, 0x1000, 0x2000);
    EXPECT_EQ(rsp.vertexSegments[1], (RSP::VertexSegment{0x1000, 0x2000, 1}));
}

// A workload with one vertex in slot 4 (screen z 0.5, clip w 100) and a target list at 0x180000.
class RSPBranchTest : public RSPTest {
protected:
    static constexpr uint32_t Target = 0x180000;

    RSPBranchTest() {
        DrawData& drawData = frameLog().workload.drawData;
        drawData.worldIndices = {0, 0};
        drawData.clipPositions = {float4(), float4(0, 0, 0, 100.0f)};
        drawData.screenPositions = {float3(), float3(0, 0, 0.5f)};
        drawData.positions.resize(6);
        drawData.velocities.resize(6);
        drawData.texcoords.resize(4);
        drawData.texcoordVelocities.resize(4);
        drawData.colors.resize(8);
        drawData.viewProjIndices.resize(2);
        drawData.fogIndices.resize(2);
        drawData.lightIndices.resize(2);
        drawData.lightCounts.resize(2);
        drawData.lookAtIndices.resize(2);
        rsp.vertexIndices[4] = 1;
        rsp.vertexSlotWorkloads[4] = state.workloadCounter; // loaded into this workload
        state.external.enhancementConfig = &enhancements;
    }

    // Where the walk lands after its step, or null when the cursor did not move.
    const uint8_t* landing(std::function<void(DisplayList**)> branch) {
        DisplayList* cursor = &start;
        branch(&cursor);
        return cursor == &start ? nullptr : reinterpret_cast<const uint8_t*>(cursor + 1);
    }

    const uint8_t* target() const { return state.rdram + Target; }

    DisplayList start;
    EnhancementConfiguration enhancements;
};

TEST_F(RSPBranchTest, DepthAndWTestsAndForcedBranches) {
    struct Row {
        const char* name;
        bool w;
        uint32_t slot;
        uint32_t value;
        bool enhancementForce;
        bool extendedForce;
        bool taken;
    };
    const Row rows[] = {
        // Depth: value / 65536 against 0.5 x 1024 = 512.
        {"z above", false, 4, 513u << 16, false, false, true},
        {"z equal", false, 4, 512u << 16, false, false, false},
        {"z below", false, 4, 100, false, false, false},
        // W: the value against clip w 100.
        {"w above", true, 4, 101, false, false, true},
        {"w equal", true, 4, 100, false, false, false},
        {"w negative", true, 4, 0xFFFFFFFF, false, false, false},
        {"forced by the enhancement", false, 4, 0, true, false, true},
        {"forced by the extended command", true, 4, 0, false, true, true},
        // Forced branches do not read the vertex, so a slot without one still branches.
        {"forced, stale slot", false, 9, 0, true, false, true},
        {"forced, slot past the buffer", true, 300, 0, false, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        enhancements.forceBranch = row.enhancementForce;
        rsp.forceBranch(row.extendedForce);
        rsp.vertexIndices[9] = 2; // not a vertex of this workload
        const uint8_t* landed = landing([&](DisplayList** cursor) {
            if (row.w) {
                rsp.branchW(Target, row.slot, row.value, cursor);
            } else {
                rsp.branchZ(Target, row.slot, row.value, cursor);
            }
        });
        EXPECT_EQ(landed, row.taken ? target() : nullptr);
    }

    // The target goes through the masked address form.
    enhancements.forceBranch = true;
    rsp.setSegment(3, 0x100000);
    EXPECT_EQ(landing([&](DisplayList** c) { rsp.branchZ(0x03080004, 0, 0, c); }), target());
}

// Each case leaves the whole RSP record, the RDP's other mode and the frame log as they were.
TEST_F(RSPBranchTest, RecordsAndIndicesThatDoNotFitChangeNothing) {
    GBI gbi;
    setF3DConstants(gbi);
    rsp.setGBI(&gbi);
    enhancements.forceBranch = false;
    rsp.vertexIndices[9] = 2;
    // The last 8 bytes of the image: every record is longer.
    constexpr uint32_t End = 0x7FFFF8;
    const char* const Outside = "Display-list data outside RDRAM";
    struct Row {
        const char* name;
        std::function<void()> call;
        const char* error;
    };
    DisplayList* cursor = &start;
    const Row rows[] = {
        {"matrix", [&] { rsp.matrix(End, 2); }, Outside},
        {"float matrix", [&] { rsp.matrixFloat(End, 3); }, Outside},
        {"forced matrix", [&] { rsp.forceMatrix(End); }, Outside},
        {"float projection", [&] { rsp.setProjectionMatrixFloat(End); }, Outside},
        {"float view", [&] { rsp.setViewMatrixFloat(End); }, Outside},
        {"viewport", [&] { rsp.setViewport(End); }, Outside},
        {"light", [&] { rsp.setLight(0, End); }, Outside},
        {"look-at", [&] { rsp.setLookAt(0, End); }, Outside},
        {"matrix in the upper 8 MiB", [&] { rsp.matrix(0x00F00000, 2); }, Outside},
        {"forced branch past the image", [&] { rsp.forceBranch(false); enhancements.forceBranch = true;
                                               rsp.branchZ(0x00FFFFF8, 4, 0, &cursor); }, Outside},
        {"light index 8", [&] { rsp.setLight(8, 0x100000); }, nullptr},
        {"light colour index 8", [&] { rsp.setLightColor(8, 0x12345678); }, nullptr},
        {"clip-ratio edge 4", [&] { rsp.setClipRatioEdge(4, 9); }, nullptr},
        {"light count 8", [&] { rsp.setLightCount(8); }, nullptr},
        {"branch slot 256", [&] { rsp.branchZ(Target, 256, 0xFFFFFFFF, &cursor); }, nullptr},
        {"branch W slot 256", [&] { rsp.branchW(Target, 256, 0x7FFFFFFF, &cursor); }, nullptr},
        {"stale slot", [&] { rsp.branchZ(Target, 9, 0xFFFFFFFF, &cursor); }, nullptr},
        {"stale slot, W", [&] { rsp.branchW(Target, 9, 0x7FFFFFFF, &cursor); }, nullptr},
        {"vertex segment 2", [&] { rsp.setVertexSegmentV1(true, 2, 1, 1); }, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        enhancements.forceBranch = false;
        const auto before = std::make_unique<RSP>(rsp);
        const RDP::OtherMode rdpBefore = rdp.otherMode;
        clearLog();
        if (row.error != nullptr) {
            re64_test::expectRuntimeError(row.call, row.error);
        } else {
            row.call();
        }
        EXPECT_TRUE(rsp == *before);
        EXPECT_EQ(rdp.otherMode.H, rdpBefore.H);
        EXPECT_EQ(rdp.otherMode.L, rdpBefore.L);
        EXPECT_TRUE(markedAttributes(state).empty());
        EXPECT_EQ(re64_test::flushCount(), 0);
        EXPECT_EQ(cursor, &start);
    }
}

} // namespace
