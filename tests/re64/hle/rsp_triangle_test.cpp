// RSP triangles, vertex edits and the vertex depth test over vertices loaded through the RSP's own
// loaders from records in the guest image, read back from the current workload and its pair.

#include "rsp_scene_fixture.hpp"

#include "re64/hle/native_triangle_bounds.hpp"
#include "re64/frame/workload.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

namespace rsp_triangle_test {

using namespace RE64;
using re64_test::flushCount;
using re64_test::frameLog;
using re64_test::storeVertex16;

constexpr uint32_t CullFront = 0x1000; // F3D geometry-mode bits
constexpr uint32_t CullBack = 0x2000;
constexpr uint32_t VertexAddress = 0x210000;
constexpr uint32_t ColorImage = 0x100000;
constexpr uint32_t DepthUpdate = 0x20;

// Positions in 64ths: the projection is the identity, so w is 1 and the viewport (scale 160 x 120
// around 160, 120) puts slot 0 at (160, 120), slot 1 at (240, 120) and slot 2 at (160, 60).
const float4x4 Sixtyfourth(0.015625f, 0, 0, 0, 0, 0.015625f, 0, 0, 0, 0, 0.015625f, 0, 0, 0, 0, 1);
const re64_test::Vertex16 Vertices[] = {
    {0, 0, 0, 32, 64, 0x10203040},    {32, 0, 0, 64, 96, 0x50607080},  {0, 32, 0, -32, 16, 0x90A0B0C0},
    {-64, -64, 0, 0, 0, 0xD0E0F0FF}, {16, -16, 0, 0, 0, 0x01020304}, {64, 64, 0, 0, 0, 0x05060708},
};
// Slots 0, 1, 2 in quarter pixels.
const FixedRect TriangleBox(640, 240, 960, 480);

class RSPTriangleTest : public re64_test::F3DSceneTest {
protected:
    RSPTriangleTest() : F3DSceneTest(Sixtyfourth, float4x4::identity()) {
        rsp.setTexture(0, 0, 1, 0x8000, 0x8000);
        rdp.setColorImage(0, 2, 320, ColorImage);
        rdp.setScissor(0, 0, 0, 1280, 960);
        for (uint32_t i = 0; i < std::size(Vertices); ++i) {
            storeVertex16(VertexAddress + 16 * i, Vertices[i]);
        }
        rsp.setVertex(VertexAddress, uint32_t(std::size(Vertices)), 0);
        clearLog();
    }

    Workload& workload() { return state.currentWorkload(); }
    DrawData& data() { return workload().drawData; }
    FramebufferPair& pair() { return workload().fbPairs[uint32_t(workload().currentFramebufferPairIndex())]; }
    std::vector<uint32_t> lastFace() { return {data().faceIndices.end() - 3, data().faceIndices.end()}; }
    std::vector<uint32_t> slotIndices(uint32_t a, uint32_t b, uint32_t c) {
        return {rsp.vertexIndices[a], rsp.vertexIndices[b], rsp.vertexIndices[c]};
    }
    const GameCall& lastGameCall() {
        const Projection& projection = pair().projections[pair().projectionCount - 1];
        return projection.gameCalls[projection.gameCallCount - 1];
    }

    // What a full sync in the middle of a task leaves: the workload handed over, the next one begun,
    // and the game naming its colour image again. The RSP's slots stay as they were.
    void fullSync() {
        state.flush();
        state.submitFramebufferPair(FramebufferPair::FlushReason::ProcessDisplayListsEnd);
        state.nextWorkloadNeeded = true;
        ASSERT_TRUE(state.prepareNextWorkload(true));
        rdp.setColorImage(0, 2, 320, ColorImage + 0x40000);
    }

