// Vertex loading: records written into the guest image, loaded through the RSP's own operations and
// read back from the current workload's draw data list by list.

#include "rsp_scene_fixture.hpp"

#include "re64/gbi/gbi.hpp"
#include "re64/hle/interpreter.hpp"
#include "re64/frame/workload.hpp"

#include <array>
#include <cstring>
#include <utility>
#include <vector>

namespace rsp_vertex_test {

using namespace RE64;
using re64_test::expectRuntimeError;
using re64_test::sharedImage;
using re64_test::storeVertex16;

constexpr uint32_t VertexAddress = 0x210000;
constexpr uint32_t LightAddress = 0x220000;
constexpr uint32_t ColorTableAddress = 0x230000;
constexpr uint32_t SegmentAddress = 0x240000;
constexpr uint32_t Lighting = 0x00020000;
constexpr uint32_t TextureGen = 0x00060000;
constexpr uint32_t TextureGenLinear = 0x00080000;
constexpr uint32_t PointLighting = 0x00400000;

const float4x4 Translation(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1);
const float4x4 Perspective(1.5f, 0, 0, 0, 0, 2, 0, 0, 0, 0, -1, -1, 0, 0, -0.2f, 0);

class RSPVertexTest : public re64_test::F3DSceneTest {
protected:
    RSPVertexTest() : F3DSceneTest(Translation, Perspective) { rsp.setTexture(0, 0, 1, 0x8000, 0xFFFF); }

    DrawData& data() { return re64_test::frameLog().workload.drawData; }
    Workload& workload() { return re64_test::frameLog().workload; }
};

TEST_F(RSPVertexTest, AStandardLoadAppendsEveryPerVertexList) {
    storeVertex16(VertexAddress, {1, 2, 3, 32, -64, 0x11223344});
    storeVertex16(VertexAddress + 16, {-4, 5, -6, 0, 16, 0xAABBCCDD});
    const size_t base = data().vertexCount();
    rsp.setVertex(VertexAddress, 2, 4);

    ASSERT_EQ(data().vertexCount(), base + 2);
    EXPECT_EQ(std::vector<float>(data().positions.end() - 6, data().positions.end()),
              (std::vector<float>{1, 2, 3, -4, 5, -6}));
    EXPECT_EQ(std::vector<uint8_t>(data().colors.end() - 8, data().colors.end()),
              (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44, 0xAA, 0xBB, 0xCC, 0xDD}));
    // s = 32 (1.0) times 0.5; t = -64 (-2.0) times 0xFFFF / 65536.
    EXPECT_EQ(std::vector<float>(data().texcoords.end() - 4, data().texcoords.end()),
              (std::vector<float>{0.5f, float(-64.0 * 0xFFFF / 2097152.0), 0.0f, float(16.0 * 0xFFFF / 2097152.0)}));
    EXPECT_EQ(data().velocities.size(), data().positions.size());
    EXPECT_EQ(data().texcoordVelocities.size(), data().texcoords.size());
    EXPECT_EQ(rsp.vertexIndices[4], base);
    EXPECT_EQ(rsp.vertexIndices[5], base + 1);

    ASSERT_EQ(data().worldTransforms.size(), 2u); // index 0 made valid by the reset, then this load
    EXPECT_EQ(data().worldIndices.back(), 1);
    EXPECT_EQ(fromInterop(data().worldTransforms[1]), Translation);
    EXPECT_EQ(data().transformCameraIndices.back(), DrawData::NoCamera);
    EXPECT_EQ(data().billboardAnchors.back(), F3DQRNBillboardAnchor{});
    EXPECT_EQ(data().transformAddresses.back(), ModelViewAddress);
    EXPECT_EQ(data().transformPhysicalAddresses.back(), ModelViewAddress);
    EXPECT_EQ(workload().transformVertexStarts.back(), base);
    EXPECT_EQ(data().modelTransformFlags.back(), 1);
    EXPECT_EQ(data().transformAddressMap.count(ModelViewAddress), 1u);

    const float4x4 mvp = mul(Translation, Perspective);
    const float4 clip = mul(float4(1, 2, 3, 1), mvp);
    EXPECT_EQ(data().clipPositions[base], clip);
    const interop::RSPViewport& vp = rsp.viewportStack[0];
    EXPECT_EQ(data().screenPositions[base],
              float3(clip.x / clip.w * vp.scale.x + vp.translate.x, -clip.y / clip.w * vp.scale.y + vp.translate.y,
                     clip.z / clip.w * vp.scale.z + vp.translate.z));
    EXPECT_EQ(data().viewProjIndices.back(), rsp.viewProjIndex);
    EXPECT_EQ(data().lightCounts.back(), 0);
    EXPECT_EQ(data().lookAtIndices.back(), 0);

