// Raw RDP triangles: how many records each id spans, truncation, and the three vertices decoded
// from hand-worked edge and attribute coefficients.

#include "rdp_table_fixture.hpp"
#include "rdp_triangle_records.hpp"

#include "re64/gbi/gbi_rdp.hpp"

#include <cmath>
#include <string>

namespace {

using namespace RE64;
using namespace re64_test;

constexpr uint32_t PerspectiveTexturing = 1u << 19;

struct Vertex {
    float4 position;
    float4 color;
    float2 texcoord;
};

class RDPTriangleTest : public RDPTableTest {
protected:
    // Decodes the triangle through the table's function and returns its three vertices.
    std::array<Vertex, 3> decode(const TriangleSpec& spec) {
        const std::vector<DisplayList> records = triangleRecords(spec);
        DisplayList* at = plant(ListAddress, records);
        DisplayList* next = run(rdpTable, at);
        EXPECT_EQ(next, at + records.size());
        std::array<Vertex, 3> vertices{};
        if (rdp.trianglePositions.size() < 3) {
            ADD_FAILURE() << "no vertices decoded";
            return vertices;
        }
        for (size_t v = 0; v < 3; ++v) {
            vertices[v] = {rdp.trianglePositions[v], rdp.triangleColors[v], rdp.triangleTexcoords[v]};
        }
        return vertices;
    }
};

void expectPositions(const std::array<Vertex, 3>& v, const std::array<std::array<float, 4>, 3>& expected) {
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE("vertex " + std::to_string(i));
        EXPECT_FLOAT_EQ(v[i].position.x, expected[i][0]);
        EXPECT_FLOAT_EQ(v[i].position.y, expected[i][1]);
        EXPECT_FLOAT_EQ(v[i].position.z, expected[i][2]);
        EXPECT_FLOAT_EQ(v[i].position.w, expected[i][3]);
    }
}

TEST_F(RDPTriangleTest, EveryIdSpansTheRecordsItsBitsAskFor) {
    for (uint32_t id = 0x08; id <= 0x0F; ++id) {
        SCOPED_TRACE(id);
        const uint32_t length = 4 + ((id & 4) != 0 ? 8 : 0) + ((id & 2) != 0 ? 8 : 0) + ((id & 1) != 0 ? 2 : 0);
        const std::vector<DisplayList> records = triangleRecords(baseTriangle(id));
        ASSERT_EQ(records.size(), length);
        DisplayList* at = plant(ListAddress, records);
        EXPECT_EQ(GBI_RDP::triangleRecords(*at), length);
        // The raw-list walk counts the same from its own length table.
        EXPECT_EQ(rdp.commandWordCounts[id], length);

        std::vector<DisplayList*> pointers = {nullptr, nullptr};
        DisplayList* next = nullptr;
        bool truncated = true;
        GBI_RDP::getTrianglePointers(at, length, next, pointers, truncated);
        EXPECT_FALSE(truncated);
        EXPECT_EQ(pointers, std::vector<DisplayList*>{at});
        EXPECT_EQ(next, at + length);

        // One record short: nothing taken, the next record stays on the first.
        GBI_RDP::getTrianglePointers(at, length - 1, next, pointers, truncated);
        EXPECT_TRUE(truncated);
        EXPECT_TRUE(pointers.empty());
        EXPECT_EQ(next, at);

        // Only one triangle per call, however many records follow.
        GBI_RDP::getTrianglePointers(at, 200, next, pointers, truncated);
        EXPECT_EQ(pointers.size(), 1u);
        EXPECT_EQ(next, at + length);
    }
}

TEST_F(RDPTriangleTest, NoRecordsOrAnotherCommandYieldNoTriangle) {
    DisplayList* at = plant(ListAddress, {record(0xE4000000), record(0x08000000)});
    std::vector<DisplayList*> pointers = {at};
    DisplayList* next = nullptr;
    bool truncated = true;
    GBI_RDP::getTrianglePointers(at, 5, next, pointers, truncated);
    EXPECT_TRUE(pointers.empty());
    EXPECT_FALSE(truncated);
    EXPECT_EQ(next, at);
    GBI_RDP::getTrianglePointers(at + 1, 0, next, pointers, truncated);
    EXPECT_TRUE(pointers.empty());
    EXPECT_FALSE(truncated);
    EXPECT_EQ(next, at + 1);
    // A truncated triangle never reaches the decoder's output.
    EXPECT_EQ(GBI_RDP::decodeTriangles(&state, at + 1, 3), at + 1);
    EXPECT_TRUE(rdp.triangleCommands.empty());
    EXPECT_TRUE(rdp.trianglePositions.empty());
}