    // Draw data, call and pair as a triangle would change them.
    struct Trace {
        size_t faces;
        size_t projections;
        uint32_t pairProjections;
        uint32_t pairs;
        uint32_t triangles;
        size_t vertices;
        bool operator==(const Trace&) const = default;
    };
    Trace trace() {
        return {data().faceIndices.size(), data().viewTransforms.size(), pair().projectionCount,
                workload().fbPairCount,    state.drawCall.triangleCount,  data().vertexCount()};
    }
};

TEST_F(RSPTriangleTest, CullBitsChooseTheWindingOrDropTheTriangle) {
    struct Row {
        const char* name;
        uint32_t cull;
        std::array<uint32_t, 3> order; // slots, as they reach the face list
        bool drawn;
    };
    const Row rows[] = {
        {"no cull bits", 0, {0, 1, 2}, true},
        {"back faces culled", CullBack, {0, 1, 2}, true},
        {"front faces culled", CullFront, {2, 1, 0}, true},
        {"both faces culled", CullFront | CullBack, {}, false},
    };
    uint32_t image = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        rsp.clearGeometryMode(CullFront | CullBack);
        rsp.setGeometryMode(row.cull);
        // A new image each time: a drawn triangle starts a pair and a projection in it.
        rdp.setColorImage(0, 2, 320, ColorImage + 0x40000 * ++image);
        const Trace before = trace();
        const auto used = rsp.usedVertexSlots;
        rsp.drawIndexedTri(0, 1, 2);
        if (!row.drawn) {
            EXPECT_EQ(trace(), before);
            EXPECT_EQ(rsp.usedVertexSlots, used);
            continue;
        }
        EXPECT_EQ(lastFace(), slotIndices(row.order[0], row.order[1], row.order[2]));
        EXPECT_EQ(workload().fbPairCount, before.pairs + 1);
        EXPECT_EQ(pair().colorAddress, ColorImage + 0x40000 * image);
        EXPECT_EQ(pair().projectionCount, 1u);
        EXPECT_EQ(state.drawCall.triangleCount, 1u);
        EXPECT_EQ(rsp.usedVertexSlots.count(), 3u);
    }
}

TEST_F(RSPTriangleTest, TrianglesShareAProjectionAndADrawCallUntilSomethingChanges) {
    const size_t records = data().viewTransforms.size();
    rsp.drawIndexedTri(0, 1, 2);
    rsp.drawIndexedTri(2, 1, 3);
    EXPECT_EQ(data().viewTransforms.size(), records);
    EXPECT_EQ(pair().projectionCount, 1u);
    EXPECT_EQ(state.drawCall.triangleCount, 2u);
    EXPECT_EQ(flushCount(), 0);
    EXPECT_EQ(pair().projections[0].transformIndex, rsp.viewProjIndex);
    EXPECT_EQ(pair().projections[0].type, Projection::Type::Orthographic);

    // A clip ratio takes effect with the next load: a second record with the same matrices.
    rsp.setClipRatioEdge(0, 2);
    rsp.drawIndexedTri(0, 1, 3);
    EXPECT_EQ(data().viewTransforms.size(), records);
    rsp.setVertex(VertexAddress, 3, 0);
    rsp.drawIndexedTri(0, 1, 2);
    ASSERT_EQ(data().viewTransforms.size(), records + 1);
    EXPECT_EQ(fromInterop(data().viewTransforms[records]), fromInterop(data().viewTransforms[records - 1]));
    EXPECT_EQ(fromInterop(data().projTransforms[records]), fromInterop(data().projTransforms[records - 1]));
    EXPECT_EQ(fromInterop(data().viewProjTransforms[records]), fromInterop(data().viewProjTransforms[records - 1]));
    EXPECT_EQ(data().clipRatios[records], (std::array<int16_t, 4>{2, 1, -1, -1}));
    EXPECT_EQ(pair().projectionCount, 2u);
    EXPECT_EQ(flushCount(), 1);
    EXPECT_EQ(pair().projections[0].gameCalls[0].callDesc.triangleCount, 3u);
}

