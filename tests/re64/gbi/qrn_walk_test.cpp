// F3DQRN lists end to end: the DMA'd RDP block (what runs, what is skipped, its counted extent and
// the outer cursor), a scene with every kind of F3DQRN command walked to its draw data, and the
// task's closing full sync under the real family-6 table.

#include "qrn_table_fixture.hpp"
#include "rsp_records.hpp"

#include "re64/gbi/gbi_rdp.hpp"

#include <cstring>

namespace qrn_walk_test {

using namespace RE64;
using namespace re64_test;
namespace d = re64_test::dl;
namespace q = re64_test::dl::qrn;

using QRNDMATest = QRNWalkTest;

d::Command envColor(uint32_t rgba) { return {d::word(d::op(0xFB), rgba)}; }

float4 unorm(uint32_t rgba) {
    return float4(float(rgba >> 24) / 255.0f, float((rgba >> 16) & 0xFF) / 255.0f, float((rgba >> 8) & 0xFF) / 255.0f,
                  float(rgba & 0xFF) / 255.0f);
}

d::Command texRect() {
    return d::rdp::texRect(d::f3d::HalfOpcode1, d::f3d::HalfOpcode2, 64, 32, 192, 96, 0, 0, 0, 1024, 1024);
}

TEST_F(QRNDMATest, TheBlocksRDPCommandsRunAndTheOuterListGoesOnBehindTheCommand) {
    d::ListAssembler block(QRNBlockArea);
    block.add({d::rdp::setFillColor(0x12345678), texRect(), q::vertices(QRNVertexArea, 3, 0), envColor(0x11223344)});
    block.plant();
    const size_t rdpVertices = data().rdpPositions.size();
    run({q::dmaList(QRNBlockArea, uint32_t(block.records().size())), envColor(0xAABBCCDD), d::f3d::end()});
    EXPECT_EQ(rdp.fillColorStack[0], 0x12345678u);
    // The rectangle took its three records; the vertex command in the block is only data.
    EXPECT_GT(data().rdpPositions.size(), rdpVertices);
    EXPECT_EQ(data().vertexCount(), 0u);
    // The outer list went on with its own next command, after the block's last one.
    EXPECT_EQ(rdp.envColorStack[0], unorm(0xAABBCCDD));
}

TEST_F(QRNDMATest, ABlockOfMicrocodeWordsRunsNothing) {
    d::ListAssembler block(QRNBlockArea);
    block.add({q::vertices(0x7FFFFF, 0, 0), d::f3d::end(), q::matrix(0x0F0000, 0x7FFFFF), {d::word(0xBF000000u, 0)}});
    block.plant();
    const RSP before = rsp;
    run({q::dmaList(QRNBlockArea, 4)});
    EXPECT_TRUE(rsp == before);
    EXPECT_EQ(data().vertexCount(), 0u);
}

TEST_F(QRNDMATest, BlocksOutsideRDRAMOrCutShortAreRefused) {
    const char* outside = "F3DQRN display-list DMA is outside RDRAM";
    expectRuntimeError([&] { run({q::dmaList(QRNBlockArea, 0)}); }, outside);
    state.setExtendedRDRAM(true);
    expectRuntimeError([&] { run({q::dmaList(0x80000000u | (QRNBlockArea + 2), 1)}); }, outside);
    state.setExtendedRDRAM(false);
    // The last record below 8 MiB is reachable, one more is not.
    d::ListAssembler last(0x7FFFF8);
    last.add(d::rdp::setFillColor(0xCAFEF00D));
    last.plant();
    run({q::dmaList(0x7FFFF8, 1)});
    EXPECT_EQ(rdp.fillColorStack[0], 0xCAFEF00Du);
    expectRuntimeError([&] { run({q::dmaList(0x7FFFF8, 2)}); }, outside);

    // A texture rectangle needs three records; the count leaves it two. The fill colour before it
    // was set.
    d::ListAssembler block(QRNBlockArea);
    block.add({d::rdp::setFillColor(0x01020304), texRect()});
    block.plant();
    expectRuntimeError([&] { run({q::dmaList(QRNBlockArea, 3)}); }, "Truncated or invalid display-list command extent");
    EXPECT_EQ(rdp.fillColorStack[0], 0x01020304u);
}

// Command functions that misuse the cursor, planted in a copy of the table at pipe sync.
void nullCursor(DisplayListSink*, DisplayList** dl) { *dl = nullptr; }
void backwards(DisplayListSink*, DisplayList** dl) { --*dl; }
void halfRecord(DisplayListSink*, DisplayList** dl) {
    *dl = reinterpret_cast<DisplayList*>(reinterpret_cast<uint8_t*>(*dl) + 4);
}
void twoAhead(DisplayListSink*, DisplayList** dl) { *dl += 2; }

TEST_F(QRNDMATest, BlockCommandsThatMisplaceTheCursorAreRefused) {
    struct Case {
        const char* name;
        GBIFunction function;
        const char* message;
    };
    const std::vector<Case> cases{
        {"null", &nullCursor, "F3DQRN RDP DMA command produced a null cursor"},
        {"behind the record", &backwards, "F3DQRN RDP DMA command advanced to an invalid cursor"},
        {"half a record ahead", &halfRecord, "F3DQRN RDP DMA command advanced to an invalid cursor"},
        {"past the count", &twoAhead, "F3DQRN RDP DMA command exceeds its counted payload"},
    };
    d::ListAssembler block(QRNBlockArea);
    block.add({d::rdp::setFillColor(0x0A0B0C0D), d::rdp::pipeSync(), d::rdp::setFillColor(0x99999999)});
    block.plant();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GBI copy = *table;
        copy.map[0xE7] = c.function;
        qrn.currentGBI = &copy;
        expectRuntimeError([&] { run({q::dmaList(QRNBlockArea, 3)}); }, c.message);
        qrn.currentGBI = table;
        EXPECT_EQ(rdp.fillColorStack[0], 0x0A0B0C0Du);
    }
    // Two records ahead within the count is a command of three records: both fill colours behind it
    // are its payload, the command after them runs.
    GBI copy = *table;
    copy.map[0xE7] = &twoAhead;
    qrn.currentGBI = &copy;
    block.add({d::rdp::setFillColor(0x66666666), envColor(0x01010101)});
    block.plant();
    run({q::dmaList(QRNBlockArea, 5)});
    qrn.currentGBI = table;
    EXPECT_EQ(rdp.fillColorStack[0], 0x0A0B0C0Du);
    EXPECT_EQ(rdp.envColorStack[0], unorm(0x01010101));
}

