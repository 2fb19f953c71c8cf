// TMEM loads: what the commands record and reject, the warnings of developer mode, and TMEM byte for
// byte after the full sync's replay, against hand-made texels in the guest image.

#include "rdp_fixture.hpp"

#include "re64/common/user_configuration.hpp"

#include <array>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace rdp_loads_test {

using namespace RE64;
using re64_test::frameLog;
using re64_test::RDPTest;
using re64_test::sharedImage;

constexpr uint32_t Source = 0x10000;
constexpr uint8_t Untouched = 0xEE;
constexpr uint8_t RGBA = 0;
constexpr uint8_t CI = 2;
constexpr uint8_t Siz4 = 0;
constexpr uint8_t Siz8 = 1;
constexpr uint8_t Siz16 = 2;
constexpr uint8_t Siz32 = 3;

class RDPLoadTest : public RDPTest {
protected:
    RDPLoadTest() { rdp.tmem.fill(Untouched); }

    // A tile descriptor with only the fields loads read.
    void tile(uint8_t index, uint8_t fmt, uint8_t siz, uint16_t line, uint16_t tmem) {
        rdp.setTile(index, fmt, siz, line, tmem, 0, 0, 0, 0, 0, 0, 0);
    }

    // Console bytes Source + i = first + i.
    static void countingBytes(uint32_t length, uint8_t first = 0) {
        for (uint32_t i = 0; i < length; ++i) {
            sharedImage().storeByte(Source + i, uint8_t(first + i));
        }
    }

    const std::vector<LoadOperation>& operations() const { return frameLog().workload.drawData.loadOperations; }

    // What the full sync does: every recorded load, in order.
    void replay() {
        for (const LoadOperation& operation : operations()) {
            rdp.replayLoadOperation(operation);
        }
    }

    std::vector<uint8_t> tmemBytes(uint32_t from, uint32_t count) const {
        return std::vector<uint8_t>(rdp.tmem.begin() + from, rdp.tmem.begin() + from + count);
    }
    // Every byte outside [from, from + count) still as it was.
    uint32_t touchedOutside(uint32_t from, uint32_t count) const {
        uint32_t touched = 0;
        for (uint32_t i = 0; i < RDP::TMEMBytes; ++i) {
            if ((i < from || i >= from + count) && rdp.tmem[i] != Untouched) {
                ++touched;
            }
        }
        return touched;
    }
};

TEST_F(RDPLoadTest, OddRowsOfATileLoadHaveTheirWordHalvesSwapped) {
    // 8 texels of 16 bits a row (16 bytes), 4 rows, a TMEM row of 2 words.
    countingBytes(64);
    rdp.setTextureImage(RGBA, Siz16, 8, Source);
    tile(0, RGBA, Siz16, 2, 0);
    rdp.loadTile(0, 0, 0, 7 << 2, 3 << 2);
    ASSERT_EQ(operations().size(), 1u);
    EXPECT_EQ(rdp.tmem[0], Untouched) << "TMEM waits for the full sync";
    replay();

    const std::vector<uint8_t> expected = {
        0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, // row 0 as it is
        20, 21, 22, 23, 16, 17, 18, 19, 28, 29, 30, 31, 24, 25, 26, 27, // row 1 swapped
        32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, // row 2
        52, 53, 54, 55, 48, 49, 50, 51, 60, 61, 62, 63, 56, 57, 58, 59, // row 3 swapped
    };
    EXPECT_EQ(tmemBytes(0, 64), expected);
    EXPECT_EQ(touchedOutside(0, 64), 0u);
}

