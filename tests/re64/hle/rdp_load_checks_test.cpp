// The checks around TMEM loads: the replacement hash the sprite microcode asks about, whether a load
// reads a framebuffer as a tile, and the TMEM regions and tile copies a load from a framebuffer
// leaves behind.

#include "rdp_fixture.hpp"

#include "re64/common/emulation_switches.hpp"

#include "test_support/run_program.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <unistd.h>

namespace rdp_load_checks_test {

using namespace RE64;
using re64_test::frameLog;
using re64_test::RDPTest;
using re64_test::sharedImage;

constexpr uint32_t Source = 0x30000;

// Answers from a set of known hashes.
class KnownReplacements : public ReplacementLookup {
public:
    std::set<uint64_t> hashes;
    bool hasReplacement(uint64_t hash) override { return hashes.count(hash) != 0; }
};

// The reference digest of the command-line tool over a file holding exactly these bytes.
uint64_t referenceXXH3(const std::vector<uint8_t>& bytes) {
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("re64-replacement-" + std::to_string(getpid()) + ".bin");
    {
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    const dwg::test::ProgramResult result = dwg::test::run_program({"xxhsum", "-H3", file.string()});
    std::filesystem::remove(file);
    EXPECT_EQ(result.status, 0) << result.err;
    const size_t equals = result.out.find(" = ");
    EXPECT_NE(equals, std::string::npos) << result.out;
    return equals == std::string::npos ? 0 : std::stoull(result.out.substr(equals + 3), nullptr, 16);
}

class RDPLoadCheckTest : public RDPTest {
protected:
    void tile(uint8_t index, uint8_t fmt, uint8_t siz, uint16_t line, uint16_t tmem) {
        rdp.setTile(index, fmt, siz, line, tmem, 0, 0, 0, 0, 0, 0, 0);
    }
};

TEST_F(RDPLoadCheckTest, ReplacementHashIsXXH3OfTheBytesAndParameters) {
    // 16-bit texels, 24 a row (48 bytes); the load reads texels 4..11 of rows 2..4.
    sharedImage().fillPattern(Source, 4096, 11);
    rdp.setTextureImage(0, 2, 24, Source);
    tile(5, 0, 2, 2, 0);
    const uint16_t uls = 4 << 2, ult = 2 << 2, lrs = 11 << 2, lrt = 4 << 2;
    const uint32_t start = Source + 2 * 48 + 4 * 2;
    const uint32_t length = 2 * 48 + 2 * 8; // two whole rows, then the two words of the last

    std::vector<uint8_t> expected(sharedImage().data() + start, sharedImage().data() + start + length);
    for (uint8_t b : {uint8_t(3), uint8_t(4), uint8_t(0x34), uint8_t(0x12), uint8_t(0xCD), uint8_t(0xAB)}) {
        expected.push_back(b);
    }
    const uint64_t reference = referenceXXH3(expected);

    KnownReplacements known;
    uint64_t hash = 0;
    EXPECT_FALSE(rdp.loadTileReplacementCheck(5, uls, ult, lrs, lrt, 3, 4, 0x1234, 0xABCD, hash))
        << "no texture cache: nothing is replaced";
    EXPECT_EQ(hash, reference);
    rdp.replacementLookup = &known;
    hash = 0;
    EXPECT_FALSE(rdp.loadTileReplacementCheck(5, uls, ult, lrs, lrt, 3, 4, 0x1234, 0xABCD, hash));
    EXPECT_EQ(hash, reference);
    known.hashes.insert(reference);
    EXPECT_TRUE(rdp.loadTileReplacementCheck(5, uls, ult, lrs, lrt, 3, 4, 0x1234, 0xABCD, hash));
    // The check neither records nor sets anything.
    EXPECT_TRUE(frameLog().workload.drawData.loadOperations.empty());
    EXPECT_EQ(rdp.tiles[5].lrs, 0);

    struct Row {
        const char* name;
        uint16_t uls, ult, lrs, lrt;
        uint32_t address;
    };
    const Row refused[] = {
        {"reversed in s", lrs, ult, uls, lrt, Source},
        {"reversed in t", uls, lrt, lrs, ult, Source},
        {"past the image", uls, ult, lrs, lrt, 0x7FFFC0},
    };
    for (const Row& row : refused) {
        SCOPED_TRACE(row.name);
        rdp.setTextureImage(0, 2, 24, row.address);
        uint64_t untouched = 77;
        EXPECT_FALSE(rdp.loadTileReplacementCheck(5, row.uls, row.ult, row.lrs, row.lrt, 3, 4, 0x1234, 0xABCD, untouched));
        EXPECT_EQ(untouched, 77u);
    }
}

// A 320 x 240 16-bit framebuffer at 0x200000 (640 bytes a row), drawn in full.
class RDPFramebufferLoadTest : public RDPLoadCheckTest {
protected:
    static constexpr uint32_t FbAddress = 0x200000;

    RDPFramebufferLoadTest() : fb(state.framebufferManager.get(FbAddress, 2, 320, 240)) {
        fb.lastWriteTimestamp = state.framebufferManager.nextWriteTimestamp();
        rdp.setTextureImage(0, 2, 320, FbAddress);
        tile(0, 0, 2, 8, 64); // 32 texels a TMEM row
    }

    // Texels 16..47 of rows 10..13.
    void loadFromFramebuffer() { rdp.loadTile(0, 16 << 2, 10 << 2, 47 << 2, 13 << 2); }

    std::vector<FramebufferOperation>& operations() { return state.framebufferOperations; }

    Framebuffer& fb;
};

TEST_F(RDPFramebufferLoadTest, ATileLoadOfAFramebufferRecordsItsRegionAndAsksForACopy) {
    loadFromFramebuffer();
    ASSERT_EQ(operations().size(), 1u);
    const FramebufferOperation& copy = operations()[0];
    EXPECT_EQ(copy.type, FramebufferOperation::Type::CreateTileCopy);
    EXPECT_EQ(copy.createTileCopy.tile.address, FbAddress);
    EXPECT_EQ(copy.createTileCopy.tile.left, 16u);
    EXPECT_EQ(copy.createTileCopy.tile.top, 10u);
    EXPECT_EQ(copy.createTileCopy.tile.right, 48u);
    EXPECT_EQ(copy.createTileCopy.tile.bottom, 14u);
    const uint64_t id = copy.createTileCopy.id;
    EXPECT_NE(id, 0u);

    // 4 rows of 8 words from word 64: one region, holding the tile and its copy.
    const FramebufferManager::RegionList& regions = state.framebufferManager.regionsTMEM;
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(regions.front().start, 64u);
    EXPECT_EQ(regions.front().end, 64u + 32u);
    EXPECT_EQ(regions.front().tileCopyId, id);
    EXPECT_EQ(regions.front().tile, copy.createTileCopy.tile);
    EXPECT_TRUE(regions.front().unsynchronized) << "rows the framebuffer drew";
    const FramebufferManager::RegionCheck check =
        state.framebufferManager.checkRegionsTMEM(64, 96, 32, 2, 0, 16 << 2, false, 0);
    EXPECT_EQ(check.tileCopyId, id);

    // The same load again: the same copy, no second request, the old region replaced.
    loadFromFramebuffer();
    EXPECT_EQ(operations().size(), 1u);
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(regions.front().tileCopyId, id);

    // The framebuffer drawn again: its copies are stale, so a new one is asked for.
    fb.lastWriteTimestamp = state.framebufferManager.nextWriteTimestamp();
    loadFromFramebuffer();
    ASSERT_EQ(operations().size(), 2u);
    const uint64_t afterWrite = operations()[1].createTileCopy.id;
    EXPECT_NE(afterWrite, id);
    EXPECT_EQ(regions.front().tileCopyId, afterWrite);

    // A new generation of tile copies: again a new request, and the table remembers it.
    state.framebufferManager.clearUsedTileCopies();
    loadFromFramebuffer();
    ASSERT_EQ(operations().size(), 3u);
    EXPECT_EQ(fb.tileCopies.size(), 1u);
    EXPECT_EQ(fb.tileCopiesUsedTimestamp, state.framebufferManager.getUsedTimestamp());
    EXPECT_EQ(fb.tileCopiesWriteTimestamp, fb.lastWriteTimestamp);
}

TEST_F(RDPFramebufferLoadTest, BlockAndPaletteLoadsOfAFramebuffer) {
    struct Row {
        const char* name;
        std::function<void(RDP&)> load;
        uint32_t start;
        uint32_t end;
        bool copy;      // a tile copy is asked for
        uint32_t right; // of the tile copied: a block of less than a row maps onto the rest of its row
    };
    const Row rows[] = {
        // 64 texels of 16 bits from row 10: 16 words.
        {"block", [](RDP& r) { r.loadBlock(0, 0, 10, 63, 0x100); }, 64, 80, true, 320},
        // 16 entries, each one TMEM word.
        {"palette", [](RDP& r) { r.loadTLUT(0, 0, 10 << 2, 15 << 2, 10 << 2); }, 64, 80, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        state.framebufferManager.regionsTMEM.clear();
        operations().clear();
        row.load(rdp);
        const FramebufferManager::RegionList& regions = state.framebufferManager.regionsTMEM;
        ASSERT_EQ(regions.size(), 1u);
        EXPECT_EQ(regions.front().start, row.start);
        EXPECT_EQ(regions.front().end, row.end);
        EXPECT_EQ(regions.front().tile.address, FbAddress);
        ASSERT_EQ(operations().size(), row.copy ? 1u : 0u);
        if (row.copy) {
            const FramebufferTile& copied = operations()[0].createTileCopy.tile;
            EXPECT_EQ(copied.left, 0u);
            EXPECT_EQ(copied.top, 10u);
            EXPECT_EQ(copied.right, row.right);
            EXPECT_EQ(copied.bottom, 11u);
            EXPECT_EQ(regions.front().tileCopyId, operations()[0].createTileCopy.id);
        } else {
            EXPECT_EQ(regions.front().tileCopyId, 0u);
        }
    }
}

TEST_F(RDPFramebufferLoadTest, NothingIsRecordedWithoutGPUCopies) {
    EmulatorConfiguration config;
    config.copyWithGPU = false;
    state.external.emulatorConfig = &config;
    loadFromFramebuffer();
    EXPECT_TRUE(operations().empty());
    EXPECT_TRUE(state.framebufferManager.regionsTMEM.empty());
    EXPECT_FALSE(rdp.loadTileCopyCheck(0, 16 << 2, 10 << 2, 47 << 2, 13 << 2));
}

TEST_F(RDPFramebufferLoadTest, CopyCheckTable) {
    struct Row {
        const char* name;
        uint32_t address;
        uint16_t uls, ult, lrs, lrt;
        bool result;
    };
    const Row rows[] = {
        {"inside the framebuffer", FbAddress, 16 << 2, 10 << 2, 47 << 2, 13 << 2, true},
        {"reversed in t", FbAddress, 16 << 2, 13 << 2, 47 << 2, 10 << 2, false},
        {"reversed in s", FbAddress, 47 << 2, 10 << 2, 16 << 2, 13 << 2, false},
        {"no framebuffer there", 0x100000, 16 << 2, 10 << 2, 47 << 2, 13 << 2, false},
        {"an odd byte of a 16-bit image", FbAddress + 1, 16 << 2, 10 << 2, 47 << 2, 13 << 2, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        rdp.setTextureImage(0, 2, 320, row.address);
        EXPECT_EQ(rdp.loadTileCopyCheck(0, row.uls, row.ult, row.lrs, row.lrt), row.result);
        EXPECT_TRUE(operations().empty()) << "the check asks for nothing";
        EXPECT_TRUE(frameLog().workload.drawData.loadOperations.empty());
    }
}

} // namespace rdp_load_checks_test
