// Every extended command walked under an F3D-style and an F3DEX2-style table behind a hook that
// enables the prefix: its hand-made records, their effect on the RSP, RDP or frame state, and that
// the walk resumes right behind the command's last record.

#include "extended_assembler.hpp"
#include "f3d_fixture.hpp"
#include "rsp_records.hpp"

#include "re64/gbi/gbi_extended.hpp"
#include "re64/gbi/transform_group_text.hpp"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace extended_commands_test {

using namespace RE64;
using namespace re64_test;
namespace d = re64_test::dl;
using d::ext::command;
using d::ext::halves;

constexpr uint32_t Prefix = 0x64;
constexpr uint32_t ViewportAddress = DataAddress + 0x100;
constexpr uint32_t MatrixAddress = DataAddress + 0x200;
constexpr uint32_t VertexAddress = DataAddress + 0x400;
constexpr uint32_t VertexV1Address = DataAddress + 0x800;
// The marker behind every command: the walk resumed exactly behind the command's records.
constexpr uint32_t Marker = 0xC0FFEE00;

const float4x4 Scaled(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 5, 6, 7, 1);

ExtendedAlignment alignment(uint16_t left, uint16_t right) {
    ExtendedAlignment a;
    a.leftOrigin = left;
    a.rightOrigin = right;
    return a;
}

class ExtendedCommandTest : public F3DWalkTest {
protected:
    struct Row {
        std::string name;
        uint32_t subOpcode;
        d::Command records;
        std::function<void()> check;
        std::function<void()> setup = {};
    };

    // A colour image, a full scissor and standard vertices in slots 0..7, so that rectangles and
    // vertex tests draw.
    void begin(const d::TableStyle& style) {
        // What the other style's rows left, back to a task's start.
        resetFrameLog();
        state.reset();
        state.clearExtended();
        identify(style.family);
        state.resetExtendedGBI();
        // A colour image of its own each time, so that the emptied workload gets a pair again.
        framebuffer_ += 0x40000;
        rdp.setColorImage(0, 2, 320, framebuffer_);
        rdp.setScissor(0, 0, 0, 1280, 960);
        for (uint32_t i = 0; i < 8; ++i) {
            d::f3dDialect().storeVertices(VertexAddress + 16 * i, {{int16_t(i), int16_t(i * i), 1, 0, 0, 0xFF}});
        }
        rsp.setVertex(VertexAddress, 8, 0);
    }

    // Enables the prefix, runs the command and the marker, ends the list.
    void runRow(const d::TableStyle& style, const Row& row) {
        if (row.setup) {
            row.setup();
        }
        d::ListAssembler list(RootAddress);
        list.add({d::hook::enable(style.noOp, Prefix), row.records, style.rdpHalf1(Marker + row.subOpcode), style.end()});
        state.rdpHalf1 = 0;
        plantAndWalk(list);
        EXPECT_EQ(row.records.size(), GBI_EXTENDED::commandWords(row.subOpcode));
        EXPECT_EQ(state.rdpHalf1, Marker + row.subOpcode) << "the walk resumes behind the command";
        EXPECT_EQ(interpreter.commandBudget.used(), 4u);
        row.check();
        state.resetExtendedGBI();
    }

    // A row of one push or pop command: a pop row first runs the push command, which sits one
    // sub-opcode before it; either checks that the stack's size moved by one.
    Row stackRow(const char* name, uint32_t subOpcode, int32_t& size, bool pushes) {
        auto before = std::make_shared<int32_t>(0);
        return {name, subOpcode, command(Prefix, subOpcode, 0),
                [&size, before, pushes] { EXPECT_EQ(size, *before + (pushes ? 1 : -1)); },
                [this, &size, before, pushes, subOpcode] {
                    if (!pushes) {
                        GBI_EXTENDED::Map[subOpcode - 1](&state, nullptr);
                    }
                    *before = size;
                }};
    }

    std::vector<Row> rows();

    // The six texture coordinates of the last rectangle, as (s, t) pairs; none when none was drawn.
    static std::vector<float> lastTexcoords() {
        const std::vector<float>& all = frameLog().workload.drawData.rdpTexcoords;
        return all.size() < 12 ? std::vector<float>() : std::vector<float>(all.end() - 12, all.end());
    }