    // A second load under the same matrix shares the world transform and projection.
    rsp.setVertex(VertexAddress, 1, 0);
    EXPECT_EQ(data().worldTransforms.size(), 2u);
    EXPECT_EQ(data().worldIndices.back(), 1);
    EXPECT_EQ(data().vertexCount(), base + 3);
}

TEST_F(RSPVertexTest, LoadsOutsideTheSlotsOrTheImageChangeNothing) {
    rsp.setVertex(VertexAddress, 7, 250);
    EXPECT_EQ(data().worldTransforms.size(), 1u);
    EXPECT_EQ(rsp.modelViewProjChanged, 1);
    const size_t vertices = data().vertexCount();
    expectRuntimeError([&] { rsp.setVertex(0x7FFFF0, 2, 0); }, "Display-list data outside RDRAM");
    EXPECT_EQ(data().vertexCount(), vertices);
    EXPECT_EQ(data().worldTransforms.size(), 1u);
    rsp.vertexColorTableAddress = 0x7FFFFC;
    sharedImage().storeByte(VertexAddress + 7, 8);
    expectRuntimeError([&] { rsp.setVertexQZ(VertexAddress, 1, 0); }, "Display-list data outside RDRAM");
    EXPECT_EQ(data().vertexCount(), vertices);

    // Count 0 records the transform and the records but no vertex.
    rsp.setVertex(VertexAddress, 0, 0);
    EXPECT_EQ(data().worldTransforms.size(), 2u);
    EXPECT_EQ(data().viewTransforms.size(), 2u);
    EXPECT_EQ(data().vertexCount(), vertices);
}

TEST_F(RSPVertexTest, AQZRecordTakesItsColourFromTheTableAtItsOffset) {
    rsp.vertexColorTableAddress = ColorTableAddress;
    for (uint32_t i = 0; i < 4; ++i) {
        sharedImage().storeWord(ColorTableAddress + 4 * i, 0x10203040u * (i + 1));
    }
    sharedImage().storeHalf(VertexAddress + 0, 7);
    sharedImage().storeHalf(VertexAddress + 2, 8);
    sharedImage().storeHalf(VertexAddress + 4, 9);
    sharedImage().storeByte(VertexAddress + 7, 8);
    sharedImage().storeHalf(VertexAddress + 8, 64);
    sharedImage().storeHalf(VertexAddress + 10, 32);
    rsp.setVertexQZ(VertexAddress, 1, 0);
    EXPECT_EQ(std::vector<float>(data().positions.end() - 3, data().positions.end()), (std::vector<float>{7, 8, 9}));
    EXPECT_EQ(std::vector<uint8_t>(data().colors.end() - 4, data().colors.end()),
              (std::vector<uint8_t>{0x30, 0x60, 0x90, 0xC0}));
    EXPECT_EQ(data().texcoords[data().texcoords.size() - 2], 1.0f);
}

TEST_F(RSPVertexTest, AnExtendedVertexCarriesItsVelocity) {
    storeVertex16(VertexAddress, {5, 6, 7, 0, 0, 0});
    sharedImage().storeHalf(VertexAddress + 16, 5);
    sharedImage().storeHalf(VertexAddress + 18, 6);
    sharedImage().storeHalf(VertexAddress + 20, 7);
    storeVertex16(VertexAddress + 24, {-100, 0, 100, 0, 0, 0});
    sharedImage().storeHalf(VertexAddress + 40, uint16_t(int16_t(100)));
    sharedImage().storeHalf(VertexAddress + 42, 0);
    sharedImage().storeHalf(VertexAddress + 44, uint16_t(int16_t(-100)));
    rsp.setVertexEXV1(VertexAddress, 2, 0);
    EXPECT_EQ(std::vector<float>(data().velocities.end() - 6, data().velocities.end()),
              (std::vector<float>{0, 0, 0, -200, 0, 200}));
    EXPECT_EQ(data().velocities.size(), data().positions.size());
    EXPECT_EQ(data().texcoordVelocities.size(), data().texcoords.size());
}