TEST_F(RDPTriangleTest, ABareTriangleIsBlackUntexturedAndFlat) {
    const auto v = decode(baseTriangle(0x08));
    expectPositions(v, {{{100.0f, 10.0f, 0.0f, 1.0f}, {105.0f, 20.0f, 0.0f, 1.0f}, {130.0f, 15.0f, 0.0f, 1.0f}}});
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(v[i].color, float4(0.0f, 0.0f, 0.0f, 0.0f));
        EXPECT_EQ(v[i].texcoord, float2(0.0f, 0.0f));
    }
    EXPECT_EQ(rdp.triangleCommands.size(), 1u);
}

TEST_F(RDPTriangleTest, TheMajorEdgeStartsAtTheFirstWholeScanline) {
    struct Case {
        int16_t yh;
        float x0;
        float y0;
    };
    // YH on a scanline puts vertex 0 at XH; between scanlines the edge has run on from the one
    // above (also for negative YH, which rounds down).
    const Case cases[] = {{40, 100.0f, 10.0f}, {42, 100.25f, 10.5f}, {41, 100.125f, 10.25f}, {-6, 100.25f, -1.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.yh);
        TriangleSpec t = baseTriangle(0x08);
        t.yh = c.yh;
        const auto v = decode(t);
        EXPECT_FLOAT_EQ(v[0].position.x, c.x0);
        EXPECT_FLOAT_EQ(v[0].position.y, c.y0);
        // YL and the major edge: x at YL = XH + DxHDy × (YL − floor(YH)).
        EXPECT_FLOAT_EQ(v[1].position.x, 100.0f + 0.5f * (20.0f - std::floor(c.y0)));
        EXPECT_FLOAT_EQ(v[2].position.x, 130.0f);
    }
}

TEST_F(RDPTriangleTest, ShadeFollowsTheEdgeAndTheXStep) {
    TriangleSpec t = baseTriangle(0x0C);
    t.shade[0] = {fixed(100.0), fixed(4.0), fixed(2.0), fixed(50.0)};
    t.shade[1] = {fixed(50.5), 0, fixed(-1.0), fixed(-9.0)};
    t.shade[2] = {fixed(255.0), 0, 0, 0};
    t.shade[3] = {fixed(17.0), fixed(-0.5), 0, 0};
    const auto v = decode(t);
    // Offsets: dy = 0, 10, 5 below the scanline of YH; dX = 130 − (100 + 0.5 × 5) = 27.5.
    const float expected[3][4] = {{100.0f, 50.5f, 255.0f, 17.0f},
                                  {120.0f, 40.5f, 255.0f, 17.0f},
                                  {220.0f, 45.5f, 255.0f, 3.25f}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(v[i].color.x, expected[i][0] / 255.0f, 1e-6f);
        EXPECT_NEAR(v[i].color.y, expected[i][1] / 255.0f, 1e-6f);
        EXPECT_NEAR(v[i].color.z, expected[i][2] / 255.0f, 1e-6f);
        EXPECT_NEAR(v[i].color.w, expected[i][3] / 255.0f, 1e-6f);
        EXPECT_EQ(v[i].texcoord, float2(0.0f, 0.0f));
        EXPECT_EQ(v[i].position.z, 0.0f);
        EXPECT_EQ(v[i].position.w, 1.0f);
    }
}

TEST_F(RDPTriangleTest, AffineTexturesScaleSAndTByOneSixteenth) {
    TriangleSpec t = baseTriangle(0x0A);
    t.texture[0] = {fixed(32.0), fixed(1.0), fixed(0.5), fixed(3.0)};
    t.texture[1] = {fixed(16.0), 0, fixed(2.0), 0};
    // W is read only under perspective texturing.
    t.texture[2] = {fixed(4.0), fixed(1.0), fixed(1.0), 0};
    const auto v = decode(t);
    // s: 32, 37, 32 + 2.5 + 27.5; t: 16, 36, 26; each × 1024 × 2^-14.
    const float expected[3][2] = {{2.0f, 1.0f}, {2.3125f, 2.25f}, {3.875f, 1.625f}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(v[i].texcoord.x, expected[i][0]);
        EXPECT_FLOAT_EQ(v[i].texcoord.y, expected[i][1]);
        EXPECT_EQ(v[i].position.w, 1.0f);
        EXPECT_EQ(v[i].color, float4(0.0f, 0.0f, 0.0f, 0.0f));
    }
}