TEST_F(RDPLoadTest, RowsWrittenOverAndOverLeaveTheLastTwo) {
    // Line 0: all ten rows land on TMEM word 5; rows 8 and 9 are the last ones, row 9 swapped.
    countingBytes(80, 0x40);
    rdp.setTextureImage(RGBA, Siz16, 4, Source);
    tile(1, RGBA, Siz16, 0, 5);
    rdp.loadTile(1, 0, 0, 3 << 2, 9 << 2);
    replay();
    const std::vector<uint8_t> row9Swapped = {0x4, 0x5, 0x6, 0x7, 0x0, 0x1, 0x2, 0x3};
    std::vector<uint8_t> expected;
    for (uint8_t b : row9Swapped) {
        expected.push_back(uint8_t(0x40 + 72 + b));
    }
    EXPECT_EQ(tmemBytes(40, 8), expected);
    EXPECT_EQ(touchedOutside(40, 8), 0u);

    // Nine rows end on row 8, written without the swap.
    rdp.tmem.fill(Untouched);
    re64_test::resetFrameLog();
    rdp.loadTile(1, 0, 0, 3 << 2, 8 << 2);
    replay();
    std::vector<uint8_t> row8;
    for (uint8_t i = 0; i < 8; ++i) {
        row8.push_back(uint8_t(0x40 + 64 + i));
    }
    EXPECT_EQ(tmemBytes(40, 8), row8);
}

TEST_F(RDPLoadTest, ThirtyTwoBitTexelsAreSplitIntoTwoHalves) {
    sharedImage().storeBytes(Source, "\x11\x22\x33\x44\x55\x66\x77\x88");
    rdp.setTextureImage(RGBA, Siz32, 2, Source);
    tile(0, RGBA, Siz32, 1, 0);
    rdp.loadTile(0, 0, 0, 1 << 2, 0);
    replay();
    EXPECT_EQ(tmemBytes(0, 4), (std::vector<uint8_t>{0x11, 0x22, 0x55, 0x66}));
    EXPECT_EQ(tmemBytes(0x800, 4), (std::vector<uint8_t>{0x33, 0x44, 0x77, 0x88}));
    // Only the two halves' four bytes each.
    EXPECT_EQ(touchedOutside(0, 4), 4u);
    EXPECT_EQ(touchedOutside(0x800, 4), 4u);
}

TEST_F(RDPLoadTest, BlockLoadRowsFollowDxt) {
    struct Row {
        const char* name;
        uint16_t dxt;
        std::array<uint32_t, 4> at;     // TMEM byte of each source word
        std::array<uint32_t, 4> parity; // 4: its halves swapped
    };
    const Row rows[] = {
        {"dxt 0: back to back", 0, {0, 8, 16, 24}, {0, 0, 0, 0}},
        {"dxt 0x800: a row a word", 0x800, {0, 16, 32, 48}, {0, 4, 0, 4}},
        {"dxt 0x400: a row every second word", 0x400, {0, 8, 24, 32}, {0, 0, 4, 4}},
    };
    countingBytes(32);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        rdp.tmem.fill(Untouched);
        re64_test::resetFrameLog();
        rdp.setTextureImage(RGBA, Siz16, 16, Source);
        tile(7, RGBA, Siz16, 1, 0);
        rdp.loadBlock(7, 0, 0, 15, row.dxt); // 16 texels: four words
        ASSERT_EQ(operations().size(), 1u);
        EXPECT_EQ(operations()[0].lrt, row.dxt);
        EXPECT_EQ(rdp.tiles[7].lrt, row.dxt);
        replay();
        uint32_t written = 0;
        for (uint32_t w = 0; w < 4; ++w) {
            for (uint32_t i = 0; i < 8; ++i) {
                EXPECT_EQ(rdp.tmem[(row.at[w] + i) ^ row.parity[w]], 8 * w + i) << "word " << w << " byte " << i;
                ++written;
            }
        }
        uint32_t untouched = 0;
        for (uint8_t b : rdp.tmem) {
            untouched += b == Untouched ? 1 : 0;
        }
        EXPECT_EQ(untouched, RDP::TMEMBytes - written);
    }
}

