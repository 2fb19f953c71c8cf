// The RDP commands of the command tables: where the setup puts them, what each command's words
// become on the RDP state, the two texture-rectangle layouts, the full sync, and the commands the
// microcode walk recognises by their functions.

#include "rdp_table_fixture.hpp"

#include "re64/gbi/gbi_rdp.hpp"
#include "re64/frame/workload.hpp"

#include <functional>
#include <string>

namespace {

using namespace RE64;
using namespace re64_test;

float channel(uint32_t byte) { return float(byte) / 255.0f; }

void expectColor(const float4& color, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    EXPECT_FLOAT_EQ(color.x, channel(r));
    EXPECT_FLOAT_EQ(color.y, channel(g));
    EXPECT_FLOAT_EQ(color.z, channel(b));
    EXPECT_FLOAT_EQ(color.w, channel(a));
}

// What the raw-list table holds at each opcode, by name; "" for none.
std::string rawFunctionName(GBIFunction f) {
    const std::pair<GBIFunction, const char*> names[] = {
        {&GBI_RDP::noOp, "noOp"},
        {&GBI_RDP::tri, "tri"},
        {&GBI_RDP::texrect, "texrect"},
        {&GBI_RDP::texrectFlip, "texrectFlip"},
        {&GBI_RDP::texrectLLE, "texrectLLE"},
        {&GBI_RDP::texrectFlipLLE, "texrectFlipLLE"},
        {&GBI_RDP::loadSync, "loadSync"},
        {&GBI_RDP::pipeSync, "pipeSync"},
        {&GBI_RDP::tileSync, "tileSync"},
        {&GBI_RDP::fullSync, "fullSync"},
        {&GBI_RDP::setKeyGB, "setKeyGB"},
        {&GBI_RDP::setKeyR, "setKeyR"},
        {&GBI_RDP::setConvert, "setConvert"},
        {&GBI_RDP::setScissor, "setScissor"},
        {&GBI_RDP::setPrimDepth, "setPrimDepth"},
        {&GBI_RDP::setOtherMode, "setOtherMode"},
        {&GBI_RDP::loadTLUT, "loadTLUT"},
        {&GBI_RDP::setTileSize, "setTileSize"},
        {&GBI_RDP::loadBlock, "loadBlock"},
        {&GBI_RDP::loadTile, "loadTile"},
        {&GBI_RDP::setTile, "setTile"},
        {&GBI_RDP::fillRect, "fillRect"},
        {&GBI_RDP::setFillColor, "setFillColor"},
        {&GBI_RDP::setFogColor, "setFogColor"},
        {&GBI_RDP::setBlendColor, "setBlendColor"},
        {&GBI_RDP::setPrimColor, "setPrimColor"},
        {&GBI_RDP::setEnvColor, "setEnvColor"},
        {&GBI_RDP::setCombine, "setCombine"},
        {&GBI_RDP::setTextureImage, "setTextureImage"},
        {&GBI_RDP::setDepthImage, "setDepthImage"},
        {&GBI_RDP::setColorImage, "setColorImage"},
    };
    if (f == nullptr) {
        return "";
    }
    for (const auto& [function, name] : names) {
        if (function == f) {
            return name;
        }
    }
    return "?";
}

using RDPPlacementTest = RDPTableTest;

TEST_F(RDPPlacementTest, RawIdsAndMicrocodeIdsHoldTheSameCommandsApartFromRectanglesAndTriangles) {
    // By id, as the command set lists them.
    const std::vector<std::pair<uint32_t, std::string>> ids = {
        {0x24, "texrect"},      {0x25, "texrectFlip"},   {0x26, "loadSync"},     {0x27, "pipeSync"},
        {0x28, "tileSync"},     {0x29, "fullSync"},      {0x2A, "setKeyGB"},     {0x2B, "setKeyR"},
        {0x2C, "setConvert"},   {0x2D, "setScissor"},    {0x2E, "setPrimDepth"}, {0x2F, "setOtherMode"},
        {0x30, "loadTLUT"},     {0x32, "setTileSize"},   {0x33, "loadBlock"},    {0x34, "loadTile"},
        {0x35, "setTile"},      {0x36, "fillRect"},      {0x37, "setFillColor"}, {0x38, "setFogColor"},
        {0x39, "setBlendColor"}, {0x3A, "setPrimColor"}, {0x3B, "setEnvColor"},  {0x3C, "setCombine"},
        {0x3D, "setTextureImage"}, {0x3E, "setDepthImage"}, {0x3F, "setColorImage"},
    };
    std::array<std::string, 256> raw{};
    std::array<std::string, 256> microcode{};
    raw[0x00] = microcode[0x00] = "noOp";
    for (uint32_t id = 0x08; id <= 0x0F; ++id) {
        raw[id] = "tri";
    }
    for (const auto& [id, name] : ids) {
        microcode[0xC0 + id] = name;
        raw[id] = name;
    }
    raw[0x24] = "texrectLLE";
    raw[0x25] = "texrectFlipLLE";
    for (uint32_t opcode = 0; opcode < 256; ++opcode) {
        SCOPED_TRACE(opcode);
        EXPECT_EQ(rawFunctionName(rdpTable.map[opcode]), raw[opcode]);
        EXPECT_EQ(rawFunctionName(microcodeTable.map[opcode]), microcode[opcode]);
    }
    EXPECT_EQ(rdpTable.family, uint32_t(GBIFamily::RDP));
    EXPECT_EQ(rdp.gbi, &rdpTable);
}

TEST_F(RDPPlacementTest, TheRendererIdentifiesUnknownMicrocodesWithTheRDPCommandsAtTheirMicrocodeIds) {
    // Slot 0 serves unsupported microcodes with the RDP commands alone.
    GBIDatabase database;
    GBIInstance row{"unknown build", uint32_t(GBIFamily::Unknown), 0, 0, 0, 0, 0};
    sharedImage().fillPattern(0x10000, 0x100, 11);
    sharedImage().fillPattern(0x20000, 0x100, 12);
    database.textSegments = {{0x100, imageDigest(0x10000, 0x100), {&row}}};
    database.dataSegments = {{0x100, imageDigest(0x20000, 0x100), {&row}}};
    GBIManager manager(database);
    GBI* table = manager.getGBIForUCode(sharedImage().rdram(), 0x10000, 0x20000);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->map[0xFF], &GBI_RDP::setColorImage);
    EXPECT_EQ(table->map[0xE4], &GBI_RDP::texrect);
    EXPECT_EQ(table->map[0x3F], nullptr);
    EXPECT_EQ(table->map[0x08], nullptr);
    EXPECT_NE(table, manager.getGBIForRDP());
    EXPECT_EQ(manager.getGBIForRDP()->map[0x3F], &GBI_RDP::setColorImage);
}