    uint32_t framebuffer_ = FramebufferAddress;
};

std::vector<ExtendedCommandTest::Row> ExtendedCommandTest::rows() {
    // A load with the table's push bit: no push once inverted.
    const uint32_t loadWithoutPush = 0x02 | (rsp.pushMask & 0xFF);
    DrawCall& call = state.drawCall;
    auto count = std::make_shared<size_t>(0);
    auto flushes = std::make_shared<int>(0);
    struct GroupLists {
        std::vector<TransformGroup> transformGroups;
        std::vector<uint32_t> transformGroupIndices;
        std::multimap<uint32_t, uint32_t> transformAddressMap;
    };
    auto saved = std::make_shared<GroupLists>();
    std::vector<Row> r = {
        {"noOp", 0, command(Prefix, 0, 0xFFFFFFFF), [] {}},
        {"print", 1, command(Prefix, 1, 0xFFFFFFFF), [] {}},
        // Tile 3, both origins 0x200 (half the 320-pixel width, 640 quarter pixels); bit 7 is clear.
        {"texrectV1", 2,
         command(Prefix, 2, 3 | 0x200u << 3 | 0x200u << 15, {halves(40, 8, 120, 48), halves(64, 32, 1024, 512)}),
         [&call, this] {
             EXPECT_EQ(call.rect, FixedRect(680, 8, 760, 48));
             EXPECT_EQ(call.rectOrigins, (std::array<uint16_t, 2>{0x200, 0x200}));
             EXPECT_EQ(call.rectDsdx, 1024);
             EXPECT_EQ(call.rectDtdy, 512);
             EXPECT_EQ(call.textureTile, 3);
             // Unflipped, s runs across: the second corner has the first one's t.
             const std::vector<float> tc = lastTexcoords();
             ASSERT_EQ(tc.size(), 12u);
             EXPECT_EQ(tc[3], tc[1]);
             EXPECT_NE(tc[2], tc[0]);
         }},
        // A left origin of 0x010 has bit 4 set, which is w1 bit 7: the rectangle is flipped.
        {"texrectV1 flipped by the left origin", 2,
         command(Prefix, 2, 1 | 0x010u << 3 | 0x010u << 15, {halves(0, 0, 32, 16), halves(64, 32, 1024, 1024)}),
         [&call, this] {
             // Both edges move by 16/256 of the width: 20 quarter pixels.
             EXPECT_EQ(call.rect, FixedRect(20, 0, 52, 16));
             EXPECT_EQ(call.rectOrigins, (std::array<uint16_t, 2>{0x010, 0x010}));
             EXPECT_EQ(call.textureTile, 1);
             const std::vector<float> tc = lastTexcoords();
             ASSERT_EQ(tc.size(), 12u);
             EXPECT_EQ(tc, (std::vector<float>{2, 1, 2, 9, 6, 1, 6, 9, 2, 9, 6, 1}));
         }},
        {"fillrectV1", 3, command(Prefix, 3, 0x200u | 0x200u << 12, {halves(40, 8, 120, 48)}),
         [&call] {
             EXPECT_EQ(call.rect, FixedRect(680, 8, 760, 48));
             EXPECT_EQ(call.rectOrigins, (std::array<uint16_t, 2>{0x200, 0x200}));
         }},
        // Scale 160 x 120, translate 160 x 120 (quarter pixels); the origin moves x by half the width,
        // the viewport alignment's offsets do not apply.
        {"setViewportV1", 4, command(Prefix, 4, 0xFFFFF200u, {d::word(0xFFFFFFFF, ViewportAddress)}),
         [this] {
             const interop::RSPViewport& v = rsp.viewportStack[rsp.viewportStackSize - 1];
             EXPECT_EQ(v.translate.x, (640.0f + 640.0f) / 4.0f);
             EXPECT_EQ(v.translate.y, 480.0f / 4.0f);
             EXPECT_EQ(rsp.viewportOriginStack[rsp.viewportStackSize - 1], 0x200);
         },
         [this] {
             const uint16_t record[8] = {640, 480, 511, 0, 640, 480, 511, 0};
             for (uint32_t i = 0; i < 8; ++i) {
                 sharedImage().storeHalf(ViewportAddress + 2 * i, record[i]);
             }
             rsp.setViewportAlign(0x800, 100, 100);
         }},
        {"setScissorV1", 5, command(Prefix, 5, 2 | 0x200u << 2 | 0x300u << 14, {halves(-8, 4, 100, 200)}),
         [this] {
             const int32_t top = rdp.scissorStackSize - 1;
             EXPECT_EQ(rdp.scissorStack[top], FixedRect(632, 4, 1060, 200));
             EXPECT_EQ(rdp.scissorModeStack[top], 2);
             EXPECT_EQ(rdp.scissorLeftOrigins[top], 0x200);
             EXPECT_EQ(rdp.scissorRightOrigins[top], 0x300);
         }},
        {"setRectAlignV1", 6, command(Prefix, 6, 0xFF000000u | 0x123u | 0x456u << 12, {halves(-1, 2, -3, 0x7FFF)}),
         [this] {
             ExtendedAlignment expected = alignment(0x123, 0x456);
             expected.leftOffset = -1;
             expected.topOffset = 2;
             expected.rightOffset = -3;
             expected.bottomOffset = 0x7FFF;
             EXPECT_EQ(rdp.rectAlign, expected);
         }},
        {"setViewportAlignV1", 7, command(Prefix, 7, 0xFFFFF234u, {halves(-5, 6, 7, 8)}),
         [this] { EXPECT_EQ(rsp.viewportAlign, (RSP::ViewportAlign{0x234, -5, 6})); }},
        // Bounds are unsigned: 0xFFFF is 65535, 0x7FFF 32767.
        {"setScissorAlignV1", 8,
         command(Prefix, 8, 0x010u | 0x7FFu << 12, {halves(-1, -2, -3, -4), d::word(0xFFFF0010, 0x7FFF7FFF)}),
         [this] {
             ExtendedAlignment expected = alignment(0x010, 0x7FF);
             expected.leftOffset = -1;
             expected.topOffset = -2;
             expected.rightOffset = -3;
             expected.bottomOffset = -4;
             expected.leftBound = 65535;
             expected.topBound = 16;
             expected.rightBound = 32767;
             expected.bottomBound = 32767;
             EXPECT_EQ(rdp.scissorAlign, expected);
         }},
        {"setRefreshRateV1", 9, command(Prefix, 9, 0xABCD003C), [this] { EXPECT_EQ(state.extendedRefreshRate, 60); }},
        {"vertexZTestV1", 10, command(Prefix, 10, 0xFFFFFF05),
         [this, &call] {
             EXPECT_EQ(rsp.vertexTestZIndex, rsp.vertexIndices[5]);
             EXPECT_EQ(call.testZ, DrawCall::TestZ::Begin);
         }},
        {"endVertexZTestV1", 11, command(Prefix, 11, 0xFFFFFFFF),
         [this, &call] {
             EXPECT_EQ(call.testZ, DrawCall::TestZ::End);
             EXPECT_EQ(rsp.vertexTestZState, 0);
         }},
        {"matrixGroupV1 pushed", 12,
         command(Prefix, 12, 0x1234,
                 {d::word(0xFC000000u | d::ext::groupSettingsWord({.push = 1, .decompose = 1, .position = 1,
                                                                   .rotation = 2, .scale = 3, .skew = 0,
                                                                   .perspective = 1, .vertex = 2, .tile = 3,
                                                                   .ordering = 0, .editable = 1, .aspect = 2,
                                                                   .texcoord = 1, .lookAt = 3}),
                          0xFFFFFFFF)}),
         [this] {
             ASSERT_EQ(rsp.modelViewGroupStackSize, 2);
             const TransformGroup& g = rsp.modelViewGroupStack[1];
             EXPECT_EQ(transformGroupText(g), "0x00001234 (POS 1 ROT 2 SCA 3 SKEW 0 PERSP 1 VERT 2 TC 1 TILE 3 "
                                              "LOOKAT 3 ORDER 0 ASPECT 2 EDIT 1)");
             EXPECT_EQ(g.decompose, 1);
             EXPECT_EQ(g.tag, 0u);
             EXPECT_EQ(rsp.projectionGroupStackSize, 1);
         }},
        // Every setting 0, not the defaults; without push the top entry is overwritten.
        {"matrixGroupV1 zero settings", 12, command(Prefix, 12, 0x99, {d::word(0, 0)}),
         [this] {
             ASSERT_EQ(rsp.modelViewGroupStackSize, 2);
             TransformGroup zero;
             zero.matrixId = 0x99;
             zero.decompose = zero.positionInterpolation = zero.rotationInterpolation = zero.scaleInterpolation = 0;
             zero.skewInterpolation = zero.perspectiveInterpolation = zero.tileInterpolation = 0;
             zero.lookAtInterpolation = zero.ordering = 0;
             EXPECT_EQ(rsp.modelViewGroupStack[1], zero);
         }},
        {"matrixGroupV1 projection", 12, command(Prefix, 12, 0x77, {d::word(0x3 | 0x1u << 17, 0)}),
         [this] {
             ASSERT_EQ(rsp.projectionGroupStackSize, 2);
             EXPECT_EQ(rsp.projectionGroupStack[1].matrixId, 0x77u);
             EXPECT_EQ(rsp.projectionGroupStack[1].ordering, 1);
         }},
        {"popMatrixGroupV1 count 0", 13, command(Prefix, 13, 0xFFFFFF00),
         [this] {
             EXPECT_EQ(rsp.modelViewGroupStackSize, 2);
             EXPECT_EQ(rsp.projectionGroupStackSize, 2);
         }},
        // Only the modelview stack: the projection flag is a bit of the sub-opcode field.
        {"popMatrixGroupV1", 13, command(Prefix, 13, 0x00000001),
         [this] {
             EXPECT_EQ(rsp.modelViewGroupStackSize, 1);
             EXPECT_EQ(rsp.projectionGroupStackSize, 2);
         }},
        {"forceUpscale2DV1", 14, command(Prefix, 14, 0xFFFFFFFF),
         [this] { EXPECT_NE(rdp.extendedFlags & RDP::ExtendedFlags::Upscale2D, 0u); }},
        {"forceTrueBilerpV1", 15, command(Prefix, 15, 0xFFFFFFFE),
         [this] { EXPECT_EQ((rdp.extendedFlags >> RDP::ExtendedFlags::TrueBilerpShift) & 3, 2u); }},
        {"forceScaleLODV1", 16, command(Prefix, 16, 0x00000001),
         [this] { EXPECT_NE(rdp.extendedFlags & RDP::ExtendedFlags::ScaleLOD, 0u); }},
        {"forceBranchV1", 17, command(Prefix, 17, 0xFFFFFFFF), [this] { EXPECT_EQ(rsp.extendedForceBranch, 1); }},
        {"setRenderToRAMV1", 18, command(Prefix, 18, 0xFFFFFFFF), [this] { EXPECT_EQ(state.renderToRAM, 1); }},
        {"editGroupByAddressV1", 19,
         command(Prefix, 19, d::segmented(2, 0x40), {d::word(d::ext::groupSettingsWord({.position = 3, .editable = 1}))}),
         [this, saved] {
             DrawData& data = frameLog().workload.drawData;
             EXPECT_EQ(data.transformGroups[1].positionInterpolation, 3);
             EXPECT_EQ(data.transformGroups[1].matrixId, 0x55u) << "an edit keeps the group's id";
             EXPECT_EQ(data.transformGroups[2].positionInterpolation, 2) << "not editable";
             EXPECT_EQ(rsp.modelViewGroupStackSize, 1);
             // The rows behind this one load vertices into the real lists again.
             data.transformGroups = saved->transformGroups;
             data.transformGroupIndices = saved->transformGroupIndices;
             data.transformAddressMap = saved->transformAddressMap;
         },
         [this, saved] {
             DrawData& data = frameLog().workload.drawData;
             saved->transformGroups = data.transformGroups;
             saved->transformGroupIndices = data.transformGroupIndices;
             saved->transformAddressMap = data.transformAddressMap;
             data.transformGroups.assign(3, TransformGroup());
             data.transformGroups[1].matrixId = 0x55;
             data.transformGroups[1].editable = 1;
             data.transformGroupIndices = {1, 2};
             data.transformAddressMap.clear();
             data.transformAddressMap.emplace(MatrixAddress, 0);
             data.transformAddressMap.emplace(MatrixAddress, 1);
             rsp.setSegment(2, MatrixAddress - 0x40);
         }},
        {"vertexV1", 20, command(Prefix, 20, 0xFFFF0203, {d::word(0xFFFFFFFF, VertexV1Address)}),
         [this, count] {
             EXPECT_EQ(frameLog().workload.drawData.vertexCount(), *count + 2);
             EXPECT_EQ(rsp.vertexIndices[3], *count);
             EXPECT_EQ(rsp.vertexIndices[4], *count + 1);
         },
         [this, count] {
             for (uint32_t i = 0; i < 12; ++i) {
                 sharedImage().storeWord(VertexV1Address + 4 * i, 0);
             }
             *count = frameLog().workload.drawData.vertexCount();
         }},
        stackRow("pushViewportV1", 21, rsp.viewportStackSize, true),
        stackRow("popViewportV1", 22, rsp.viewportStackSize, false),
        stackRow("pushScissorV1", 23, rdp.scissorStackSize, true),
        stackRow("popScissorV1", 24, rdp.scissorStackSize, false),
        stackRow("pushOtherModeV1", 25, rsp.otherModeStackSize, true),
        stackRow("popOtherModeV1", 26, rsp.otherModeStackSize, false),
        stackRow("pushCombineV1", 27, rdp.combineStackSize, true),
        stackRow("popCombineV1", 28, rdp.combineStackSize, false),
        stackRow("pushProjectionMatrixV1", 29, rsp.projectionStackSize, true),
        stackRow("popProjectionMatrixV1", 30, rsp.projectionStackSize, false),
        stackRow("pushEnvColorV1", 31, rdp.envColorStackSize, true),
        stackRow("popEnvColorV1", 32, rdp.envColorStackSize, false),
        stackRow("pushBlendColorV1", 33, rdp.blendColorStackSize, true),
        stackRow("popBlendColorV1", 34, rdp.blendColorStackSize, false),
        stackRow("pushFogColorV1", 35, rdp.fogColorStackSize, true),
        stackRow("popFogColorV1", 36, rdp.fogColorStackSize, false),
        stackRow("pushFillColorV1", 37, rdp.fillColorStackSize, true),
        stackRow("popFillColorV1", 38, rdp.fillColorStackSize, false),
        stackRow("pushPrimColorV1", 39, rdp.primColorStackSize, true),
        stackRow("popPrimColorV1", 40, rdp.primColorStackSize, false),
        stackRow("pushGeometryModeV1", 41, rsp.geometryModeStackSize, true),
        stackRow("popGeometryModeV1", 42, rsp.geometryModeStackSize, false),
        {"setDitherNoiseStrengthV1 512", 43, command(Prefix, 43, 0xFFFF0200),
         [this] { EXPECT_EQ(state.ditherNoiseStrength, 0.5f); }},
        {"setDitherNoiseStrengthV1 0", 43, command(Prefix, 43, 0xFFFF0000),
         [this] { EXPECT_EQ(state.ditherNoiseStrength, 0.0f); }},
        {"setDitherNoiseStrengthV1 1024", 43, command(Prefix, 43, 0x00000400),
         [this] { EXPECT_EQ(state.ditherNoiseStrength, 1.0f); }},
        {"setProjectionMatrixFloatV1", 45, command(Prefix, 45, MatrixAddress),
         [this] { EXPECT_EQ(rsp.extendedProjMatrix, Scaled); }, [] { storeFloatMatrix(MatrixAddress, Scaled); }},
        {"setViewMatrixFloatV1", 46, command(Prefix, 46, MatrixAddress),
         [this] { EXPECT_EQ(rsp.extendedViewMatrix, Scaled); }, [] { storeFloatMatrix(MatrixAddress, Scaled); }},
        {"setNearClippingV1 on", 47, command(Prefix, 47, 0xFFFFFFFF), [this] { EXPECT_EQ(rsp.NoN, 0); },
         [this] { rsp.setNoN(true); }},
        {"setNearClippingV1 off", 47, command(Prefix, 47, 0xFFFFFFFE), [this] { EXPECT_EQ(rsp.NoN, 1); }},
        // Load without the push bit in F3DEX2's sense (bit 0 clear): a push whatever table is loaded.
        {"matrixFloatV1 pushing", 48, command(Prefix, 48, 0xFFFFFF02, {d::word(0, MatrixAddress)}),
         [this, count] {
             EXPECT_EQ(size_t(rsp.modelViewStackSize), *count + 1);
             EXPECT_EQ(rsp.modelViewStack[rsp.modelViewStackSize - 1], Scaled);
         },
         [this, count] { *count = size_t(rsp.modelViewStackSize); }},
        {"matrixFloatV1 loading", 48, command(Prefix, 48, loadWithoutPush, {d::word(0, MatrixAddress)}),
         [this, count] {
             EXPECT_EQ(size_t(rsp.modelViewStackSize), *count);
             EXPECT_EQ(rsp.modelViewStack[rsp.modelViewStackSize - 1], Scaled);
         },
         [this, count] {
             *count = size_t(rsp.modelViewStackSize);
             rsp.modelViewStack[rsp.modelViewStackSize - 1] = float4x4::identity();
         }},
        {"setVertexSegmentV1", 49, command(Prefix, 49, 0xFFFFFFE3, {d::word(0x1000, 0x2000)}),
         [this] { EXPECT_EQ(rsp.vertexSegments[1], (RSP::VertexSegment{0x1000, 0x2000, 1})); }},
        {"setTexcoordWrapPointV1", 50, command(Prefix, 50, 0xFFF80028),
         [this] { EXPECT_EQ(state.texcoordWrapPoint, (std::array<float, 2>{-2.0f, 10.0f})); }},
        // The mode does not change, and still the pending call is closed.
        {"setRectAspectV1", 51, command(Prefix, 51, 0xFFFFFFFC),
         [this, flushes] {
             EXPECT_EQ(flushCount(), *flushes + 1);
             EXPECT_EQ(rdp.rectAspect, 0);
         },
         [this, flushes] {
             openDrawCall(state);
             *flushes = flushCount();
         }},
        {"setRectAspectV1 mode", 51, command(Prefix, 51, 0xFFFFFFFE), [this] { EXPECT_EQ(rdp.rectAspect, 2); }},
        {"setRectBatchV1", 52, command(Prefix, 52, 0x00000001), [this] { EXPECT_TRUE(rdp.rectBatch); }},
        {"setDrawScaleV1", 53, command(Prefix, 53, 0xFF800000u | 2u << 21 | 0x400u << 9 | 0x80u),
         [this] {
             EXPECT_EQ(RDP::ExtendedFlags::drawScale(rdp.extendedFlags), 0x80u);
             EXPECT_EQ(RDP::ExtendedFlags::drawScaleOrigin(rdp.extendedFlags), 0x400u);
             EXPECT_EQ(RDP::ExtendedFlags::drawScaleMode(rdp.extendedFlags), 2u);
         }},
        {"setDrawSuppressedV1", 54, command(Prefix, 54, 0x00000003), [this] { EXPECT_TRUE(rdp.drawSuppressed); }},
        {"setDrawSuppressedV1 off", 54, command(Prefix, 54, 0xFFFFFFFE), [this] { EXPECT_FALSE(rdp.drawSuppressed); }},
        {"setModernLightingSceneV1", 55, command(Prefix, 55, 0x00000001),
         [this] { EXPECT_TRUE(rdp.modernLightingScene); }},
        {"uiAlphaScopeV1 enter", 56, command(Prefix, 56, 1), [this] { EXPECT_EQ(rdp.uiAlphaScopeDepth, 1u); }},
        {"uiAlphaScopeV1 leave", 56, command(Prefix, 56, 0), [this] { EXPECT_EQ(rdp.uiAlphaScopeDepth, 0u); }},
        // Last, since it changes how the following addresses are translated.
        {"setRDRAMExtendedV1", 44, command(Prefix, 44, 0xFFFFFFFF), [this] { EXPECT_TRUE(state.extendedRDRAM); }},
    };
    return r;
}

