// F3DQRN vertex and triangle commands through the walk: the running vertex base, tracer and sky
// loads, triangle records with their culling, slot checks and tags, and the triangles recorded for
// scrolling textures.

#include "qrn_table_fixture.hpp"

#include "enhancements/allocation_hooks.hpp"
#include "enhancements/tracer_hooks.hpp"
#include "guest_context.hpp"

#include <bit>
#include <cstring>

namespace qrn_geometry_test {

using namespace RE64;
using namespace re64_test;
namespace d = re64_test::dl;
namespace q = re64_test::dl::qrn;

// 24 vertices on a small grid, all in front of the camera.
std::vector<QRNVertex> gridVertices() {
    std::vector<QRNVertex> v;
    for (int16_t i = 0; i < 24; ++i) {
        v.push_back({int16_t(i % 6 * 10 - 25), int16_t(i / 6 * 10 - 15), 0, 0x10203000u | uint32_t(i)});
    }
    return v;
}

uint32_t st(int16_t s, int16_t t) { return uint32_t(uint16_t(s)) << 16 | uint16_t(t); }

class QRNGeometryTest : public QRNWalkTest {
protected:
    QRNGeometryTest() {
        storeQRNVertices(QRNVertexArea, gridVertices());
        run({cameraAndObject()});
    }

    // Loads all 24 slots.
    void loadGrid() { run({q::vertices(QRNVertexArea, 24, 0)}); }