TEST_F(RSPTriangleTest, TheCallTakesTheTextureSettingsAndTheVertexTransforms) {
    rsp.drawIndexedTri(0, 1, 2);
    DrawCall& call = state.drawCall;
    EXPECT_EQ(call.textureOn, 1);
    EXPECT_EQ(call.textureTile, 0);
    EXPECT_EQ(call.textureLevels, 1);
    EXPECT_EQ(call.minWorldIndex, rsp.worldIndex);
    EXPECT_EQ(call.maxWorldIndex, rsp.worldIndex);
    EXPECT_EQ(call.rspTriangles, 1);
    EXPECT_EQ(call.modernLightingEligible, 1); // the world matrix is the model matrix
    EXPECT_EQ(call.vertexFlag, 0);

    // A second transform widens the range; new texture settings close the call, which keeps the
    // settings its triangles were drawn with.
    const uint16_t first = rsp.worldIndex;
    rsp.matrix(ModelViewAddress, Load);
    rsp.setVertex(VertexAddress, 3, 3);
    rsp.drawIndexedTri(0, 1, 3);
    EXPECT_EQ(call.minWorldIndex, first);
    EXPECT_EQ(call.maxWorldIndex, rsp.worldIndex);
    EXPECT_GT(rsp.worldIndex, first);
    rsp.setTexture(3, 2, 1, 0x8000, 0x8000);
    rsp.drawIndexedTri(3, 4, 5);
    ASSERT_EQ(flushCount(), 1);
    EXPECT_EQ(lastGameCall().callDesc.textureTile, 0);
    EXPECT_EQ(lastGameCall().callDesc.textureLevels, 1);
    EXPECT_EQ(call.textureTile, 3);
    EXPECT_EQ(call.textureLevels, 3);
    EXPECT_EQ(call.triangleCount, 1u);
    EXPECT_EQ(call.minWorldIndex, rsp.worldIndex);

    // A vertex without a model matrix makes the call ineligible.
    data().modelTransformFlags[rsp.worldIndex] = 0;
    rsp.drawIndexedTri(3, 4, 5);
    EXPECT_EQ(call.modernLightingEligible, 0);
}

TEST_F(RSPTriangleTest, TaggedGroupsSplitDrawCallsUnderTheGameMicrocode) {
    // Vertices of slots 3..5 under a matrix group whose id has its top bits set.
    rsp.matrixId(0x10000001, false, false, 1, 2, 2, 2, 2, 2, 0, 0, 2, 2, 1, 0, 0, false, false);
    rsp.matrix(ModelViewAddress, Load);
    rsp.setVertex(VertexAddress, 3, 3);
    const struct {
        const char* name;
        GBIFamily family;
        bool tagged;
    } rows[] = {{"F3D", GBIFamily::F3D, false}, {"F3DQRN", GBIFamily::F3DQRN, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        gbi.family = uint32_t(row.family);
        const int flushed = flushCount();
        rsp.drawIndexedTri(0, 1, 2);
        rsp.drawIndexedTri(3, 4, 5);
        EXPECT_EQ(state.drawCall.vertexFlag, uint8_t(row.tagged));
        EXPECT_EQ(state.drawCall.modernLightingEligible, uint8_t(!row.tagged));
        EXPECT_EQ(flushCount(), flushed + (row.tagged ? 1 : 0));
        state.flush();
    }
}

TEST_F(RSPTriangleTest, TheTriangleWidensThePairsAreas) {
    struct Row {
        const char* name;
        FixedRect scissor;
        uint32_t otherModeL;
        FixedRect drawn;
        FixedRect depth;
        FixedRect viewport;
    };
    const Row rows[] = {
        {"no depth update", FixedRect(0, 0, 1280, 960), 0, TriangleBox, FixedRect(), FixedRect(0, 0, 1280, 960)},
        {"depth update", FixedRect(0, 0, 1280, 960), DepthUpdate, TriangleBox, TriangleBox, FixedRect(0, 0, 1280, 960)},
        {"scissor cuts the triangle", FixedRect(700, 0, 1280, 400), DepthUpdate, FixedRect(700, 240, 960, 400),
         FixedRect(700, 240, 960, 400), FixedRect(700, 0, 1280, 400)},
        {"scissor misses the triangle", FixedRect(0, 600, 200, 900), DepthUpdate, FixedRect(), FixedRect(),
         FixedRect(0, 600, 200, 900)},
        {"null scissor", FixedRect(), DepthUpdate, FixedRect(), FixedRect(), FixedRect()},
    };
    uint32_t image = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        rdp.setColorImage(0, 2, 320, ColorImage + 0x40000 * ++image);
        rdp.scissorStack[0] = row.scissor;
        rsp.setOtherModeL(1, 5, row.otherModeL);
        rsp.drawIndexedTri(0, 1, 2);
        EXPECT_EQ(state.drawCall.triangleCount, 1u);
        EXPECT_EQ(lastFace(), slotIndices(0, 1, 2));
        EXPECT_EQ(pair().scissorRect, row.scissor);
        EXPECT_EQ(pair().drawColorRect, row.drawn);
        EXPECT_EQ(pair().drawDepthRect, row.depth);
        EXPECT_EQ(pair().viewportRect, row.viewport);
    }
}