TEST_F(RDPLoadTest, RejectedLoadsChangeOnlyTheSizeFields) {
    UserConfiguration config;
    config.developerMode = true;
    state.external.userConfig = &config;
    rdp.setTextureImage(RGBA, Siz8, 64, Source); // sizes differ: an accepted load would warn
    tile(2, CI, Siz16, 3, 9);
    const auto expectRejected = [&](const char* name, const std::function<void()>& load, std::array<uint16_t, 4> size) {
        SCOPED_TRACE(name);
        LoadTile before = rdp.tiles[2];
        clearLog();
        load();
        before.uls = size[0];
        before.ult = size[1];
        before.lrs = size[2];
        before.lrt = size[3];
        EXPECT_EQ(rdp.tiles[2], before);
        EXPECT_TRUE(operations().empty());
        EXPECT_TRUE(frameLog().workload.commandWarnings.empty());
        EXPECT_EQ(state.drawStatus.changed, 0u);
    };
    expectRejected("block past 2047", [&] { rdp.loadBlock(2, 0, 0, 2048, 0x100); }, {0, 0, 2048, 0x100});
    expectRejected("block reversed", [&] { rdp.loadBlock(2, 8, 1, 4, 0x200); }, {8, 1, 4, 0x200});
    expectRejected("tile reversed in s", [&] { rdp.loadTile(2, 40, 0, 36, 8); }, {40, 0, 36, 8});
    expectRejected("tile reversed in t", [&] { rdp.loadTile(2, 0, 40, 36, 8); }, {0, 40, 36, 8});
    // 64 bytes a row from 8 MiB - 64 on: the second row lies past the image.
    rdp.setTextureImage(RGBA, Siz8, 64, 0x7FFFC0);
    expectRejected("tile past the image", [&] { rdp.loadTile(2, 0, 0, 63 << 2, 1 << 2); }, {0, 0, 63 << 2, 1 << 2});
    expectRejected("palette past the image", [&] { rdp.loadTLUT(2, 0, 4, 15 << 2, 4); }, {0, 4, 15 << 2, 4});

    // A row that ends with the image is fine; and 2047 is the largest block.
    clearLog();
    rdp.loadTile(2, 0, 0, 31 << 2, 0);
    rdp.setTextureImage(RGBA, Siz8, 64, Source);
    rdp.loadBlock(2, 0, 0, 2047, 0);
    ASSERT_EQ(operations().size(), 2u);
    EXPECT_EQ(operations()[1].type, LoadOperation::Type::Block);
    EXPECT_EQ(operations()[1].lrs, 2047);
    EXPECT_EQ(operations()[1].tileIndex, 2);
    EXPECT_EQ(operations()[1].texture.address, Source);
    EXPECT_EQ(operations()[1].tile, rdp.tiles[2]);
    EXPECT_EQ(state.drawStatus.changed, re64_test::statusBits({DrawAttribute::Texture}));
}

TEST_F(RDPLoadTest, PaletteEntriesFillFourCopies) {
    sharedImage().storeHalf(Source, 0x1234);
    sharedImage().storeHalf(Source + 2, 0xABCD);
    rdp.setTextureImage(RGBA, Siz16, 16, Source);
    tile(0, RGBA, Siz4, 0, 256);
    rdp.loadTLUT(0, 0, 0, 1 << 2, 0);
    EXPECT_EQ(operations().at(0).type, LoadOperation::Type::TLUT);
    replay();
    EXPECT_EQ(tmemBytes(2048, 16),
              (std::vector<uint8_t>{0x12, 0x34, 0x12, 0x34, 0x12, 0x34, 0x12, 0x34, 0xAB, 0xCD, 0xAB, 0xCD, 0xAB, 0xCD,
                                    0xAB, 0xCD}));
    EXPECT_EQ(touchedOutside(2048, 16), 0u);
}