TEST_F(RDPTriangleTest, PerspectiveTexturesDivideByW) {
    rdp.setOtherMode(PerspectiveTexturing, 0);
    struct Case {
        double w;
        float scale;  // texture coordinate per unit of s
        float fourth; // the fourth position component
    };
    const Case cases[] = {{1.0, 1024.0f, 65536000.0f}, {2.0, 512.0f, 32768000.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        TriangleSpec t = baseTriangle(0x0A);
        t.texture[0] = {fixed(3.5), 0, 0, 0};
        t.texture[1] = {fixed(0.25), 0, 0, 0};
        t.texture[2] = {fixed(c.w), 0, 0, fixed(5.0)};
        const auto v = decode(t);
        for (size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            EXPECT_FLOAT_EQ(v[i].texcoord.x, 3.5f * c.scale);
            EXPECT_FLOAT_EQ(v[i].texcoord.y, 0.25f * c.scale);
            EXPECT_FLOAT_EQ(v[i].position.w, c.fourth);
        }
    }
}

TEST_F(RDPTriangleTest, DepthIsAFractionOfTwoToThe31) {
    TriangleSpec t = baseTriangle(0x09);
    t.depth = {0x40000000, 0x01000000, 0x00800000, 0x7FFFFFFF};
    const auto v = decode(t);
    // 0.5; + 10 / 256; + 5 / 256 + 27.5 / 128.
    expectPositions(v, {{{100.0f, 10.0f, 0.5f, 1.0f}, {105.0f, 20.0f, 0.5390625f, 1.0f},
                         {130.0f, 15.0f, 0.734375f, 1.0f}}});
}

TEST_F(RDPTriangleTest, AllThreeBlocksTogetherKeepTheirPlaces) {
    rdp.setOtherMode(PerspectiveTexturing, 0);
    TriangleSpec t = baseTriangle(0x0F);
    t.shade[0] = {fixed(100.0), fixed(4.0), fixed(2.0), 0};
    t.shade[3] = {fixed(255.0), 0, 0, 0};
    t.texture[0] = {fixed(3.5), 0, 0, 0};
    t.texture[1] = {fixed(0.25), 0, 0, 0};
    t.texture[2] = {fixed(1.0), 0, 0, 0};
    t.depth = {0x40000000, 0x01000000, 0x00800000, 0};
    const auto v = decode(t);
    expectPositions(v, {{{100.0f, 10.0f, 0.5f, 65536000.0f}, {105.0f, 20.0f, 0.5390625f, 65536000.0f},
                         {130.0f, 15.0f, 0.734375f, 65536000.0f}}});
    EXPECT_NEAR(v[2].color.x, 220.0f / 255.0f, 1e-6f);
    EXPECT_NEAR(v[1].color.w, 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(v[1].texcoord.x, 3584.0f);
    EXPECT_FLOAT_EQ(v[1].texcoord.y, 256.0f);
}

TEST_F(RDPTriangleTest, ScratchGrowsByHalfAgainAndNeverShrinks) {
    decode(baseTriangle(0x08));
    // Three vertices needed: grown to 1.5 × 3.
    EXPECT_EQ(rdp.trianglePositions.size(), 4u);
    EXPECT_EQ(rdp.triangleColors.size(), 4u);
    EXPECT_EQ(rdp.triangleTexcoords.size(), 4u);
    rdp.trianglePositions.resize(10);
    rdp.triangleColors.resize(10);
    rdp.triangleTexcoords.resize(10);
    decode(baseTriangle(0x08));
    EXPECT_EQ(rdp.trianglePositions.size(), 10u);
    EXPECT_EQ(rdp.triangleColors.size(), 10u);
    EXPECT_EQ(rdp.triangleTexcoords.size(), 10u);
}

} // namespace