struct DecoderCase {
    const char* name;
    DisplayList command;
    std::function<void(RDPTableTest&, const RDP&)> check;
};

using RDPDecoderTest = RDPTableTest;

TEST_F(RDPDecoderTest, EachCommandsFieldsReachTheRDPState) {
    const std::vector<DecoderCase> cases = {
        {"colour image: width is bits 11..0 plus one", record(0xFF480FFF, 0x80123456),
         [](RDPTableTest&, const RDP& r) {
             EXPECT_EQ(r.colorImage.address, 0x123456u);
             EXPECT_EQ(r.colorImage.fmt, 2u);
             EXPECT_EQ(r.colorImage.siz, 1u);
             EXPECT_EQ(r.colorImage.width, 4096u);
         }},
        {"texture image", record(0xFD7800FF, 0x00654321),
         [](RDPTableTest&, const RDP& r) { EXPECT_EQ(r.texture, (LoadTexture{0x654321, 3, 3, 256})); }},
        {"depth image", record(0xFE000000, 0x00400000),
         [](RDPTableTest&, const RDP& r) { EXPECT_EQ(r.depthImageAddress, 0x400000u); }},
        {"combine: w0 low, w1 high", record(0xFC121824, 0xFF33FFFF),
         [](RDPTableTest&, const RDP& r) {
             EXPECT_EQ(r.combine().L, 0xFC121824u);
             EXPECT_EQ(r.combine().H, 0xFF33FFFFu);
         }},
        {"tile", record(0xF54B56CD, 0x05AB2536),
         [](RDPTableTest&, const RDP& r) {
             LoadTile expected;
             expected.fmt = 2;
             expected.siz = 1;
             expected.line = 0x1AB;
             expected.tmem = 0x0CD;
             expected.palette = 0xA;
             expected.cmt = 2;
             expected.cms = 1;
             expected.maskt = 0xC;
             expected.masks = 0x3;
             expected.shiftt = 0x9;
             expected.shifts = 0x6;
             EXPECT_EQ(r.tiles[5], expected);
         }},
        {"tile size", record(0xF2123456, 0x03789ABC),
         [](RDPTableTest&, const RDP& r) {
             EXPECT_EQ(r.tiles[3].uls, 0x123u);
             EXPECT_EQ(r.tiles[3].ult, 0x456u);
             EXPECT_EQ(r.tiles[3].lrs, 0x789u);
             EXPECT_EQ(r.tiles[3].lrt, 0xABCu);
         }},
        {"environment colour", record(0xFB000000, 0xFF336600),
         [](RDPTableTest&, const RDP& r) { expectColor(r.envColor(), 0xFF, 0x33, 0x66, 0x00); }},
        {"blend colour", record(0xF9000000, 0x10203040),
         [](RDPTableTest&, const RDP& r) { expectColor(r.blendColor(), 0x10, 0x20, 0x30, 0x40); }},
        {"fog colour", record(0xF8000000, 0xA0B0C0D0),
         [](RDPTableTest&, const RDP& r) { expectColor(r.fogColor(), 0xA0, 0xB0, 0xC0, 0xD0); }},
        {"fill colour", record(0xF7000000, 0x07C107C1),
         [](RDPTableTest&, const RDP& r) { EXPECT_EQ(r.fillColor(), 0x07C107C1u); }},
        {"primitive colour with LOD fraction and minimum level", record(0xFA001580, 0x80402010),
         [](RDPTableTest&, const RDP& r) {
             expectColor(r.primColor(), 0x80, 0x40, 0x20, 0x10);
             EXPECT_FLOAT_EQ(r.primLOD().x, 0.5f);
             EXPECT_FLOAT_EQ(r.primLOD().y, 21.0f / 32.0f);
         }},
        {"other mode: high word without the opcode", record(0xEF102030, 0x0F0A4000),
         [](RDPTableTest&, const RDP& r) {
             EXPECT_EQ(r.otherMode.H, 0x102030u);
             EXPECT_EQ(r.otherMode.L, 0x0F0A4000u);
         }},
        {"primitive depth", record(0xEE000000, 0x40008000),
         [](RDPTableTest&, const RDP& r) {
             EXPECT_FLOAT_EQ(r.primDepth().x, 16384.0f / 32767.0f);
             EXPECT_FLOAT_EQ(r.primDepth().y, 32768.0f / 65535.0f);
         }},
        {"scissor", record(0xED010020, 0x025003C0),
         [](RDPTableTest&, const RDP& r) {
             EXPECT_EQ(r.scissor().ulx, 0x010);
             EXPECT_EQ(r.scissor().uly, 0x020);
             EXPECT_EQ(r.scissor().lrx, 0x500);
             EXPECT_EQ(r.scissor().lry, 0x3C0);
             EXPECT_EQ(r.scissorMode(), 2u);
         }},
        {"convert: k2 joins four bits of w0 and five of w1", record(0xEC34AC3F, 0x3D555533),
         [](RDPTableTest&, const RDP& r) {
             EXPECT_EQ(r.convertK, (std::array<int32_t, 6>{0x1A5, 0x0C3, 0x1E7, 0x155, 0x0AA, 0x133}));
         }},
        {"key red", record(0xEB000000, 0x0ABC5566),
         [](RDPTableTest&, const RDP& r) {
             EXPECT_FLOAT_EQ(r.keyCenter.x, channel(0x55));
             EXPECT_FLOAT_EQ(r.keyScale.x, channel(0x66));
         }},
        {"key green and blue", record(0xEAABC123, 0x11223344),
         [](RDPTableTest&, const RDP& r) {
             EXPECT_FLOAT_EQ(r.keyCenter.y, channel(0x11));
             EXPECT_FLOAT_EQ(r.keyScale.y, channel(0x22));
             EXPECT_FLOAT_EQ(r.keyCenter.z, channel(0x33));
             EXPECT_FLOAT_EQ(r.keyScale.z, channel(0x44));
         }},
    };
    for (const DecoderCase& c : cases) {
        SCOPED_TRACE(c.name);
        DisplayList* at = plant(ListAddress, {c.command, record(0xFFFFFFFF, 0xFFFFFFFF)});
        // Both tables hold the same decoder: at 0xC0 + id and at the bare id.
        ASSERT_EQ(microcodeTable.map[c.command.opcode()], rdpTable.map[c.command.opcode() & 0x3F]);
        EXPECT_EQ(run(microcodeTable, at), at);
        c.check(*this, rdp);
    }
}

} // namespace