// End to end ------------------------------------------------------------------------------------

class QRNSceneTest : public QRNWalkTest {
protected:
    static void complete(void*) {}
};

void storeTracerPayload(uint32_t address) {
    const float floats[7] = {1.0f, 2.0f, -30.0f, 4.0f, 0.5f, -40.0f, 2.5f};
    for (uint32_t i = 0; i < 7; ++i) {
        uint32_t bits;
        std::memcpy(&bits, &floats[i], sizeof(bits));
        sharedImage().storeWord(address + 4 * i, bits);
    }
    sharedImage().storeWord(address + 28, 0x44545201u);
    sharedImage().storeWord(address + 32, 0);
    sharedImage().storeWord(address + 36, 0);
}

TEST_F(QRNSceneTest, ASceneWalksToItsDrawDataAndItsFullSyncClosesTheTask) {
    // Segment 2 holds the scene's data; the block sets the texture tile and a prim colour.
    constexpr uint32_t Data = QRNVertexArea;
    storeQRNVertices(Data, {{-10, -10, 0, 0xFF0000FFu}, {10, -10, 0, 0x00FF00FFu}, {10, 10, 0, 0x0000FFFFu},
                            {-10, 10, 0, 0xFFFFFFFFu}});
    storeQRNTriangles(Data + 0x100, {{0, 0, 1, 2, 0x00000000u, 0x04000000u, 0x04000400u},
                                     {0x40, 0, 2, 3, 0x00000000u, 0x04000400u, 0x00000400u}});
    storeHalves(Data + 0x200, {0x100});
    storeTracerPayload(QRNPayloadArea);
    d::ListAssembler block(QRNBlockArea);
    block.add({q::setTile(0, 0, 2, 0, 5, 0, 0, 5, 0), {d::word(d::op(0xFA), 0x80402010u)}});
    block.plant();
    state.setTaskMetadata({{Data + 0x110, Data + 0x120, 42, 32, 64, 3, 4}}, {}, {});
    state.taskCompletionCallback = &complete;

    d::ListAssembler root(RootAddress);
    root.add({d::f3d::segment(2, Data), cameraAndObject(), q::dmaList(QRNBlockArea, 2),
              q::textureOffsets(d::segmented(2, 0x200)), d::rdp::setTextureImage(0, 2, 32, 0x200000),
              q::loadBlock(7, 32, 0), d::f3d::texture(0x8000, 0x8000, 0, 0, 1),
              q::vertices(d::segmented(2, 0), 4, 0), q::triangles(d::segmented(2, 0x100), 2),
              q::matrix(0x010000, QRNMatrixArea + 64), q::tracer(QRNPayloadArea), d::rdp::fullSync(),
              d::f3d::end()});
    const uint32_t before = uint32_t(data().vertexCount());
    run(root);

    // Slots: the camera's identity, slot 1 reloaded for the tracer last.
    EXPECT_EQ(rsp.slotIds[0], 0x80000001u);
    EXPECT_EQ(rsp.selectedSlot, 1);
    // The block's RDP commands: the tile and the prim colour.
    EXPECT_EQ(rdp.tiles[0].masks, 5);
    EXPECT_EQ(rdp.primColorStack[0], unorm(0x80402010u));
    // The texture offset moved the image by 0x100 and the dividing load advanced the table.
    EXPECT_EQ(data().loadOperations.back().texture.address, 0x200100u);
    EXPECT_EQ(rsp.textureOffsetIndex, 1u);
    // Four vertices and two triangles (the second with its own copies of the slots the first one
    // drew, 0 and 2; slot 3 is edited in place), then the tracer's quad.
    ASSERT_GE(data().faceIndices.size(), 6u);
    const uint32_t expectedFaces[6] = {before, before + 1, before + 2, before + 4, before + 5, before + 3};
    for (uint32_t k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(data().faceIndices[k], expectedFaces[k]);
    }
    EXPECT_EQ(data().texcoords[2 * (before + 1)], 32.0f);
    EXPECT_EQ(data().texcoords[2 * (before + 3) + 1], 32.0f);
    // The tracer adds the camera's vertex and its quad.
    EXPECT_EQ(data().vertexCount(), before + 6 + 1 + 4);
    EXPECT_EQ(data().tracerTransforms.size(), 1u);
    // Only the second record lies in the scrolling range.
    ASSERT_EQ(data().textureScrollTriangles.size(), 1u);
    const TextureScrollTriangle& scroll = data().textureScrollTriangles[0];
    EXPECT_EQ(scroll.recordAddress, Data + 0x110);
    EXPECT_EQ(scroll.serial, 42u);
    EXPECT_EQ(scroll.vertexIndex[0], before + 4);
    EXPECT_EQ(scroll.sizeS, 1.0f);
    EXPECT_EQ(scroll.sizeT, 2.0f);
    // The task's own full sync at the end of its root closed it.
    EXPECT_EQ(finalAtSync, std::vector<bool>{true});
}

TEST_F(QRNSceneTest, AFullSyncInsideTheDMAdBlockDoesNotCloseTheTask) {
    state.taskCompletionCallback = &complete;
    d::ListAssembler block(QRNBlockArea);
    block.add(d::rdp::fullSync());
    block.plant();
    run({q::dmaList(QRNBlockArea, 1), d::f3d::end()});
    EXPECT_EQ(finalAtSync, std::vector<bool>{false});
}

} // namespace qrn_walk_test