TEST_F(RSPVertexTest, WorldTransformIndicesStopAtSixteenBits) {
    storeVertex16(VertexAddress, {1, 1, 1, 0, 0, 0});
    data().worldTransforms.resize(65535);
    rsp.setVertex(VertexAddress, 1, 0);
    EXPECT_EQ(data().worldIndices.back(), 65535);

    rsp.matrix(ModelViewAddress, Load);
    const size_t vertices = data().vertexCount();
    const size_t positions = data().positions.size();
    const size_t cameras = data().transformCameraIndices.size();
    expectRuntimeError([&] { rsp.setVertex(VertexAddress, 1, 0); }, "RSP transform index capacity exceeded");
    EXPECT_EQ(data().worldTransforms.size(), 65536u);
    EXPECT_EQ(data().vertexCount(), vertices);
    EXPECT_EQ(data().positions.size(), positions);
    EXPECT_EQ(data().transformCameraIndices.size(), cameras);

    // The extended loader's velocities go with the refused load.
    rsp.matrix(ModelViewAddress, Load);
    const size_t velocities = data().velocities.size();
    const size_t texcoordVelocities = data().texcoordVelocities.size();
    expectRuntimeError([&] { rsp.setVertexEXV1(VertexAddress, 1, 0); }, "RSP transform index capacity exceeded");
    EXPECT_EQ(data().velocities.size(), velocities);
    EXPECT_EQ(data().texcoordVelocities.size(), texcoordVelocities);
}

TEST_F(RSPVertexTest, TheF3DQRNFamilyLeavesTheModelMatrixFlagClear) {
    storeVertex16(VertexAddress, {1, 1, 1, 0, 0, 0});
    for (auto [family, flag] : {std::pair{GBIFamily::F3DEX2, 1}, std::pair{GBIFamily::F3DQRN, 0}}) {
        SCOPED_TRACE(uint32_t(family));
        gbi.family = uint32_t(family);
        rsp.matrix(ModelViewAddress, Load);
        rsp.setVertex(VertexAddress, 1, 0);
        EXPECT_EQ(data().modelTransformFlags.back(), flag);
        EXPECT_EQ(fromInterop(data().modelTransforms.back()), fromInterop(data().worldTransforms.back()));
    }
}

TEST_F(RSPVertexTest, LightRecordsFollowTheLightCommands) {
    re64_test::storeLight(LightAddress, 0xFF000000, 0, 127, 0);
    re64_test::storeLight(LightAddress + 16, 0x0000FF00, 0, 0, 0); // a zero direction
    re64_test::storeLight(LightAddress + 32, 0x33669900, 0, 0, 0); // ambient
    for (uint32_t i = 0; i < 3; ++i) {
        rsp.setLight(i, LightAddress + 16 * i);
    }
    rsp.setLightCount(2);
    rsp.setGeometryMode(Lighting);
    clearLog();
    storeVertex16(VertexAddress, {1, 1, 1, 0, 0, 0});
    rsp.setVertex(VertexAddress, 1, 0);
    ASSERT_EQ(data().rspLights.size(), 3u);
    EXPECT_EQ(data().lightIndices.back(), 0);
    EXPECT_EQ(data().lightCounts.back(), 3);
    EXPECT_EQ(data().rspLights[0].posDir, float3(0, 1, 0));
    EXPECT_EQ(data().rspLights[0].col, float3(1, 0, 0));
    EXPECT_EQ(data().rspLights[1].posDir, float3(0, 0, 0));
    EXPECT_EQ(data().rspLights[2].col, float3(0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f));
    EXPECT_EQ((state.drawStatus.changed >> uint32_t(DrawAttribute::Lights)) & 1u, 1u);

    rsp.clearGeometryMode(Lighting);
    rsp.setVertex(VertexAddress, 1, 0);
    EXPECT_EQ(data().rspLights.size(), 3u);
    EXPECT_EQ(data().lightIndices.back(), 0);
    EXPECT_EQ(data().lightCounts.back(), 0);
}