TEST_F(RDPLoadTest, ALoadPastTheEndOfTMEMWrapsToTheStart) {
    countingBytes(16);
    rdp.setTextureImage(RGBA, Siz16, 8, Source);
    tile(0, RGBA, Siz16, 2, 511);
    rdp.loadTile(0, 0, 0, 7 << 2, 0);
    replay();
    EXPECT_EQ(tmemBytes(4088, 8), (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(tmemBytes(0, 8), (std::vector<uint8_t>{8, 9, 10, 11, 12, 13, 14, 15}));
}

TEST_F(RDPLoadTest, ReplayOfARecordReadingOutsideTheImageThrowsBeforeWriting) {
    LoadTile t;
    t.siz = Siz16;
    t.line = 1;
    t.lrs = 7 << 2;
    t.lrt = 3 << 2;
    const LoadTexture outside{0x7FFFF8, RGBA, Siz16, 8};
    re64_test::expectRuntimeError([&] { rdp.loadTileOperation(t, outside, false); }, "Display-list data outside RDRAM");
    EXPECT_EQ(touchedOutside(0, 0), 0u);
}

// Developer-mode warnings: kind 0, the index the load gets, the texts with their numbers.
TEST_F(RDPLoadTest, SizeMismatchWarningsOnlyInDeveloperMode) {
    struct Row {
        const char* name;
        std::function<void(RDP&)> load;
        std::vector<std::string> messages;
    };
    const Row rows[] = {
        {"tile",
         [](RDP& r) { r.loadTile(3, 0, 0, 4, 4); },
         {"Load Operation #2: RDP::loadTile called with texture image siz 2 and tile descriptor #3 with siz 1. Pixel "
          "size mismatch might not work correctly."}},
        {"block",
         [](RDP& r) { r.loadBlock(3, 0, 0, 15, 0x800); },
         {"Load Operation #2: RDP::loadBlock called with texture image siz 2 and tile descriptor #3 with siz 1. Pixel "
          "size mismatch might not work correctly."}},
        {"palette",
         [](RDP& r) { r.loadTLUT(3, 0, 0, 4, 4); },
         {"Load Operation #2: RDP::loadTLUT called with incorrect texture image siz 1. Loading TLUTs that don't use "
          "16-bit formats might not work correctly.",
          "Load Operation #2: RDP::loadTLUT called with incorrect tile descriptor #3 with siz 1. Loading TLUTs that "
          "don't use 4-bit formats as their tile size might not work correctly."}},
    };
    UserConfiguration config;
    for (const bool developer : {true, false}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (developer ? " in developer mode" : " not in developer mode"));
            re64_test::resetFrameLog();
            config.developerMode = developer;
            state.external.userConfig = &config;
            tile(0, RGBA, Siz16, 1, 0);
            tile(3, RGBA, Siz8, 1, 0);
            rdp.setTextureImage(RGBA, Siz16, 8, Source);
            rdp.loadTile(0, 0, 0, 4, 4); // two loads that match
            rdp.loadBlock(0, 0, 0, 3, 0);
            // The palette load is told apart by a texture image that is not 16-bit.
            if (std::string(row.name) == "palette") {
                rdp.setTextureImage(RGBA, Siz8, 8, Source);
            }
            row.load(rdp);
            EXPECT_EQ(operations().size(), 3u) << "warnings never stop a load";
            const std::vector<CommandWarning>& warnings = frameLog().workload.commandWarnings;
            std::vector<std::string> messages;
            for (const CommandWarning& warning : warnings) {
                messages.push_back(warning.message);
                EXPECT_EQ(warning.kind, CommandWarning::LoadOperation);
                EXPECT_EQ(warning.indices[0], 2u);
            }
            if (developer) {
                EXPECT_EQ(messages, row.messages);
            } else {
                EXPECT_TRUE(messages.empty());
            }
        }
    }
}

// The console's addressing written out per row, without any skipping: the reference for the
// replay of random tile and palette loads.
struct TMEMModel {
    std::array<uint8_t, RDP::TMEMBytes> tmem;