    bool slotLoadedAt(uint32_t slot, uint32_t vertex) const {
        return rsp.vertexSlotWorkloads[slot] == state.workloadCounter && rsp.vertexIndices[slot] == vertex;
    }
};

// Vertices ------------------------------------------------------------------------------------------

struct Payload {
    float start[3];
    float end[3];
    float width;
};

void storePayload(uint32_t address, const Payload& p) {
    const float floats[7] = {p.start[0], p.start[1], p.start[2], p.end[0], p.end[1], p.end[2], p.width};
    for (uint32_t i = 0; i < 7; ++i) {
        uint32_t bits;
        std::memcpy(&bits, &floats[i], sizeof(bits));
        for (uint32_t b = 0; b < 4; ++b) {
            sharedImage().storeByte(address + 4 * i + b, uint8_t(bits >> (24 - 8 * b)));
        }
    }
    const uint32_t tail[3] = {0x44545201u, 0, 0}; // the tag schema, no effect identity
    for (uint32_t i = 0; i < 3; ++i) {
        for (uint32_t b = 0; b < 4; ++b) {
            sharedImage().storeByte(address + 28 + 4 * i + b, uint8_t(tail[i] >> (24 - 8 * b)));
        }
    }
}

// Slot 1 not multiplied, selected: the tracer's projection-only slot.
d::Command tracerSlots() { return q::matrix(0x010000, QRNMatrixArea + 64); }

TEST_F(QRNGeometryTest, AnAppendAfterATracerLoadsBehindTheQuad) {
    // Bits 2..1 of the payload address ride in the command word too.
    const uint32_t payload = QRNPayloadArea + 2;
    storePayload(payload, {{1, 2, -30}, {4, 0.5f, -40}, 2.5f});
    run({tracerSlots(), q::tracer(payload)});
    EXPECT_EQ(data().tracerTransforms.size(), 1u);
    EXPECT_EQ(rsp.vertexBase, 4);
    const uint32_t before = uint32_t(data().vertexCount());
    run({q::vertices(QRNVertexArea, 3, 2, true)});
    // The base counts loaded vertices, not the slot field.
    EXPECT_EQ(rsp.vertexBase, 7);
    for (uint32_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_TRUE(slotLoadedAt(6 + k, before + k));
    }
    EXPECT_EQ(data().vertexCount(), before + 3);
}

// The record that the game's tracer routine leaves through the world tracer hook, with and without
// an owner, is what the tracer command reads: endpoints, width, the owner's effect class and its
// allocation generation.
TEST_F(QRNGeometryTest, TheWorldTracerHooksRecordIsWhatTheTracerCommandReads) {
    constexpr uint32_t Frame = 0x480000, Pointers = 0x490000, List = 0x491000, Scratch = 0x492000, Ends = 0x493000;
    constexpr uint32_t Kseg0 = 0x80000000u;
    constexpr uint32_t Owner = 0x80123454u;
    dwg_record_effect_birth(0x80123400u, 0x100);
    const uint64_t generation = dwg_effect_generation(Owner);
    ASSERT_NE(generation, 0u);
    const float a[3] = {1.0f, 2.0f, -30.0f}, b[3] = {4.0f, 0.5f, -40.0f};
    for (const bool owned : {false, true}) {
        SCOPED_TRACE(owned ? "owned" : "no owner");
        const uint32_t payload = QRNPayloadArea + (owned ? 0x40 : 2);
        hook_harness::GuestContext ctx;
        ctx.set("sp", Kseg0 | Frame).set("a0", Kseg0 | Pointers).set("a1", Kseg0 | (Pointers + 4)).set("a3", Kseg0 | Scratch);
        sharedImage().storeWord(Pointers, Kseg0 | List);
        sharedImage().storeWord(Pointers + 4, Kseg0 | payload);
        sharedImage().storeWord(Frame + 0x10, Kseg0 | Ends);
        sharedImage().storeWord(Frame + 0x14, Kseg0 | (Ends + 12));
        sharedImage().storeWord(Frame + 0x18, std::bit_cast<uint32_t>(2.5f));
        for (uint32_t i = 0; i < 3; ++i) {
            sharedImage().storeWord(Ends + 4 * i, std::bit_cast<uint32_t>(a[i]));
            sharedImage().storeWord(Ends + 12 + 4 * i, std::bit_cast<uint32_t>(b[i]));
        }
        if (owned) {
            dwg_set_tracer_owner(Owner, 3);
        }
        ASSERT_EQ(dwg_prepare_world_tracer(sharedImage().data(), ctx.get()), 1);

        const size_t before = data().tracerTransforms.size();
        run({tracerSlots(), q::tracer(payload)});
        ASSERT_EQ(data().tracerTransforms.size(), before + 1);
        const F3DQRNTracerTransform& t = data().tracerTransforms.back();
        EXPECT_EQ(std::vector<float>(t.start, t.start + 3), std::vector<float>(a, a + 3));
        EXPECT_EQ(std::vector<float>(t.end, t.end + 3), std::vector<float>(b, b + 3));
        EXPECT_EQ(t.width, 2.5f);
        EXPECT_EQ(t.schemaIdentity, owned ? 0x00648D15u : 0u) << "segment 3, the owner's word index";
        EXPECT_EQ(t.effectIdentity, owned ? generation : 0u);
    }
}

TEST_F(QRNGeometryTest, TheVertexBaseRunsAcrossAppendsAndRestartsOtherwise) {
    struct Step {
        const char* name;
        bool billboard;
        bool append;
        uint32_t first;
        uint32_t count;
        uint32_t loadedAt; // first slot loaded
        uint8_t baseAfter;
    };
    const std::vector<Step> steps{
        {"plain", false, false, 3, 2, 3, 2},
        {"append keeps the base", false, true, 0, 2, 2, 4},
        {"append with a slot field", false, true, 1, 1, 5, 5},
        {"no append restarts", false, false, 0, 1, 0, 1},
        {"billboard append starts behind the anchor", true, true, 2, 3, 3, 4},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        run({q::billboard(s.billboard)});
        const uint32_t before = uint32_t(data().vertexCount());
        run({q::vertices(QRNVertexArea, s.count, s.first, s.append)});
        EXPECT_EQ(rsp.vertexBase, s.baseAfter);
        EXPECT_TRUE(slotLoadedAt(s.loadedAt, before));
        EXPECT_TRUE(slotLoadedAt(s.loadedAt + s.count - 1, before + s.count - 1));
    }
}

TEST_F(QRNGeometryTest, MisshapenVertexCommandsAreRefused) {
    const uint32_t payload = QRNPayloadArea + 2;
    storePayload(payload, {{1, 2, -30}, {4, 0.5f, -40}, 2.5f});
    run({tracerSlots()});
    struct Case {
        const char* name;
        d::Command command;
        const char* message;
    };
    const char* tracer = "F3DQRN tracer: invalid vertex command shape";
    const char* sky = "F3DQRN procedural sky: invalid vertex ownership";
    const std::vector<Case> cases{
        {"tracer hook bits from another address", {d::word(GBI_F3DQRN::TracerWord, payload)}, tracer},
        {"tracer with a count of 5", {d::word(GBI_F3DQRN::TracerWord | 1u << 19, QRNPayloadArea)}, tracer},
        {"zero count", q::vertices(QRNVertexArea, 0, 0), "F3DQRN vertex DMA has a zero vertex count"},
        {"sky at slot 1", {d::word(GBI_F3DQRN::SkyWord | 1u << 9, QRNVertexArea)}, sky},
        {"sky with hook bits from another address", {d::word(GBI_F3DQRN::SkyWord, QRNVertexArea + 2)}, sky},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t vertices = data().vertexCount();
        expectRuntimeError([&] { run({c.command}); }, c.message);
        EXPECT_EQ(data().vertexCount(), vertices);
    }
    // The sky is never a billboard.
    run({q::billboard(true)});
    expectRuntimeError([&] { run({q::sky(QRNVertexArea)}); }, sky);
}

TEST_F(QRNGeometryTest, TheSkyWrapsAsTheTextureTileAndLeavesTheGroupAsItWas) {
    struct Case {
        const char* name;
        uint32_t cms, masks, shifts;
        float periodS;
        uint32_t cmt, maskt, shiftt;
        float periodT;
    };
    const std::vector<Case> cases{
        {"unmasked / clamped", 0, 0, 0, 0.0f, 2, 5, 0, 0.0f},
        {"wrap / mirror", 0, 5, 0, 32.0f, 1, 5, 0, 64.0f},
        {"mirror and clamp / shift 2", 3, 5, 0, 0.0f, 0, 4, 2, 64.0f},
        {"shift 10 / shift 11", 0, 4, 10, 16384.0f, 0, 4, 11, 0.5f},
        {"shift 15 / mirrored shift 15", 0, 4, 15, 8.0f, 1, 3, 15, 8.0f},
    };
    // Nine sky vertices, a tile 3 to wrap with.
    storeQRNVertices(QRNVertexArea + 0x400, std::vector<QRNVertex>(9, {1, 2, 3, 0xFFFFFFFFu}));
    run({d::f3d::texture(0x8000, 0x8000, 0, 3, 1)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run({q::setTile(3, 0, 2, c.cms, c.masks, c.shifts, c.cmt, c.maskt, c.shiftt)});
        const TransformGroup before = rsp.modelViewGroupStack[rsp.modelViewGroupStackSize - 1];
        const uint32_t firstVertex = uint32_t(data().vertexCount());
        run({q::sky(QRNVertexArea + 0x400)});
        EXPECT_EQ(rsp.vertexBase, 9);
        EXPECT_TRUE(slotLoadedAt(0, firstVertex));
        EXPECT_EQ(data().vertexCount(), firstVertex + 9);
        const uint32_t world = data().worldIndices[firstVertex];
        const TransformGroup& group = data().transformGroups[data().transformGroupIndices[world]];
        EXPECT_EQ(group.matrixId, GBI_F3DQRN::SkyGroupId);
        EXPECT_EQ(group.vertexInterpolation, 1);
        EXPECT_EQ(group.texcoordInterpolation, 1);
        EXPECT_EQ(group.ordering, 0);
        EXPECT_EQ(group.wrapPeriodS, c.periodS);
        EXPECT_EQ(group.wrapPeriodT, c.periodT);
        EXPECT_EQ(group.positionInterpolation, before.positionInterpolation);
        EXPECT_EQ(rsp.modelViewGroupStack[rsp.modelViewGroupStackSize - 1], before);
        EXPECT_EQ(rsp.modelViewGroupChanged, 1);
    }
}

TEST_F(QRNGeometryTest, ARefusedSkyLoadStillRestoresTheGroup) {
    const TransformGroup before = rsp.modelViewGroupStack[rsp.modelViewGroupStackSize - 1];
    expectRuntimeError([&] { run({q::sky(0x7FFFF0)}); }, "F3DQRN vertex DMA is outside RDRAM");
    EXPECT_EQ(rsp.modelViewGroupStack[rsp.modelViewGroupStackSize - 1], before);
}

// Triangles ----------------------------------------------------------------------------------------

TEST_F(QRNGeometryTest, SixteenRecordsAreReadAndEachDrawsWithItsTextureCoordinates) {
    loadGrid();
    std::vector<QRNTriangle> records;
    for (uint8_t i = 0; i < 16; ++i) {
        records.push_back({0, uint8_t(i), uint8_t(i + 1), uint8_t(i + 7), st(int16_t(32 * i), 64), st(-32, int16_t(i)),
                           st(int16_t(i), int16_t(-i))});
    }
    // A seventeenth record behind them would be refused if it were read.
    records.push_back({0, 99, 0, 0, 0, 0, 0});
    storeQRNTriangles(QRNTriangleArea, records);
    const size_t faces = data().faceIndices.size();
    run({q::triangles(QRNTriangleArea, 16, 1)});
    ASSERT_EQ(data().faceIndices.size(), faces + 48);
    EXPECT_EQ(rsp.texture.on, 1);
    for (uint32_t i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        const uint32_t words[3] = {records[i].stA, records[i].stB, records[i].stC};
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t v = data().faceIndices[faces + 3 * i + k];
            EXPECT_EQ(data().texcoords[2 * v], float(int16_t(words[k] >> 16)) / 32.0f);
            EXPECT_EQ(data().texcoords[2 * v + 1], float(int16_t(words[k] & 0xFFFF)) / 32.0f);
        }
    }
    EXPECT_EQ(rsp.vertexBase, 0);
}

TEST_F(QRNGeometryTest, CullingFollowsTheFlagAndTheViewportsMirroring) {
    loadGrid();
    struct Case {
        const char* name;
        uint8_t flags;
        float scaleX;
        uint32_t cull;
    };
    const std::vector<Case> cases{
        {"back faces", 0x00, 640.0f, CullBack},
        {"mirrored: front faces", 0x00, -640.0f, CullFront},
        {"zero scale counts as mirrored", 0x00, 0.0f, CullFront},
        {"no-cull flag", 0x40, 640.0f, 0},
        {"no-cull flag, mirrored", 0xFF, -640.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run({q::setGeometryMode(CullBoth | 0x4)});
        setViewportScaleX(c.scaleX);
        storeQRNTriangles(QRNTriangleArea, {{c.flags, 0, 1, 6, 0, 0, 0}});
        run({q::triangles(QRNTriangleArea, 1)});
        EXPECT_EQ(rsp.geometryMode() & CullBoth, c.cull);
        EXPECT_EQ(rsp.geometryMode() & 0x4, 0x4u);
    }
}

TEST_F(QRNGeometryTest, SlotsOutsideTheBufferOrNotLoadedAreRefusedAfterEarlierRecordsDrew) {
    run({q::vertices(QRNVertexArea, 4, 20)});
    storeQRNTriangles(QRNTriangleArea, {{0, 20, 21, 23, 0, 0, 0}, {0, 20, 24, 21, 0, 0, 0}});
    const size_t faces = data().faceIndices.size();
    expectRuntimeError([&] { run({q::triangles(QRNTriangleArea, 2)}); },
                       "F3DQRN triangle references an invalid vertex slot");
    EXPECT_EQ(data().faceIndices.size(), faces + 3);

    storeQRNTriangles(QRNTriangleArea, {{0, 21, 22, 23, 0, 0, 0}, {0, 21, 5, 23, 0, 0, 0}});
    expectRuntimeError([&] { run({q::triangles(QRNTriangleArea, 2)}); },
                       "F3DQRN triangle references a vertex that was not loaded");
    EXPECT_EQ(data().faceIndices.size(), faces + 6);

    // Slots loaded before the last full sync name vertices the new workload does not hold.
    storeQRNTriangles(QRNTriangleArea, {{0, 21, 22, 23, 0, 0, 0}});
    ++state.workloadCounter;
    expectRuntimeError([&] { run({q::triangles(QRNTriangleArea, 1)}); },
                       "F3DQRN triangle references a vertex that was not loaded");

    expectRuntimeError([&] { run({q::triangles(0x7FFFF0, 2)}); }, "F3DQRN triangle DMA is outside RDRAM");
}

TEST_F(QRNGeometryTest, TrianglesOnATaggedGroupAreTaggedAndAChangeOfTagFlushes) {
    // Slot 2 carries a tag of its own (w0 bit 22), selected for the first load.
    storeQRNTriangles(QRNTriangleArea, {{0, 0, 1, 6, 0, 0, 0}});
    run({q::matrix(0x42BEEF, QRNMatrixArea + 64), q::vertices(QRNVertexArea, 8, 0), q::triangles(QRNTriangleArea, 1)});
    EXPECT_EQ(state.drawCall.vertexFlag, 1);
    const int flushes = flushCount();
    run({q::selectMatrix(1), q::vertices(QRNVertexArea, 8, 0), q::triangles(QRNTriangleArea, 1)});
    EXPECT_EQ(state.drawCall.vertexFlag, 0);
    EXPECT_EQ(flushCount(), flushes + 1);
}

// Texture scrolls ------------------------------------------------------------------------------------

using Range = State::TextureScrollRange;

TEST_F(QRNGeometryTest, RecordsInsideAScrollingRangeAreRemembered) {
    loadGrid();
    run({d::f3d::texture(0x8000, 0x8000, 0, 0, 1)});
    constexpr uint32_t Base = QRNTriangleArea;
    // Out of order: the frame state sorts them by start.
    state.setTaskMetadata({Range{Base + 0x100, Base + 0x138, 9, 32, 32, 0, 0},
                           Range{Base, Base + 0x40, 7, 64, 128, -5, 1234567890123LL}},
                          {}, {});
    struct Case {
        const char* name;
        uint32_t address;
        bool recorded;
        uint64_t serial;
    };
    const std::vector<Case> cases{
        {"first record", Base, true, 7},
        {"last 16 bytes of the range", Base + 0x30, true, 7},
        {"behind the range", Base + 0x40, false, 0},
        {"off the range's grid", Base + 0x108, false, 0},
        {"straddling the range's end", Base + 0x130, false, 0},
        {"on the second range's grid", Base + 0x120, true, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        storeQRNTriangles(c.address, {{0, 3, 4, 10, st(1, 2), st(3, 4), st(5, 6)}});
        const size_t before = data().textureScrollTriangles.size();
        run({q::triangles(c.address, 1)});
        ASSERT_EQ(data().textureScrollTriangles.size(), before + (c.recorded ? 1 : 0));
        if (!c.recorded) {
            continue;
        }
        const TextureScrollTriangle& t = data().textureScrollTriangles.back();
        EXPECT_EQ(t.recordAddress, c.address);
        EXPECT_EQ(t.serial, c.serial);
        EXPECT_EQ(t.vertexIndex[0], rsp.vertexIndices[3]);
        EXPECT_EQ(t.vertexIndex[1], rsp.vertexIndices[4]);
        EXPECT_EQ(t.vertexIndex[2], rsp.vertexIndices[10]);
        EXPECT_EQ(t.tileIndex, state.drawCall.tileIndex);
        EXPECT_EQ(t.tileCount, state.drawCall.tileCount);
        if (c.serial == 7) {
            EXPECT_EQ(t.sizeS, 2.0f);
            EXPECT_EQ(t.sizeT, 4.0f);
            EXPECT_EQ(t.phaseS, -5);
            EXPECT_EQ(t.phaseT, 1234567890123LL);
        } else {
            EXPECT_EQ(t.sizeS, 1.0f);
        }
    }

    // Billboards never scroll.
    storeQRNTriangles(Base, {{0, 3, 4, 10, 0, 0, 0}});
    const size_t before = data().textureScrollTriangles.size();
    run({q::billboard(true), q::triangles(Base, 1)});
    EXPECT_EQ(data().textureScrollTriangles.size(), before);
}

} // namespace qrn_geometry_test