TEST_F(RSPVertexTest, PointLightsNeedTheTableFlagAndTheGeometryBit) {
    // Light 0 has kc 8 and the position (-300, 40, 5) with kl 2 and kq 9; light 1 has kc 0.
    sharedImage().storeWord(LightAddress, 0xFFFFFF08);
    sharedImage().storeWord(LightAddress + 4, 0xFFFFFF02);
    sharedImage().storeHalf(LightAddress + 8, uint16_t(int16_t(-300)));
    sharedImage().storeHalf(LightAddress + 10, 40);
    sharedImage().storeHalf(LightAddress + 12, 5);
    sharedImage().storeHalf(LightAddress + 14, 0x0900);
    re64_test::storeLight(LightAddress + 16, 0x80808000, 127, 0, 0);
    rsp.setLight(0, LightAddress);
    rsp.setLight(1, LightAddress + 16);
    storeVertex16(VertexAddress, {1, 1, 1, 0, 0, 0});

    struct Case {
        const char* name;
        uint8_t tableFlag;
        uint32_t geometry;
        bool point;
    };
    for (const Case& c : {Case{"flag and bit", 1, Lighting | PointLighting, true}, Case{"bit only", 0, Lighting | PointLighting, false},
                          Case{"flag only", 1, Lighting, false}}) {
        SCOPED_TRACE(c.name);
        gbi.pointLighting = c.tableFlag;
        rsp.clearGeometryMode(0xFFFFFFFF);
        rsp.setGeometryMode(c.geometry);
        rsp.setLightCount(1);
        const size_t first = data().rspLights.size();
        rsp.setVertex(VertexAddress, 1, 0);
        ASSERT_EQ(data().rspLights.size(), first + 2);
        const interop::RSPLight& light = data().rspLights[first];
        if (c.point) {
            EXPECT_EQ(light.posDir, float3(-300, 40, 5));
            EXPECT_EQ(light.kc, 8u);
            EXPECT_EQ(light.kl, 2u);
            EXPECT_EQ(light.kq, 9u);
        } else {
            // The same bytes read as a direction: -2, -44 and 0 as s8, normalised.
            const float3 d(-2, -44, 0);
            EXPECT_EQ(light.posDir, d * (1.0f / length(d)));
            EXPECT_EQ(light.kc, 0u);
        }
        EXPECT_EQ(data().rspLights[first + 1].posDir, float3(1, 0, 0)); // kc byte 0 stays directional
        EXPECT_EQ(data().rspLights[first + 1].kc, 0u);
    }
}

TEST_F(RSPVertexTest, LinearTextureGenerationNamesTheLookAtRecord) {
    rsp.setLookAtVectors(float3(1, 0, 0), float3(0, 1, 0));
    rsp.setGeometryMode(TextureGen | TextureGenLinear);
    storeVertex16(VertexAddress, {1, 1, 1, 32, 32, 0});
    rsp.setVertex(VertexAddress, 1, 0);
    const uint32_t record = uint32_t(data().rspLookAts.size() - 1);
    EXPECT_EQ(data().lookAtIndices.back(), (record << 2) | 3);
    EXPECT_EQ(data().rspLookAts.back(), (interop::RSPLookAt{float3(1, 0, 0), float3(0, 1, 0)}));
    EXPECT_EQ(std::vector<float>(data().texcoords.end() - 2, data().texcoords.end()),
              (std::vector<float>{32768.0f, 65535.0f}));

    // Texture generation without lighting is no texture generation.
    rsp.clearGeometryMode(Lighting);
    rsp.setVertex(VertexAddress, 1, 0);
    EXPECT_EQ(data().lookAtIndices.back(), 0);
    EXPECT_EQ(data().texcoords.back(), float(32.0 * 0xFFFF / 2097152.0));
}

TEST_F(RSPVertexTest, AnExtendedPositionSegmentFeedsTheClipPositions) {
    storeVertex16(VertexAddress + 32, {1, 1, 1, 0, 0, 0});
    storeVertex16(VertexAddress + 48, {2, 2, 2, 0, 0, 0});
    // The load starts at record 2 of the array the segment parallels.
    const float floats[] = {0, 0, 0, 0, 0, 0, 0.5f, -1.5f, 2.25f, 8, 9, 10};
    for (uint32_t i = 0; i < 12; ++i) {
        uint32_t bits;
        std::memcpy(&bits, &floats[i], 4);
        sharedImage().storeWord(SegmentAddress + 4 * i, bits);
    }
    rsp.setVertexSegmentV1(true, 0, SegmentAddress, VertexAddress);
    rsp.setVertex(VertexAddress + 32, 2, 0);
    const size_t base = data().vertexCount() - 2;
    EXPECT_EQ(std::vector<float>(data().positions.end() - 6, data().positions.end()),
              (std::vector<float>{0.5f, -1.5f, 2.25f, 8, 9, 10}));
    EXPECT_EQ(data().clipPositions[base], mul(float4(0.5f, -1.5f, 2.25f, 1), rsp.modelViewProjMatrix));

    // A load before the segment's vertex array, or floats past the image, leave the positions alone.
    storeVertex16(VertexAddress - 16, {3, 3, 3, 0, 0, 0});
    rsp.setVertex(VertexAddress - 16, 1, 0);
    EXPECT_EQ(data().positions.back(), 3.0f);
    rsp.setVertexSegmentV1(true, 0, 0x7FFFF0, VertexAddress);
    rsp.setVertex(VertexAddress + 32, 1, 0);
    EXPECT_EQ(data().positions.back(), 1.0f);
}

