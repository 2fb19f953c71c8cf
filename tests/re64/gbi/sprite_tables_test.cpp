// The S2DEX and S2DEX2 tables: their layout and hooks, the object texture loads with their status
// words, the half word that starts a texture rectangle, and the commands passed on to F3D's.

#include "sprite_fixture.hpp"

#include "re64/gbi/gbi_extended.hpp"
#include "re64/gbi/gbi_f3d.hpp"
#include "re64/gbi/gbi_f3dex2.hpp"
#include "re64/gbi/gbi_s2dex.hpp"

#include <gtest/gtest.h>

namespace re64_test {
namespace {

using namespace RE64;

constexpr uint32_t ObjectRecord = 0x310000;
constexpr uint32_t OtherObjectRecord = 0x310100;
constexpr uint32_t ObjectImage = 0x300000;

TEST_F(SpriteTableTest, TablesHoldTheirCommandsAndHooks) {
    struct Row {
        const char* name;
        const GBI* table;
        uint32_t opcode;
        GBIFunction function;
    };
    const std::vector<Row> rows = {
        {"S2DEX hook", &s2dex, 0x00, &GBI_EXTENDED::noOpHook},
        {"S2DEX bg1Cyc", &s2dex, 0x01, &GBI_S2DEX::bg1Cyc},
        {"S2DEX bgCopy", &s2dex, 0x02, &GBI_S2DEX::bgCopy},
        {"S2DEX runDl", &s2dex, 0x06, &GBI_F3D::runDl},
        {"S2DEX loadUCode", &s2dex, 0xAF, &GBI_F3DEX::loadUCode},
        {"S2DEX render mode", &s2dex, 0xB1, &GBI_S2DEX::objRenderMode},
        {"S2DEX half 2", &s2dex, 0xB3, &GBI_F3D::rdpHalf2},
        {"S2DEX half 1", &s2dex, 0xB4, &GBI_F3D::rdpHalf1},
        {"S2DEX end", &s2dex, 0xB8, &GBI_F3D::endDl},
        {"S2DEX mode L", &s2dex, 0xB9, &GBI_F3D::setOtherModeL},
        {"S2DEX mode H", &s2dex, 0xBA, &GBI_F3D::setOtherModeH},
        {"S2DEX moveWord", &s2dex, 0xBC, &GBI_S2DEX::moveWord},
        {"S2DEX txtr", &s2dex, 0xC1, &GBI_S2DEX::objLoadTxtr},
        {"S2DEX sprite", &s2dex, 0xC2, &GBI_S2DEX::objLoadTxSprite},
        {"S2DEX rect", &s2dex, 0xC3, &GBI_S2DEX::objLoadTxRect},
        {"S2DEX rectR", &s2dex, 0xC4, &GBI_S2DEX::objLoadTxRectR},
        {"S2DEX half 0", &s2dex, 0xE4, &GBI_S2DEX::rdpHalf0},
        {"S2DEX RDP load tile", &s2dex, 0xF4, &GBI_RDP::loadTile},
        {"S2DEX texture image", &s2dex, 0xFD, &GBI_F3D::setTextureImage},
        {"S2DEX depth image", &s2dex, 0xFE, &GBI_F3D::setDepthImage},
        {"S2DEX colour image", &s2dex, 0xFF, &GBI_F3D::setColorImage},
        {"S2DEX no triangle", &s2dex, 0xBF, nullptr},
        {"S2DEX2 txtr", &s2dex2, 0x05, &GBI_S2DEX::objLoadTxtr},
        {"S2DEX2 sprite", &s2dex2, 0x06, &GBI_S2DEX::objLoadTxSprite},
        {"S2DEX2 rect", &s2dex2, 0x07, &GBI_S2DEX::objLoadTxRect},
        {"S2DEX2 rectR", &s2dex2, 0x08, &GBI_S2DEX::objLoadTxRectR},
        {"S2DEX2 bg1Cyc", &s2dex2, 0x09, &GBI_S2DEX::bg1Cyc},
        {"S2DEX2 bgCopy", &s2dex2, 0x0A, &GBI_S2DEX::bgCopy},
        {"S2DEX2 render mode", &s2dex2, 0x0B, &GBI_S2DEX::objRenderMode},
        {"S2DEX2 moveWord", &s2dex2, 0xDB, &GBI_S2DEX2::moveWord},
        {"S2DEX2 loadUCode", &s2dex2, 0xDD, &GBI_F3DEX::loadUCode},
        {"S2DEX2 runDl", &s2dex2, 0xDE, &GBI_F3D::runDl},
        {"S2DEX2 end", &s2dex2, 0xDF, &GBI_F3D::endDl},
        {"S2DEX2 hook", &s2dex2, 0xE0, &GBI_EXTENDED::noOpHook},
        {"S2DEX2 half 1", &s2dex2, 0xE1, &GBI_F3D::rdpHalf1},
        {"S2DEX2 mode L", &s2dex2, 0xE2, &GBI_F3DEX2::setOtherModeL},
        {"S2DEX2 mode H", &s2dex2, 0xE3, &GBI_F3DEX2::setOtherModeH},
        {"S2DEX2 half 0", &s2dex2, 0xE4, &GBI_S2DEX2::rdpHalf0},
        {"S2DEX2 other mode", &s2dex2, 0xEF, &GBI_F3DEX2::setOtherMode},
        {"S2DEX2 half 2", &s2dex2, 0xF1, &GBI_F3D::rdpHalf2},
        {"S2DEX2 texture image", &s2dex2, 0xFD, &GBI_F3D::setTextureImage},
        {"S2DEX2 no vertex", &s2dex2, 0x01, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.table->map[row.opcode], row.function);
    }
    EXPECT_EQ(s2dex.resetHook, &GBI_S2DEX::reset);
    EXPECT_EQ(s2dex.loadHook, nullptr);
    EXPECT_EQ(s2dex2.resetHook, &GBI_S2DEX2::reset);
    EXPECT_EQ(s2dex2.loadHook, &GBI_S2DEX2::resetFromLoad);
    // F3D-style and F3DEX2-style constants.
    EXPECT_EQ(s2dex.constants.at(F3DENUM::MtxProjection), 1u);
    EXPECT_EQ(s2dex2.constants.at(F3DENUM::MtxProjection), 4u);
}

TEST_F(SpriteTableTest, ResetsClearTheRenderModeAndOnlyS2DEX2ClearsTheObjectState) {
    struct Case {
        const char* name;
        GBIResetFunction reset;
        bool clearsObjects;
    };
    const std::vector<Case> cases = {
        {"S2DEX task", &GBI_S2DEX::reset, false},
        {"S2DEX2 task", &GBI_S2DEX2::reset, true},
        {"S2DEX2 load", &GBI_S2DEX2::resetFromLoad, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rsp.objRenderMode = 0x1234;
        rsp.objStaging[17] = 0x5A;
        rsp.objTextureStatus[2] = 0x77;
        c.reset(&state);
        EXPECT_EQ(rsp.objRenderMode, 0u);
        EXPECT_EQ(rsp.objStaging[17], c.clearsObjects ? 0 : 0x5A);
        EXPECT_EQ(rsp.objTextureStatus[2], c.clearsObjects ? 0u : 0x77u);
    }
}

TEST_F(SpriteTableTest, RenderModeAndMoveWordsPassOnAllButIndexEight) {
    EXPECT_EQ(runCommand(s2dex, {record(0xB1000000, 0x00000008)}), 0);
    EXPECT_EQ(rsp.objRenderMode, 8u);
    EXPECT_EQ(runCommand(s2dex2, {record(0x0B000000, 0x00000002)}), 0);
    EXPECT_EQ(rsp.objRenderMode, 2u);

    // Segment 1 through each family's own moveWord layout.
    runCommand(s2dex, {record(0xBC000406, 0x00200000)});
    EXPECT_EQ(rsp.fromSegmented(0x01000010), 0x200010u);
    runCommand(s2dex2, {record(0xDB060008, 0x00300000)});
    EXPECT_EQ(rsp.fromSegmented(0x02000010), 0x300010u);

    // Index 8 (the fog word of both layouts) is skipped.
    const RSP::FogSettings before = rsp.fog;
    runCommand(s2dex, {record(0xBC000008, 0x01000200)});
    runCommand(s2dex2, {record(0xDB080000, 0x01000200)});
    EXPECT_EQ(rsp.fog, before);
}

TEST_F(SpriteTableTest, HalfZeroDrawsATextureRectangleOnlyBeforeTheFamilysHalfOne) {
    // Corners 16,8 to 48,24 pixels on tile 3; s, t and steps in the two following records.
    const uint32_t corners0 = 0x0C0 << 12 | 0x060;
    const uint32_t corners1 = 3u << 24 | 0x040 << 12 | 0x020;
    struct Case {
        const char* name;
        const GBI* table;
        uint32_t nextOpcode;
        bool draws;
    };
    const std::vector<Case> cases = {
        {"S2DEX with 0xB4", &s2dex, 0xB4, true},
        {"S2DEX with 0xE1", &s2dex, 0xE1, false},
        {"S2DEX with 0xB3", &s2dex, 0xB3, false},
        {"S2DEX2 with 0xE1", &s2dex2, 0xE1, true},
        {"S2DEX2 with 0xB4", &s2dex2, 0xB4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        begin();
        const ptrdiff_t moved = runCommand(*c.table, {record(0xE4000000 | corners0, corners1),
                                                      record(c.nextOpcode << 24, 0x00200100),
                                                      record(0xF1000000, 0x04000400)});
        const std::vector<FixedRect> drawn = rects();
        if (c.draws) {
            EXPECT_EQ(moved, 2);
            ASSERT_EQ(drawn.size(), 1u);
            EXPECT_EQ(drawn[0], FixedRect(64, 32, 192, 96));
        } else {
            EXPECT_EQ(moved, 0);
            EXPECT_TRUE(drawn.empty());
        }
    }
}

class ObjectLoadTest : public SpriteTableTest {
protected:
    // A 16-texel wide tile load: h = (15 << 2) | 2 = 62, l = 8.
    static ObjectTexture tileRecord() {
        ObjectTexture t;
        t.type = GBI_S2DEX::LoadTile;
        t.image = ObjectImage;
        t.tmem = 0x40;
        t.tsize = 15;
        t.tline = 0x2008;
        t.sid = 0;
        t.flag = 1;
        t.mask = 0xFFFFFFFF;
        return t;
    }
    // objLoadTxtr of the 24-byte record at an address (count field 23).
    size_t loadRecord(const GBI& table, uint32_t address, uint32_t count = 23) {
        const uint32_t opcode = &table == &s2dex ? 0xC1 : 0x05;
        runCommand(table, {record(opcode << 24 | count, address)});
        return loads().size();
    }
};

TEST_F(ObjectLoadTest, TheThreeLoadTypesReadTheirTileWord) {
    struct Case {
        const char* name;
        uint32_t type;
        LoadOperation::Type load;
        uint8_t fmt, siz;
        uint16_t line, lrt;
    };
    // 0x00FF5033: bits 15..8 give format 2 and size 2; the sign-filled byte 0xFF keeps texel size + 1
    // (16) << 7 in the word, a line of 4.
    const std::vector<Case> cases = {
        {"tile", 0x34, LoadOperation::Type::Tile, 0, 0, 0, 8},
        {"block with tile word", 0x00FF5033, LoadOperation::Type::Block, 2, 2, 4, 8},
        {"palette", 0x30, LoadOperation::Type::TLUT, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        begin();
        ObjectTexture t = tileRecord();
        t.type = c.type;
        storeObjectTexture(ObjectRecord, t);
        ASSERT_EQ(loadRecord(s2dex, ObjectRecord), 1u);
        const LoadOperation& load = loads().back();
        EXPECT_EQ(load.type, c.load);
        EXPECT_EQ(load.tileIndex, 7);
        EXPECT_EQ(load.lrs, 62);
        EXPECT_EQ(load.lrt, c.lrt);
        EXPECT_EQ(load.tile.fmt, c.fmt);
        EXPECT_EQ(load.tile.siz, c.siz);
        EXPECT_EQ(load.tile.line, c.line);
        EXPECT_EQ(load.tile.tmem, 0x40);
        EXPECT_EQ(load.texture.address, ObjectImage);
        EXPECT_EQ(load.texture.width, 16);
        EXPECT_EQ(rsp.objTextureStatus[0], 1u);
    }
}

TEST_F(ObjectLoadTest, AnotherTypeLoadsNothingButTakesTheStatus) {
    ObjectTexture t = tileRecord();
    t.type = 0x31;
    storeObjectTexture(ObjectRecord, t);
    EXPECT_EQ(loadRecord(s2dex2, ObjectRecord), 0u);
    EXPECT_EQ(rsp.objTextureStatus[0], 1u);
}

TEST_F(ObjectLoadTest, TheSameStatusFlagAndMaskLoadOnce) {
    storeObjectTexture(ObjectRecord, tileRecord());
    EXPECT_EQ(loadRecord(s2dex, ObjectRecord), 1u);
    EXPECT_EQ(loadRecord(s2dex, ObjectRecord), 1u);
    // Another flag under the same mask loads again; the masked bits are replaced, the rest kept.
    rsp.objTextureStatus[0] = 0xF0000001;
    ObjectTexture other = tileRecord();
    other.flag = 2;
    other.mask = 0x0000000F;
    storeObjectTexture(OtherObjectRecord, other);
    EXPECT_EQ(loadRecord(s2dex, OtherObjectRecord), 2u);
    EXPECT_EQ(rsp.objTextureStatus[0], 0xF0000002u);
}

TEST_F(ObjectLoadTest, OnlyFourStatusWordsExist) {
    struct Case {
        uint16_t sid;
        size_t loads;
    };
    for (const Case c : {Case{0x0C, 1}, Case{0x10, 0}, Case{0xFC, 0}, Case{0x110C, 1}}) {
        SCOPED_TRACE(c.sid);
        begin();
        rsp.objTextureStatus.fill(0);
        ObjectTexture t = tileRecord();
        t.sid = c.sid;
        storeObjectTexture(ObjectRecord, t);
        EXPECT_EQ(loadRecord(s2dex2, ObjectRecord), c.loads);
        EXPECT_EQ(rsp.objTextureStatus[3], c.loads != 0 ? 1u : 0u);
        EXPECT_EQ(rsp.objTextureStatus[0] | rsp.objTextureStatus[1] | rsp.objTextureStatus[2], 0u);
    }
}

TEST_F(ObjectLoadTest, ACountOf0xFFCopiesNothingAndReloadsTheStagingBuffer) {
    storeObjectTexture(ObjectRecord, tileRecord());
    ASSERT_EQ(loadRecord(s2dex, ObjectRecord), 1u);
    ObjectTexture other = tileRecord();
    other.image = ObjectImage + 0x5000;
    storeObjectTexture(OtherObjectRecord, other);
    rsp.objTextureStatus[0] = 0;
    ASSERT_EQ(loadRecord(s2dex, OtherObjectRecord, 0xFF), 2u);
    EXPECT_EQ(loads().back().texture.address, ObjectImage);
}

TEST_F(ObjectLoadTest, TheStagingCopySurvivesAnS2DEXResetOnly) {
    storeObjectTexture(ObjectRecord, tileRecord());
    ASSERT_EQ(loadRecord(s2dex, ObjectRecord), 1u);
    GBI_S2DEX::reset(&state);
    EXPECT_EQ(loadRecord(s2dex, ObjectRecord, 0xFF), 1u) << "the status still says loaded";
    GBI_S2DEX2::reset(&state);
    // A zeroed staging buffer: flag 0 under mask 0 counts as loaded already.
    EXPECT_EQ(loadRecord(s2dex, ObjectRecord, 0xFF), 1u);
    EXPECT_EQ(rsp.objTextureStatus[0], 0u);
}

TEST_F(ObjectLoadTest, RecordsPastTheImageAreRefused) {
    expectRuntimeError([&] { loadRecord(s2dex, 0x7FFFF8); }, "Display-list data outside RDRAM");
    EXPECT_TRUE(loads().empty());
}

TEST_F(ObjectLoadTest, ExtractBitsTakesAFieldOfTheWord) {
    EXPECT_EQ(GBI_S2DEX::extractBits(0x500840, 21, 3), 2u);
    EXPECT_EQ(GBI_S2DEX::extractBits(0x500840, 19, 2), 2u);
    EXPECT_EQ(GBI_S2DEX::extractBits(0x500840, 9, 9), 4u);
    EXPECT_EQ(GBI_S2DEX::extractBits(0x500840, 0, 9), 0x40u);
    EXPECT_EQ(GBI_S2DEX::extractBits(0xFFFFFFFF, 0, 32), 0xFFFFFFFFu);
}

} // namespace
} // namespace re64_test