TEST_F(RSPTriangleTest, ClipRatiosBoundTheViewportArea) {
    // Ratios 2 and -1 on x: from 160 - 2 x 160 = -160 to 320 pixels; on y the default 0..240.
    rsp.setClipRatioEdge(0, 2);
    rsp.setVertex(VertexAddress, 3, 0);
    rdp.scissorStack[0] = FixedRect(-8192, -8192, 8192, 8192);
    rsp.drawIndexedTri(0, 1, 2);
    EXPECT_EQ(pair().viewportRect, FixedRect(-640, 0, 1280, 960));
}

TEST_F(RSPTriangleTest, ScreenOverridesMoveTheBounds) {
    // Slot 2 moved to (100.25, 30.5): the box reaches from 100.25 to 240 and from 30.5 to 120.
    rsp.modifyVertex(2, 0x18, (uint32_t(401) << 16) | 122);
    rsp.drawIndexedTri(0, 1, 2);
    EXPECT_EQ(pair().drawColorRect, FixedRect(401, 122, 960, 480));
}

TEST_F(RSPTriangleTest, WithoutOverridesTheBoundsMapLikeTheLoadedScreenPositions) {
    // A perspective projection: w = -z, with every vertex 2 to 4 units in front.
    const float4x4 perspective(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, -1, -1, 0, 0, -0.5f, 0);
    re64_test::storeFloatMatrix(ProjectionAddress, perspective);
    rsp.matrixFloat(ProjectionAddress, ProjectionBit | Load);
    const re64_test::Vertex16 deep[] = {{-40, 30, -128, 0, 0, 0}, {70, 10, -192, 0, 0, 0}, {5, -60, -256, 0, 0, 0},
                                        {-90, -20, -160, 0, 0, 0}, {33, 77, -224, 0, 0, 0}};
    for (uint32_t i = 0; i < std::size(deep); ++i) {
        storeVertex16(VertexAddress + 16 * i, deep[i]);
    }
    rsp.setVertex(VertexAddress, uint32_t(std::size(deep)), 0);
    const interop::RSPViewport& viewport = rsp.viewportStack[0];
    for (uint32_t a = 0; a < std::size(deep); ++a) {
        for (uint32_t b = a + 1; b < std::size(deep); ++b) {
            for (uint32_t c = b + 1; c < std::size(deep); ++c) {
                SCOPED_TRACE(testing::Message() << a << b << c);
                const uint32_t v[3] = {rsp.vertexIndices[a], rsp.vertexIndices[b], rsp.vertexIndices[c]};
                float4 clip[3];
                float2 screen[3];
                double low[2] = {1e9, 1e9};
                double high[2] = {-1e9, -1e9};
                for (uint32_t k = 0; k < 3; ++k) {
                    clip[k] = data().clipPositions[v[k]];
                    const float3& p = data().screenPositions[v[k]];
                    screen[k] = float2(p.x, p.y);
                    low[0] = std::min(low[0], double(p.x));
                    low[1] = std::min(low[1], double(p.y));
                    high[0] = std::max(high[0], double(p.x));
                    high[1] = std::max(high[1], double(p.y));
                }
                const FixedRect expected(int32_t(std::floor(low[0] * 4)), int32_t(std::floor(low[1] * 4)),
                                         int32_t(std::ceil(high[0]) * 4), int32_t(std::ceil(high[1]) * 4));
                const FixedRect scissor(-8192, -8192, 8192, 8192);
                EXPECT_EQ(nativeTriangleBounds(clip, viewport, scissor, false, nullptr, 0), expected);
                EXPECT_EQ(nativeTriangleBounds(clip, viewport, scissor, false, screen, 7), expected);
            }
        }
    }
}