TEST_F(ExtendedCommandTest, EveryCommandReachesItsStateAndSpansItsRecords) {
    for (const d::TableStyle& style : d::tableStyles()) {
        SCOPED_TRACE(style.name);
        begin(style);
        std::vector<bool> covered(GBI_EXTENDED::CommandCount, false);
        EXPECT_EQ(rsp.pushMask, style.pushMask);
        for (const Row& row : rows()) {
            SCOPED_TRACE(row.name);
            runRow(style, row);
            covered[row.subOpcode] = true;
        }
        for (uint32_t s = 0; s < GBI_EXTENDED::CommandCount; ++s) {
            EXPECT_TRUE(covered[s]) << "no row for sub-opcode " << s;
        }
        state.setExtendedRDRAM(false);
    }
}

TEST_F(ExtendedCommandTest, AnInvalidAlphaScopeCommandLeavesTheRDPAlone) {
    for (const d::TableStyle& style : d::tableStyles()) {
        SCOPED_TRACE(style.name);
        begin(style);
        rdp.uiAlphaScopeDepth = 1;
        for (uint32_t w1 : {2u, 0x100u, 0xFFFFFFFFu}) {
            SCOPED_TRACE(w1);
            d::ListAssembler list(RootAddress);
            list.add({d::hook::enable(style.noOp, Prefix), command(Prefix, 56, w1), style.end()});
            expectRuntimeError([&] { plantAndWalk(list); }, "Invalid UI replacement-alpha scope command");
            EXPECT_EQ(rdp.uiAlphaScopeDepth, 1u);
        }
        // The RDP's own refusal passes through unchanged.
        rdp.uiAlphaScopeDepth = 0;
        d::ListAssembler list(RootAddress);
        list.add({d::hook::enable(style.noOp, Prefix), command(Prefix, 56, 0), style.end()});
        expectRuntimeError([&] { plantAndWalk(list); }, "Unbalanced UI replacement-alpha scope");
        state.resetExtendedGBI();
    }
}