namespace {

// What a rectangle left behind: the pending call and the draw data.
struct Drawn {
    FixedRect rect;
    int16_t dsdx = 0;
    int16_t dtdy = 0;
    uint8_t textureOn = 0;
    uint8_t textureTile = 0;
    uint32_t triangles = 0;
    std::vector<float> positions;
    std::vector<float> texcoords;

    bool operator==(const Drawn& o) const {
        return rect.ulx == o.rect.ulx && rect.uly == o.rect.uly && rect.lrx == o.rect.lrx && rect.lry == o.rect.lry &&
               dsdx == o.dsdx && dtdy == o.dtdy && textureOn == o.textureOn && textureTile == o.textureTile &&
               triangles == o.triangles && positions == o.positions && texcoords == o.texcoords;
    }
};

class RDPRectangleTest : public RDPTableTest {
protected:
    RDPRectangleTest() { begin(); }

    // A fresh workload, draw call and RDP drawing into a 320-pixel 16-bit colour image.
    void begin() {
        resetFrameLog();
        state.resetDrawCall();
        rdp.reset();
        rdp.setColorImage(0, 2, 320, 0x100000);
        rdp.colorImageChanged = true;
    }

    Drawn drawn() {
        const DrawData& data = state.currentWorkload().drawData;
        const DrawCall& call = state.drawCall;
        return {call.rect, call.rectDsdx, call.rectDtdy, call.textureOn, call.textureTile, call.triangleCount,
                data.rdpPositions, data.rdpTexcoords};
    }
};

// ulx 16, uly 8, lrx 48, lry 24 pixels; tile 3; s −1 texel, t 8 texels; steps 1 and −1 texel a pixel.
constexpr uint32_t Corners0 = 0x0C0 << 12 | 0x060;
constexpr uint32_t Corners1 = 3u << 24 | 0x040 << 12 | 0x020;
constexpr uint32_t ST = 0xFFE00100;
constexpr uint32_t Steps = 0x0400FC00;

TEST_F(RDPRectangleTest, BothTextureRectangleLayoutsDrawWhatTheirWordsSay) {
    struct Case {
        const char* name;
        std::vector<DisplayList> records;
        const GBI* table;
        size_t cursorRecord; // where the function leaves the cursor
        bool flip;
    };
    const std::vector<Case> cases = {
        {"microcode", {record(0xE4000000 | Corners0, Corners1), record(0xB4000000, ST), record(0xB3000000, Steps)},
         &microcodeTable, 2, false},
        {"microcode flipped", {record(0xE5000000 | Corners0, Corners1), record(0xB4000000, ST),
                               record(0xB3000000, Steps)}, &microcodeTable, 2, true},
        {"raw list", {record(0x24000000 | Corners0, Corners1), record(ST, Steps)}, &rdpTable, 0, false},
        {"raw list flipped", {record(0x25000000 | Corners0, Corners1), record(ST, Steps)}, &rdpTable, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        begin();
        DisplayList* at = plant(ListAddress, c.records);
        EXPECT_EQ(run(*c.table, at), at + c.cursorRecord);
        const Drawn decoded = drawn();

        begin();
        rdp.drawTexRect(0x040, 0x020, 0x0C0, 0x060, 3, -32, 0x100, 0x400, int16_t(0xFC00), c.flip);
        const Drawn direct = drawn();
        EXPECT_TRUE(decoded == direct);
        EXPECT_EQ(decoded.rect.ulx, 0x040);
        EXPECT_EQ(decoded.rect.lry, 0x060);
        EXPECT_EQ(decoded.dtdy, -1024);
        EXPECT_EQ(decoded.textureTile, 3u);
        EXPECT_EQ(decoded.triangles, 2u);
        ASSERT_EQ(decoded.texcoords.size(), 12u);
        // The first vertex samples (s, t) = (−1, 8) texels.
        EXPECT_FLOAT_EQ(decoded.texcoords[0], -1.0f);
        EXPECT_FLOAT_EQ(decoded.texcoords[1], 8.0f);
    }
}

TEST_F(RDPRectangleTest, AFillRectangleTakesItsCornersFromBothWords) {
    DisplayList* at = plant(ListAddress, {record(0xF6000000 | 0x4FC << 12 | 0x3BC, 0x010 << 12 | 0x008)});
    EXPECT_EQ(run(microcodeTable, at), at);
    const Drawn decoded = drawn();
    begin();
    rdp.fillRect(0x010, 0x008, 0x4FC, 0x3BC);
    EXPECT_TRUE(decoded == drawn());
    EXPECT_EQ(decoded.rect.ulx, 0x010);
    EXPECT_EQ(decoded.rect.uly, 0x008);
    EXPECT_EQ(decoded.rect.lrx, 0x4FC);
    EXPECT_EQ(decoded.rect.lry, 0x3BC);
    EXPECT_EQ(decoded.triangles, 2u);
    EXPECT_EQ(decoded.textureOn, 0u);
}

TEST_F(RDPRectangleTest, TheMicrocodeWalkTakesThreeRecordsForATextureRectangle) {
    // The next command after the rectangle is its fourth record.
    DisplayList* list = plant(ListAddress, {record(0xE4000000 | Corners0, Corners1), record(0xB4000000, ST),
                                            record(0xF7000000, 0xBAD0BAD0), record(0xF7000000, 0x12345678)});
    EXPECT_EQ(interpreter.commandWords(list, &microcodeTable, false), 3u);
    EXPECT_EQ(interpreter.commandWords(list + 3, &microcodeTable, false), 1u);
    interpreter.currentGBI = &microcodeTable;
    interpreter.processDisplayLists(ListAddress, list, list + 4);
    EXPECT_EQ(rdp.fillColor(), 0x12345678u);
    // The third record's second word was its steps.
    EXPECT_EQ(state.drawCall.rectDsdx, int16_t(0xBAD0));
    // The raw layouts are counted by the RDP's own length table, not by the microcode walk.
    DisplayList* raw = plant(ListAddress, {record(0x24000000)});
    EXPECT_EQ(interpreter.commandWords(raw, &rdpTable, false), 1u);
}

TEST_F(RDPRectangleTest, TriangleDecodingDrawsWithTheCommandsTileAndLevels) {
    // Triangle id 0x08 with levels 5 and tile 6: YH 10, YM 15, YL 20; XH 100, XL 130, DxHDy 0.5.
    DisplayList* at = plant(ListAddress, {record(0x08000000 | 5u << 19 | 6u << 16 | 80, 60u << 16 | 40),
                                          record(130u << 16, 0), record(100u << 16, 0x8000), record(0, 0)});
    EXPECT_EQ(run(rdpTable, at), at + 4);
    const DrawData& data = state.currentWorkload().drawData;
    EXPECT_EQ(data.rdpPositions, (std::vector<float>{100, 10, 0, 1, 105, 20, 0, 1, 130, 15, 0, 1}));
    EXPECT_EQ(data.rdpTexcoords, std::vector<float>(6, 0.0f));
    EXPECT_EQ(data.rdpColors, std::vector<float>(12, 0.0f));
    EXPECT_EQ(state.drawCall.triangleCount, 1u);
    EXPECT_EQ(state.drawCall.textureTile, 6u);
    EXPECT_EQ(state.drawCall.textureLevels, 6u);
}

TEST_F(RDPRectangleTest, LoadCommandsRecordTheirFields) {
    rdp.setTextureImage(0, 2, 64, 0x300000);
    struct Case {
        const char* name;
        DisplayList command;
        LoadOperation::Type type;
        uint8_t tile;
        uint16_t uls, ult, lrs, lrt;
    };
    const Case cases[] = {
        {"tile", record(0xF4010020, 0x0707C03C), LoadOperation::Type::Tile, 7, 0x010, 0x020, 0x07C, 0x03C},
        {"block: dxt in the last field", record(0xF3000000, 0x077FF800), LoadOperation::Type::Block, 7, 0, 0, 0x7FF,
         0x800},
        {"palette", record(0xF0000000, 0x063FC000), LoadOperation::Type::TLUT, 6, 0, 0, 0x3FC, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DisplayList* at = plant(ListAddress, {c.command});
        const size_t before = state.currentWorkload().drawData.loadOperations.size();
        EXPECT_EQ(run(microcodeTable, at), at);
        const std::vector<LoadOperation>& loads = state.currentWorkload().drawData.loadOperations;
        ASSERT_EQ(loads.size(), before + 1);
        const LoadOperation& load = loads.back();
        EXPECT_EQ(load.type, c.type);
        EXPECT_EQ(load.tileIndex, c.tile);
        EXPECT_EQ(load.uls, c.uls);
        EXPECT_EQ(load.ult, c.ult);
        EXPECT_EQ(load.lrs, c.lrs);
        EXPECT_EQ(load.lrt, c.lrt);
        EXPECT_EQ(rdp.tiles[c.tile].lrs, c.lrs);
        EXPECT_EQ(rdp.tiles[c.tile].lrt, c.lrt);
    }
}

TEST_F(RDPRectangleTest, AFullSyncClosesAndRaisesTheDPInterrupt) {
    DisplayList* at = plant(ListAddress, {record(0xE9000000)});
    EXPECT_EQ(run(microcodeTable, at), at);
    EXPECT_EQ(state.lastWorkloadId, 1u);
    EXPECT_EQ(miInterrupt, State::MIInterruptDP);
    EXPECT_EQ(interruptChecks(), 1);
    // The syncs and the no-op change nothing.
    state.drawStatus.clearChanges();
    for (uint32_t w0 : {0x00000000u, 0xE6000000u, 0xE7000000u, 0xE8000000u}) {
        SCOPED_TRACE(w0);
        at = plant(ListAddress, {record(w0, 0xFFFFFFFF)});
        EXPECT_EQ(run(microcodeTable, at), at);
    }
    EXPECT_EQ(state.lastWorkloadId, 1u);
    EXPECT_EQ(interruptChecks(), 1);
    EXPECT_EQ(state.drawStatus.changed, 0u);
}

} // namespace