TEST_F(RSPTriangleTest, SuppressedTrianglesLeaveNoTrace) {
    rdp.setDrawSuppressed(true);
    const Trace before = trace();
    rsp.drawIndexedTri(0, 1, 2);
    EXPECT_EQ(trace(), before);
    rdp.setDrawSuppressed(false);
    rsp.drawIndexedTri(0, 1, 2);
    EXPECT_EQ(state.drawCall.triangleCount, 1u);
}

TEST_F(RSPTriangleTest, TexcoordsWidenTheCallTiles) {
    rsp.drawIndexedTri(3, 4, 5); // loads the draw state, which sets the call's tiles
    data().callTiles.assign(1, DrawCallTile{});
    DrawCallTile& tile = data().callTiles[0];
    tile.minTexcoord[0] = tile.minTexcoord[1] = 1000;
    tile.maxTexcoord[0] = tile.maxTexcoord[1] = -1000;
    state.drawCall.tileIndex = 0;
    state.drawCall.tileCount = 1;
    rsp.drawIndexedTri(0, 1, 2);
    // s: 0.5, 1.0, -0.5 texels; t: 1.0, 1.5, 0.25 (S10.5 times the scale 0.5).
    ASSERT_EQ(state.drawCall.tileCount, 1u);
    EXPECT_EQ(data().callTiles[0].minTexcoord[0], 0);
    EXPECT_EQ(data().callTiles[0].maxTexcoord[0], 1);
    EXPECT_EQ(data().callTiles[0].minTexcoord[1], 0);
    EXPECT_EQ(data().callTiles[0].maxTexcoord[1], 2);
}

TEST_F(RSPTriangleTest, ModifyVertexEditsInPlaceUntilATriangleUsesTheVertex) {
    const size_t vertices = data().vertexCount();
    const uint32_t original = rsp.vertexIndices[1];

    // Screen x and y before any triangle: the vertex itself, with an override record.
    rsp.modifyVertex(1, 0x18, (uint32_t(uint16_t(-8)) << 16) | 20);
    EXPECT_EQ(data().vertexCount(), vertices);
    EXPECT_EQ(data().screenPositions[original].x, -2.0f);
    EXPECT_EQ(data().screenPositions[original].y, 5.0f);
    const uint32_t record = data().positionOverrideIndices[original];
    EXPECT_EQ(data().positionOverrides[record + 1], 1u);

    rsp.drawIndexedTri(0, 1, 2);
    rsp.modifyVertex(1, 0x10, 0xAABBCCDD);
    ASSERT_EQ(data().vertexCount(), vertices + 1);
    const uint32_t copy = rsp.vertexIndices[1];
    EXPECT_EQ(copy, vertices);
    EXPECT_FALSE(rsp.usedVertexSlots.test(1));
    // The drawn triangle keeps the old vertex and its colour.
    EXPECT_EQ(data().faceIndices[data().faceIndices.size() - 2], original);
    EXPECT_EQ(std::vector<uint8_t>(data().colors.begin() + original * 4, data().colors.begin() + original * 4 + 4),
              (std::vector<uint8_t>{0x50, 0x60, 0x70, 0x80}));
    EXPECT_EQ(std::vector<uint8_t>(data().colors.begin() + copy * 4, data().colors.begin() + copy * 4 + 4),
              (std::vector<uint8_t>{0xAA, 0xBB, 0xCC, 0xDD}));
    EXPECT_EQ(data().fogIndices[copy], 0);
    EXPECT_EQ(data().lightIndices[copy], 0);
    EXPECT_EQ(data().lightCounts[copy], 0);
    // Everything else came along, the screen override included.
    EXPECT_EQ(std::vector<float>(data().positions.begin() + copy * 3, data().positions.begin() + copy * 3 + 3),
              std::vector<float>(data().positions.begin() + original * 3, data().positions.begin() + original * 3 + 3));
    EXPECT_EQ(data().worldIndices[copy], data().worldIndices[original]);
    EXPECT_EQ(data().clipPositions[copy], data().clipPositions[original]);
    EXPECT_EQ(data().screenPositions[copy], data().screenPositions[original]);
    const uint32_t copyRecord = data().positionOverrideIndices[copy];
    EXPECT_NE(copyRecord, record);
    EXPECT_EQ(std::vector<uint32_t>(data().positionOverrides.begin() + copyRecord,
                                    data().positionOverrides.begin() + copyRecord + 3),
              (std::vector<uint32_t>{copy, 1u, (uint32_t(uint16_t(-8)) << 16) | 20}));

    // The copy is not used yet: the next edit stays on it.
    rsp.modifyVertex(1, 0x1C, 0x8000);
    EXPECT_EQ(data().vertexCount(), vertices + 1);
    EXPECT_EQ(data().screenPositions[copy].z, 0.5f);
    EXPECT_EQ(data().positionOverrides[copyRecord + 1], 3u);
}