    void load(const uint8_t* rdram, const LoadTile& tile, const LoadTexture& texture, bool palette) {
        const bool is32 = tile.fmt == 0 && tile.siz == 3;
        const uint32_t span = is32 ? 2048 : 4096;
        const int64_t bytesPerRow = (int64_t(texture.width) << texture.siz) >> 1;
        const int64_t uls = tile.uls >> 2, ult = tile.ult >> 2, lrs = tile.lrs >> 2, lrt = tile.lrt >> 2;
        const int64_t start = texture.address + ult * bytesPerRow + ((uls << texture.siz) >> 1);
        const int64_t units = palette ? lrs - uls + 1 : ((lrs - uls) >> (4 - tile.siz)) + 1;
        const int64_t line = int64_t(tile.line) * (palette ? 32 : 8);
        for (int64_t row = 0; row <= lrt - ult; ++row) {
            const uint32_t parity = (row & 1) != 0 ? 4 : 0;
            const uint64_t rowTMEM = (uint64_t(tile.tmem) * 8 + uint64_t(row * line)) % span;
            for (int64_t unit = 0; unit < units; ++unit) {
                uint8_t bytes[8];
                for (int i = 0; i < 8; ++i) {
                    const int64_t source = start + row * bytesPerRow + (palette ? unit * 2 + (i & 1) : unit * 8 + i);
                    bytes[i] = rdram[source ^ 3];
                }
                if (!is32) {
                    for (int i = 0; i < 8; ++i) {
                        tmem[((rowTMEM + unit * 8) % 4096 + i) ^ parity] = bytes[i];
                    }
                } else {
                    for (int j = 0; j < 4; ++j) {
                        const uint64_t at = ((rowTMEM + unit * 4) % 2048 + j) ^ parity;
                        tmem[at] = bytes[(j & 1) + (j & 2) * 2];
                        tmem[at | 0x800] = bytes[2 + (j & 1) + (j & 2) * 2];
                    }
                }
            }
        }
    }
};

TEST_F(RDPLoadTest, ReplayAgreesWithARowByRowModel) {
    std::mt19937 random(20261214);
    const auto pick = [&](uint32_t low, uint32_t high) {
        return std::uniform_int_distribution<uint32_t>(low, high)(random);
    };
    sharedImage().fillPattern(Source, 0x100000, 7);
    const uint16_t lines[] = {0, 1, 2, 3, 8, 64, 255, 256, 257, 511, 512, 600};
    TMEMModel model;
    for (int n = 0; n < 300; ++n) {
        const bool palette = n % 3 == 2;
        const uint8_t fmt = pick(0, 1) == 0 ? RGBA : CI;
        const uint8_t siz = uint8_t(pick(0, 3));
        const uint16_t line = lines[pick(0, std::size(lines) - 1)];
        const uint16_t tmem = uint16_t(pick(0, 511));
        const uint16_t width = uint16_t(pick(1, 200));
        const uint8_t textureSiz = uint8_t(pick(0, 3));
        const uint16_t uls = uint16_t(pick(0, 40));
        const uint16_t ult = uint16_t(pick(0, 40));
        const uint16_t lrs = uint16_t(uls + pick(0, palette ? 100 : 1100));
        const uint16_t lrt = uint16_t(ult + pick(0, 1200));
        SCOPED_TRACE("load " + std::to_string(n));

        re64_test::resetFrameLog();
        for (size_t i = 0; i < rdp.tmem.size(); ++i) {
            rdp.tmem[i] = uint8_t(pick(0, 255));
        }
        model.tmem = rdp.tmem;
        rdp.setTextureImage(RGBA, textureSiz, width, Source + pick(0, 64));
        tile(4, fmt, siz, line, tmem);
        if (palette) {
            rdp.loadTLUT(4, uls, ult, lrs, lrt);
        } else {
            rdp.loadTile(4, uls, ult, lrs, lrt);
        }
        ASSERT_EQ(operations().size(), 1u);
        replay();
        model.load(sharedImage().data(), rdp.tiles[4], rdp.texture, palette);
        ASSERT_EQ(rdp.tmem, model.tmem) << "fmt " << int(fmt) << " siz " << int(siz) << " line " << line << " tmem "
                                        << tmem << " rows " << (lrt >> 2) - (ult >> 2) + 1;
    }
}

} // namespace rdp_loads_test
