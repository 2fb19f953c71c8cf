// The F3DQRN table's commands, each walked in a list through the interpreter with the table the
// injected microcode row selects: the table itself, matrix words, texture offsets, vertex loads
// (running base, tracer, sky) and triangle records with their culling, tags and texture scrolls.

#include "qrn_table_fixture.hpp"
#include "rsp_records.hpp"

#include "re64/gbi/gbi_f3d.hpp"
#include "re64/gbi/gbi_rdp.hpp"

#include <cstring>
#include <string>

namespace qrn_table_test {

using namespace RE64;
using namespace re64_test;
namespace d = re64_test::dl;
namespace q = re64_test::dl::qrn;

using QRNTableTest = QRNWalkTest;

TEST_F(QRNTableTest, TheTableIsF3DsWithNineCommandsOverIt) {
    GBI f3d;
    GBI_RDP::setup(&f3d, true);
    GBI_F3D::setup(&f3d);
    const std::map<uint32_t, GBIFunction> own{
        {0x01, &GBI_F3DQRN::matrix},        {0x02, &GBI_F3DQRN::textureOffset}, {0x04, &GBI_F3DQRN::vertex},
        {0x05, &GBI_F3DQRN::triangles},     {0x07, &GBI_F3DQRN::dmaDisplayList}, {0xBC, &GBI_F3DQRN::moveWord},
        {0xBF, &GBI_F3DQRN::dmaOffsets},    {0xF3, &GBI_F3DQRN::loadBlock},     {0xFD, &GBI_F3DQRN::setTextureImage},
    };
    for (uint32_t opcode = 0; opcode < 256; ++opcode) {
        SCOPED_TRACE(opcode);
        const auto found = own.find(opcode);
        EXPECT_EQ(table->map[opcode], found != own.end() ? found->second : f3d.map[opcode]);
    }
    EXPECT_EQ(table->map[0xB5], &GBI_F3D::quad);
    EXPECT_EQ(table->map[0xB8], &GBI_F3D::endDl);
    EXPECT_EQ(table->map[0x06], &GBI_F3D::runDl);
    EXPECT_EQ(table->constants, f3d.constants);
    EXPECT_EQ(table->resetHook, &GBI_F3DQRN::reset);
    EXPECT_EQ(table->loadHook, nullptr);
    EXPECT_EQ(table->family, uint32_t(GBIFamily::F3DQRN));
    EXPECT_EQ(rsp.cullBothMask, CullBoth);
    EXPECT_EQ(rsp.cullFrontMask, CullFront);
}

TEST_F(QRNTableTest, TheTaskStartHookResetsF3DAndTheF3DQRNFields) {
    run({cameraAndObject(), q::billboard(true), q::textureOffsets(QRNOffsetTable), q::dmaOffsets(0x40, 0x80),
         d::f3d::fog(10, 20)});
    rsp.vertexBase = 7;
    ASSERT_EQ(rsp.billboard, 1);
    qrn.loadUCodeGBI(QRNText, QRNData, true);
    EXPECT_EQ(rsp.billboard, 0);
    EXPECT_EQ(rsp.vertexBase, 0);
    EXPECT_EQ(rsp.textureOffsetTable, 0u);
    EXPECT_EQ(rsp.matrixDMAOffset, 0u);
    EXPECT_EQ(rsp.vertexDMAOffset, 0u);
    EXPECT_EQ(rsp.slotIds[0], 0u);
    EXPECT_EQ(rsp.slotMultiplied[1], 0);
    EXPECT_EQ(rsp.fog.mul, 256.0f);
    EXPECT_EQ(rsp.fog.offset, 0.0f);
}

TEST_F(QRNTableTest, MatrixWordsGiveSlotMultiplyAndTag) {
    struct Case {
        const char* name;
        uint32_t w0Low;
        uint32_t w1Low; // ORed into the matrix address: segment bits and bits 2..0
        uint32_t slot;
        bool multiply;
        uint32_t tag;
    };
    const std::vector<Case> cases{
        // No slot field, no tag bits: bits 2..0 of w1 name the camera or nothing.
        {"camera", 0x000000, 0x1, 0, false, 0x80000001u},
        {"plain slot 0", 0x000000, 0x2, 0, false, 0},
        {"slot from bits 23..22", 0x800000, 0x1, 2, false, 0},
        // Numbered slot with multiply, bit 22 clear: no tag whatever w1 says.
        {"numbered and multiplied", 0x830000, 0x1, 3, true, 0},
        // Bit 22: the tag packs w0's low half, w1 bit 28, w0 bits 21..20 and w1 bits 2..0.
        {"tag fields", 0x701234, 0x10000005, 1, false, 0x10171234u},
        {"tag with bit 29", 0x42BEEF, 0x0, 2, false, 0x2000BEEFu},
        {"numbered slot with tag", 0x41BEEF, 0x0, 1, false, 0x0000BEEFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GBI_F3DQRN::MatrixWords words = GBI_F3DQRN::decodeMatrix(d::op(0x01, c.w0Low), QRNMatrixArea | c.w1Low);
        EXPECT_EQ(words.slot, c.slot);
        EXPECT_EQ(words.multiply, c.multiply);
        EXPECT_EQ(words.tag, c.tag);
        run({q::matrix(c.w0Low, QRNMatrixArea | c.w1Low)});
        EXPECT_EQ(rsp.selectedSlot, c.slot);
        EXPECT_EQ(rsp.slotMultiplied[c.slot], c.multiply ? 1 : 0);
        EXPECT_EQ(rsp.slotAddresses[c.slot], QRNMatrixArea);
        // A multiplied slot without a bank keeps identity 0; the others take the tag.
        EXPECT_EQ(rsp.slotIds[c.slot], c.multiply ? 0u : c.tag);
    }
}

TEST_F(QRNTableTest, MoveWordSetsBillboardAndSelectsSlotsAndPassesTheRestToF3D) {
    run({cameraAndObject(), q::billboard(true), q::selectMatrix(0), d::f3d::segment(5, 0x123400)});
    EXPECT_EQ(rsp.billboard, 1);
    EXPECT_EQ(rsp.selectedSlot, 0);
    EXPECT_EQ(rsp.segments[5], 0x123400u);
    run({q::billboard(false), q::selectMatrix(1), q::dmaOffsets(0x000100, 0x00000200)});
    EXPECT_EQ(rsp.billboard, 0);
    EXPECT_EQ(rsp.selectedSlot, 1);
    EXPECT_EQ(rsp.matrixDMAOffset, 0x100u);
    EXPECT_EQ(rsp.vertexDMAOffset, 0x200u);
}

// Texture offsets ------------------------------------------------------------------------------

constexpr uint32_t Image = 0x200000;

TEST_F(QRNTableTest, TextureOffsetsMoveRGBAImagesAndAdvanceAtEachDividingLoadBlock) {
    storeHalves(QRNOffsetTable, {0x40, 0x0, 0x80, 0x100});
    // 32 texels of 16 bits: a 64-byte block, which every entry here is a multiple of.
    run({q::textureOffsets(QRNOffsetTable), d::rdp::setTextureImage(0, 2, 32, Image)});
    EXPECT_EQ(rdp.texture.address, Image + 0x40);
    EXPECT_EQ(rsp.textureOffset, 0x40u);
    run({q::loadBlock(7, 32, 0)});
    EXPECT_EQ(rsp.textureOffsetIndex, 1u);
    EXPECT_EQ(rdp.tiles[7].lrs, 31);
    EXPECT_EQ(data().loadOperations.back().texture.address, Image + 0x40);

    // An entry of 0 keeps the address and still advances at the load.
    run({d::rdp::setTextureImage(0, 2, 32, Image)});
    EXPECT_EQ(rdp.texture.address, Image);
    run({q::loadBlock(7, 32, 0)});
    EXPECT_EQ(rsp.textureOffsetIndex, 2u);
    run({d::rdp::setTextureImage(0, 2, 32, Image), q::loadBlock(7, 32, 0)});
    EXPECT_EQ(rdp.texture.address, Image + 0x80);
    EXPECT_EQ(rsp.textureOffsetIndex, 3u);

    // A colour-indexed image ends the table with an entry still unused, and is not moved.
    run({d::rdp::setTextureImage(2, 1, 32, Image)});
    EXPECT_EQ(rdp.texture.address, Image);
    EXPECT_EQ(rsp.textureOffsetTable, 0u);
    EXPECT_EQ(rsp.textureOffsetIndex, 0u);
    run({d::rdp::setTextureImage(0, 2, 32, Image), q::loadBlock(7, 32, 0)});
    EXPECT_EQ(rdp.texture.address, Image);
}

TEST_F(QRNTableTest, ABlockThatDoesNotDivideTheOffsetRewindsTheImageAndEndsTheTable) {
    storeHalves(QRNOffsetTable, {0x20, 0x40});
    run({q::textureOffsets(QRNOffsetTable), d::rdp::setTextureImage(0, 2, 32, Image)});
    ASSERT_EQ(rdp.texture.address, Image + 0x20);
    run({q::loadBlock(7, 32, 0)});
    EXPECT_EQ(rdp.texture.address, Image);
    EXPECT_EQ(rsp.textureOffsetTable, 0u);
    EXPECT_EQ(rsp.textureOffset, 0u);
    EXPECT_EQ(rsp.textureOffsetIndex, 0u);
    // The load itself still ran, from the rewound address.
    EXPECT_EQ(data().loadOperations.back().texture.address, Image);
}

TEST_F(QRNTableTest, TextureOffsetTablesOutsideRDRAMAreRefused) {
    const char* outside = "F3DQRN texture-offset table is outside RDRAM";
    // With extended addressing a physical table address is taken as it is, odd included.
    state.setExtendedRDRAM(true);
    run({q::textureOffsets(0x80000000u | (QRNOffsetTable + 1))});
    EXPECT_EQ(rsp.textureOffsetTable, QRNOffsetTable + 1);
    expectRuntimeError([&] { run({d::rdp::setTextureImage(0, 2, 32, Image)}); }, outside);
    state.setExtendedRDRAM(false);

    // The last entry below 8 MiB is read; the one behind it is refused.
    storeHalves(0x7FFFF8, {0x8, 0x8, 0x8, 0x18});
    run({q::textureOffsets(0x7FFFF8)});
    rsp.textureOffsetIndex = 3;
    run({d::rdp::setTextureImage(0, 2, 32, Image)});
    EXPECT_EQ(rdp.texture.address, Image + 0x18);
    rsp.textureOffsetIndex = 4;
    // Refused before the image changed.
    expectRuntimeError([&] { run({d::rdp::setTextureImage(0, 2, 32, Image + 0x1000)}); }, outside);
    EXPECT_EQ(rdp.texture.address, Image + 0x18);
}

} // namespace qrn_table_test