TEST_F(RSPVertexTest, PositionOverridesShareOneRecordPerVertex) {
    storeVertex16(VertexAddress, {1, 1, 1, 0, 0, 0});
    rsp.setVertex(VertexAddress, 2, 0);
    const uint32_t v = uint32_t(data().vertexCount() - 1);
    const uint32_t r = data().setPositionOverride(v, 1, 0x00100020);
    EXPECT_EQ(data().setPositionOverride(v, 2, 0x12345), r);
    EXPECT_EQ(std::vector<uint32_t>(data().positionOverrides.begin() + r, data().positionOverrides.begin() + r + 4),
              (std::vector<uint32_t>{v, 3, 0x00100020, 0x12345}));
    EXPECT_EQ(data().positionOverrideIndices[v], r);
    const std::vector<uint32_t> words = data().positionOverrides;
    const std::vector<uint32_t> indices = data().positionOverrideIndices;
    for (auto [vertex, kind] : {std::pair{v + 1, 1u}, std::pair{v, 0u}, std::pair{v, 3u}}) {
        SCOPED_TRACE(testing::Message() << vertex << " " << kind);
        expectRuntimeError([&] { data().setPositionOverride(vertex, kind, 1); }, "Invalid RSP position override");
        EXPECT_EQ(data().positionOverrides, words);
        EXPECT_EQ(data().positionOverrideIndices, indices);
    }
}

TEST_F(RSPVertexTest, ProjectionsAreRecordedOncePerChange) {
    storeVertex16(VertexAddress, {1, 1, 1, 0, 0, 0});
    const size_t before = data().viewTransforms.size();
    rsp.setVertex(VertexAddress, 1, 0);
    rsp.setVertex(VertexAddress, 1, 1);
    ASSERT_EQ(data().viewTransforms.size(), before + 1);
    EXPECT_EQ(fromInterop(data().projTransforms.back()), Perspective);
    EXPECT_EQ(fromInterop(data().viewTransforms.back()), rsp.viewMatrixStack[0]);
    EXPECT_EQ(fromInterop(data().viewProjTransforms.back()), rsp.viewProjMatrixStack[0]);
    EXPECT_EQ(data().viewports.back(), rsp.viewportStack[0]);
    EXPECT_EQ(data().viewportOrigins.back(), rsp.viewportOriginStack[0]);
    EXPECT_EQ(data().transformAddressMap.count(ProjectionAddress), 1u);
    const FramebufferPair& pair = workload().fbPairs[uint32_t(workload().currentFramebufferPairIndex())];
    EXPECT_EQ(pair.projectionCount, 1u);
    EXPECT_TRUE(pair.inProjection(rsp.viewProjIndex, Projection::Type::Perspective));

    rsp.setClipRatioEdge(1, 2);
    rsp.setVertex(VertexAddress, 1, 2);
    ASSERT_EQ(data().viewTransforms.size(), before + 2);
    EXPECT_EQ(data().projTransforms.back().m[0], data().projTransforms[before].m[0]);
    EXPECT_EQ(fromInterop(data().projTransforms.back()), Perspective);
    EXPECT_EQ(data().clipRatios.back(), (std::array<int16_t, 4>{1, 2, -1, -1}));
    EXPECT_EQ(data().transformAddressMap.count(ProjectionAddress), 2u);
    EXPECT_EQ(data().projectionGroupIndices.size(), data().viewTransforms.size());
    EXPECT_EQ(pair.projectionCount, 2u);

    // A changed projection group is appended before the projection that uses it; a changed
    // modelview group before the world transform.
    rsp.matrixId(77, false, true, 1, 2, 2, 2, 2, 2, 0, 0, 2, 2, 1, 0, 0, false, false);
    rsp.setClipRatioEdge(1, 1);
    const size_t groups = data().transformGroups.size();
    rsp.setVertex(VertexAddress, 1, 3);
    ASSERT_EQ(data().transformGroups.size(), groups + 1);
    EXPECT_EQ(data().transformGroups.back().matrixId, 77u);
    EXPECT_EQ(data().projectionGroupIndices.back(), groups);
    EXPECT_EQ(rsp.projectionGroupChanged, 0);

    rsp.matrixId(91, true, false, 1, 2, 2, 2, 2, 2, 0, 0, 2, 2, 1, 0, 0, false, false);
    rsp.matrix(ModelViewAddress, Load);
    rsp.setVertex(VertexAddress, 1, 4);
    ASSERT_EQ(data().transformGroups.size(), groups + 2);
    EXPECT_EQ(data().transformGroups.back().matrixId, 91u);
    EXPECT_EQ(data().transformGroupIndices.back(), groups + 1);
}

} // namespace rsp_vertex_test