TEST_F(ExtendedCommandTest, AnUnknownSubOpcodeOrACutOffCommandIsRefused) {
    for (const d::TableStyle& style : d::tableStyles()) {
        SCOPED_TRACE(style.name);
        begin(style);
        for (uint32_t sub : {57u, 0x10Du, 0xFFFFFFu}) {
            SCOPED_TRACE(sub);
            d::ListAssembler list(RootAddress);
            list.add({d::hook::enable(style.noOp, Prefix), command(Prefix, sub, 0), style.end()});
            expectRuntimeError([&] { plantAndWalk(list); }, "Unsupported extended display-list opcode");
            state.resetExtendedGBI();
        }
        // A scissor alignment needs three records; the root ends after two.
        const ExtendedAlignment before = rdp.scissorAlign;
        d::ListAssembler cut(RootAddress);
        cut.add({d::hook::enable(style.noOp, Prefix), command(Prefix, 8, 0x123, {halves(1, 2, 3, 4)})});
        expectRuntimeError([&] { plantAndWalk(cut, true); }, "Truncated or invalid display-list command extent");
        EXPECT_EQ(rdp.scissorAlign, before);
        state.resetExtendedGBI();
    }
}

TEST(TransformGroupText, ShowsTheIdAndEverySettingButDecompose) {
    EXPECT_EQ(transformGroupText(TransformGroup()), "0xFFFFFFFF (POS 2 ROT 2 SCA 2 SKEW 2 PERSP 2 VERT 0 TC 0 TILE 2 "
                                                    "LOOKAT 2 ORDER 1 ASPECT 0 EDIT 0)");
    TransformGroup g;
    g.matrixId = 0xAB;
    g.decompose = 0;
    g.positionInterpolation = 255;
    g.editable = 1;
    EXPECT_EQ(transformGroupText(g), "0x000000AB (POS 255 ROT 2 SCA 2 SKEW 2 PERSP 2 VERT 0 TC 0 TILE 2 LOOKAT 2 "
                                     "ORDER 1 ASPECT 0 EDIT 1)");
}

} // namespace extended_commands_test