TEST_F(RSPTriangleTest, ModifyVertexFieldsAndSlotsOutsideTheBuffer) {
    const uint32_t v = rsp.vertexIndices[0];
    data().lookAtIndices[v] = 5;
    rsp.modifyVertex(0, 0x14, 0xFFE00020);
    EXPECT_EQ(data().texcoords[v * 2], -1.0f);
    EXPECT_EQ(data().texcoords[v * 2 + 1], 1.0f);
    EXPECT_EQ(data().lookAtIndices[v], 0);

    // Other kinds and slot 256 change nothing.
    const std::vector<uint8_t> colors = data().colors;
    const std::vector<float> texcoords = data().texcoords;
    const size_t overrides = data().positionOverrides.size();
    rsp.modifyVertex(0, 0x20, 0x12345678);
    rsp.modifyVertex(256, 0x10, 0x12345678);
    rsp.modifyVertex(256, 0x18, 0x12345678);
    EXPECT_EQ(data().colors, colors);
    EXPECT_EQ(data().texcoords, texcoords);
    EXPECT_EQ(data().positionOverrides.size(), overrides);
}

TEST_F(RSPTriangleTest, VertexTestZDrawsADegenerateTriangleBetweenTwoMarks) {
    rsp.vertexTestZ(3);
    const uint32_t v = rsp.vertexIndices[3];
    EXPECT_EQ(lastFace(), (std::vector<uint32_t>{v, v, v}));
    EXPECT_EQ(data().faceIndices.size(), 3u);
    EXPECT_EQ(state.drawCall.triangleCount, 1u);
    EXPECT_EQ(state.drawCall.testZ, DrawCall::TestZ::Begin); // loaded while the test was on
    EXPECT_EQ(state.drawCall.testZIndex, v);
    EXPECT_EQ(rsp.vertexTestZIndex, v);
    EXPECT_EQ(rsp.vertexTestZState, 0);
    EXPECT_TRUE(state.drawStatus.isChanged(DrawAttribute::Extended)); // marked again afterwards
    EXPECT_TRUE(pair().drawColorRect.isNull()); // a point covers nothing

    // The end mark closes the test's call and draws the vertex again, raw.
    rsp.endVertexTestZ();
    ASSERT_EQ(flushCount(), 1);
    EXPECT_EQ(lastGameCall().callDesc.testZ, DrawCall::TestZ::Begin);
    EXPECT_EQ(state.drawCall.testZ, DrawCall::TestZ::End);
    EXPECT_EQ(lastFace(), (std::vector<uint32_t>{v, v, v}));
    EXPECT_EQ(rsp.vertexTestZState, 0);

    rsp.drawIndexedTri(0, 1, 2);
    EXPECT_EQ(flushCount(), 2);
    EXPECT_EQ(state.drawCall.testZ, DrawCall::TestZ::None);
}

TEST_F(RSPTriangleTest, SlotsFromBeforeAFullSyncNameNoVertex) {
    const uint32_t oldVertex = rsp.vertexIndices[1];
    fullSync();
    ASSERT_EQ(data().vertexCount(), 0u);
    // Two new vertices in other slots: the old indices 0 and 1 exist again, but not for these slots.
    rsp.setVertex(VertexAddress, 2, 10);
    rsp.setVertex(VertexAddress + 32, 1, 12);
    rsp.drawIndexedTri(10, 11, 12);
    ASSERT_EQ(state.drawCall.triangleCount, 1u);

    struct Row {
        const char* name;
        std::function<void()> call;
    };
    const Row rows[] = {
        {"triangle on the old slots", [&] { rsp.drawIndexedTri(0, 1, 2); }},
        {"one old slot", [&] { rsp.drawIndexedTri(10, 11, 1); }},
        {"slot past the buffer", [&] { rsp.drawIndexedTri(10, 11, 256); }},
        {"raw index past the workload", [&] { rsp.drawIndexedTri(0, 1, 3, true); }},
        {"vertex test on an old slot", [&] { rsp.vertexTestZ(1); }},
        {"edit of an old slot", [&] { rsp.modifyVertex(1, 0x10, 0xFFFFFFFF); }},
        {"screen edit of an old slot", [&] { rsp.modifyVertex(1, 0x18, 0x00100010); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Trace before = trace();
        const std::vector<uint8_t> colors = data().colors;
        const std::vector<float3> screen = data().screenPositions;
        const size_t overrides = data().positionOverrides.size();
        clearLog();
        row.call();
        EXPECT_EQ(trace(), before);
        EXPECT_EQ(data().colors, colors);
        EXPECT_EQ(data().screenPositions, screen);
        EXPECT_EQ(data().positionOverrides.size(), overrides);
        EXPECT_EQ(rsp.vertexTestZState, 0);
        EXPECT_FALSE(state.drawStatus.isChanged());
    }
    EXPECT_EQ(rsp.vertexIndices[1], oldVertex);

    // Raw indices inside the workload draw.
    rsp.drawIndexedTri(0, 1, 2, true);
    EXPECT_EQ(lastFace(), (std::vector<uint32_t>{0, 1, 2}));
    // Reloaded, the slots draw again.
    rsp.setVertex(VertexAddress, 3, 0);
    rsp.drawIndexedTri(0, 1, 2);
    EXPECT_EQ(lastFace(), slotIndices(0, 1, 2));
}

TEST_F(RSPTriangleTest, SlotsNeverLoadedSinceTheResetNameNoVertex) {
    rsp.reset();
    rsp.setGBI(&gbi);
    rsp.setViewport(ViewportAddress);
    rsp.setVertex(VertexAddress, 3, 0);
    const Trace before = trace();
    rsp.drawIndexedTri(0, 1, 7); // slot 7 holds index 0, a vertex, but not one it loaded
    EXPECT_EQ(trace(), before);
    rsp.drawIndexedTri(0, 1, 2);
    EXPECT_EQ(state.drawCall.triangleCount, 1u);
}

} // namespace rsp_triangle_test

namespace rsp_triangle_test {

// The new workload's lists start from their neutral entries; indices kept from the last workload
// would point past them or at other records.
TEST_F(RSPTriangleTest, AFullSyncInTheMiddleOfATaskRecordsTheTransformsInForceAgain) {
    const float4x4 world = fromInterop(data().worldTransforms[rsp.worldIndex]);
    const float4x4 viewProj = fromInterop(data().viewProjTransforms[rsp.viewProjIndex]);
    ASSERT_NE(rsp.worldIndex, 0);
    ASSERT_NE(rsp.viewProjIndex, 0);
    fullSync();
    ASSERT_EQ(data().worldTransforms.size(), 1u);
    ASSERT_EQ(data().viewProjTransforms.size(), 1u);

    rsp.setVertex(VertexAddress, 3, 0);
    ASSERT_EQ(data().worldTransforms.size(), 2u);
    ASSERT_EQ(data().viewProjTransforms.size(), 2u);
    EXPECT_EQ(data().worldIndices.back(), 1u);
    EXPECT_EQ(data().viewProjIndices.back(), 1u);
    const float4x4 newWorld = fromInterop(data().worldTransforms[1]);
    const float4x4 newViewProj = fromInterop(data().viewProjTransforms[1]);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            SCOPED_TRACE(testing::Message() << "row " << r << " column " << c);
            EXPECT_NEAR(newWorld[r][c], world[r][c], 1e-6f);
            EXPECT_EQ(newViewProj[r][c], viewProj[r][c]);
        }
    }
    rsp.drawIndexedTri(0, 1, 2);
    ASSERT_EQ(pair().projectionCount, 1u);
    EXPECT_EQ(pair().projections[0].transformIndex, 1u);
    EXPECT_EQ(state.drawCall.triangleCount, 1u);
}

} // namespace rsp_triangle_test
