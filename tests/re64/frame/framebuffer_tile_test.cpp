#include "re64/frame/framebuffer_manager.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <unordered_set>

namespace {

using namespace RE64;

constexpr uint32_t Start = 0x100000;
constexpr uint32_t Row = 640; // a 320-pixel row of 16-bit pixels

struct TileCase {
    const char* name;
    uint32_t start;
    uint32_t end;
    uint32_t lineWidth;
    uint32_t rowCount;
    // left, top, right, bottom, lineWidth; none when the load makes no tile
    std::optional<std::array<uint32_t, 5>> tile;
};

TEST(FramebufferTileTest, LoadsFromAFramebufferBecomeTiles) {
    FramebufferManager manager;
    Framebuffer& fb = manager.get(Start, 2, 320, 240);
    fb.lastWriteFmt = 0;
    fb.ditherPatterns = {0, 3, 1, 0};

    const TileCase cases[] = {
        {"block load of three whole rows from column 0", Start + 10 * Row, Start + 13 * Row, 0, 0,
         std::array<uint32_t, 5>{0, 10, 320, 13, 320}},
        {"block load of three rows starting mid-row", Start + 10 * Row + 64, Start + 13 * Row + 64, 0, 0, std::nullopt},
        {"block load of two rows starting mid-row", Start + 10 * Row + 64, Start + 12 * Row + 64, 0, 0, std::nullopt},
        {"block load of under a row, mid-row: to the end of the row", Start + 10 * Row + 64, Start + 10 * Row + 320,
         0, 0, std::array<uint32_t, 5>{32, 10, 320, 11, 288}},
        {"block load of one row and a bit, mid-row", Start + 10 * Row + 64, Start + 11 * Row + 100, 0, 0,
         std::array<uint32_t, 5>{32, 10, 320, 11, 288}},
        {"tile load of 64 texels by 16 rows", Start + 5 * Row + 32, Start + 21 * Row, 64, 16,
         std::array<uint32_t, 5>{16, 5, 80, 21, 64}},
        {"a start between pixels", Start + 5 * Row + 33, Start + 21 * Row, 64, 16, std::nullopt},
        {"a start two rows before the image moves down to its first row", Start - 2 * Row + 100, Start + 8 * Row, 32,
         4, std::array<uint32_t, 5>{50, 0, 82, 4, 32}},
        {"a start at the image's end", Start + 240 * Row, Start + 241 * Row, 32, 1, std::nullopt},
        {"an end at the image's start", Start - Row, Start, 32, 1, std::nullopt},
        {"rows clipped to the image's height", Start + 238 * Row, Start + 250 * Row, 32, 10,
         std::array<uint32_t, 5>{0, 238, 32, 240, 32}},
        {"rows clipped to the load's end", Start + 10 * Row, Start + 12 * Row + 10, 32, 8,
         std::array<uint32_t, 5>{0, 10, 32, 13, 32}},
        {"columns clipped to the image's width", Start + 10 * Row + 600, Start + 14 * Row, 64, 4,
         std::array<uint32_t, 5>{300, 10, 320, 14, 64}},
        {"a line width that would wrap 32 bits", Start + 10 * Row, Start + 14 * Row, 0xFFFFFFFFu, 4,
         std::array<uint32_t, 5>{0, 10, 320, 14, 0xFFFFFFFFu}},
    };
    for (const TileCase& c : cases) {
        SCOPED_TRACE(c.name);
        FramebufferTile out;
        out.left = 777;
        const bool made = manager.makeFramebufferTile(&fb, c.start, c.end, c.lineWidth, c.rowCount, out, false);
        ASSERT_EQ(made, c.tile.has_value());
        if (!made) {
            EXPECT_EQ(out.left, 777u) << "a refused load leaves the tile alone";
            continue;
        }
        const std::array<uint32_t, 5>& t = *c.tile;
        EXPECT_EQ(out, (FramebufferTile{Start, 2, 0, t[0], t[1], t[2], t[3], t[4], 1}));
    }
}

TEST(FramebufferTileTest, TilesCarryTheFramebuffersLayout) {
    FramebufferManager manager;
    Framebuffer& depth = manager.get(0x200000, 2, 64, 32);
    depth.lastWriteFmt = Framebuffer::DepthFormat;
    FramebufferTile tile;
    ASSERT_TRUE(manager.makeFramebufferTile(&depth, 0x200000, 0x200000 + 128 * 4, 0, 0, tile, false));
    EXPECT_EQ(tile, (FramebufferTile{0x200000, 2, 5, 0, 0, 64, 4, 64, 0}));

    Framebuffer& wide = manager.get(0x300000, 3, 16, 16); // 64-byte rows
    ASSERT_TRUE(manager.makeFramebufferTile(&wide, 0x300000 + 64 + 8, 0x300000 + 64 * 4, 4, 2, tile, true));
    EXPECT_EQ(tile, (FramebufferTile{0x300000, 3, 0, 2, 1, 6, 3, 4, 0}));
    EXPECT_FALSE(manager.makeFramebufferTile(&wide, 0x300000 + 64 + 6, 0x300000 + 64 * 4, 4, 2, tile, true));

    Framebuffer& bytes = manager.get(0x400000, 1, 100, 10);
    ASSERT_TRUE(manager.makeFramebufferTile(&bytes, 0x400000 + 205, 0x400000 + 1000, 10, 3, tile, false));
    EXPECT_EQ(tile, (FramebufferTile{0x400000, 1, 0, 5, 2, 15, 5, 10, 0}));

    // 4-bit framebuffers never become tiles.
    Framebuffer& nibbles = manager.get(0x500000, 0, 320, 240);
    EXPECT_FALSE(manager.makeFramebufferTile(&nibbles, 0x500000, 0x500000 + 160 * 3, 0, 0, tile, false));
    EXPECT_FALSE(manager.makeFramebufferTile(&nibbles, 0x500000, 0x500000 + 160 * 3, 32, 3, tile, false));
}

TEST(FramebufferTileTest, TileEqualityAndHashCoverEveryField) {
    const FramebufferTile base{0x100000, 2, 0, 1, 2, 3, 4, 5, 1};
    std::vector<FramebufferTile> variants(9, base);
    variants[0].address += 8;
    variants[1].siz = 3;
    variants[2].fmt = 5;
    variants[3].left = 0;
    variants[4].top = 0;
    variants[5].right = 9;
    variants[6].bottom = 9;
    variants[7].lineWidth = 6;
    variants[8].ditherPattern = 2;
    std::unordered_set<FramebufferTile, FramebufferTileHash> set{base};
    for (const FramebufferTile& v : variants) {
        EXPECT_NE(v, base);
        set.insert(v);
    }
    EXPECT_EQ(set.size(), 10u);
    EXPECT_EQ(FramebufferTileHash{}(FramebufferTile(base)), FramebufferTileHash{}(base));
}

struct TileCopyRequest {
    const char* name;
    bool newGeneration; // clearUsedTileCopies first
    uint32_t width;
    uint32_t height;
    uint64_t id;
    size_t copies; // map size afterwards
};

TEST(FramebufferTileTest, TileCopyIdsAreHandedOutOncePerGeneration) {
    FramebufferManager manager;
    const TileCopyRequest first[] = {
        {"first request", false, 30, 30, 1, 1},
        {"same size, same generation", false, 30, 30, 2, 2},
    };
    for (const TileCopyRequest& r : first) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(manager.findTileCopyId(r.width, r.height), r.id);
        EXPECT_EQ(manager.tileCopies.size(), r.copies);
    }
    const FramebufferManager::TileCopy& made = manager.tileCopies.at(2);
    EXPECT_EQ(made.id, 2u);
    EXPECT_EQ(made.width, 30u);
    EXPECT_EQ(made.height, 30u);
    EXPECT_EQ(made.usedTimestamp, 0u);
    EXPECT_EQ(made.texture, nullptr);

    // As the render side would leave them once their textures exist.
    manager.tileCopies.at(1).textureWidth = 32;
    manager.tileCopies.at(1).textureHeight = 32;
    manager.tileCopies.at(2).textureWidth = 64;
    manager.tileCopies.at(2).textureHeight = 32;
    const TileCopyRequest later[] = {
        {"a size rounding to the first texture reuses it", true, 20, 17, 1, 2},
        {"the first is taken in this generation", false, 32, 32, 3, 3},
        {"a size rounding to the second texture", false, 33, 1, 2, 3},
        {"next generation, same size again", true, 32, 32, 1, 3},
        {"an exact multiple of 32 does not round up", false, 64, 32, 2, 3},
        {"no texture of that size", false, 64, 64, 4, 4},
    };
    for (const TileCopyRequest& r : later) {
        SCOPED_TRACE(r.name);
        if (r.newGeneration) {
            manager.clearUsedTileCopies();
        }
        EXPECT_EQ(manager.findTileCopyId(r.width, r.height), r.id);
        EXPECT_EQ(manager.tileCopies.size(), r.copies);
        const FramebufferManager::TileCopy& copy = manager.tileCopies.at(r.id);
        EXPECT_EQ(copy.width, r.width);
        EXPECT_EQ(copy.height, r.height);
        EXPECT_EQ(copy.usedTimestamp, manager.getUsedTimestamp());
    }

    manager.destroyAllTileCopies();
    EXPECT_TRUE(manager.tileCopies.empty());
    EXPECT_EQ(manager.findTileCopyId(30, 30), 1u);
}

TEST(FramebufferTileTest, OperationsCarryTheirParameters) {
    const FramebufferTile tile{0x100000, 2, 0, 1, 2, 3, 4, 5, 1};
    const FramebufferOperation copy = FramebufferManager::makeTileCopyTMEM(7, tile);
    EXPECT_EQ(copy.type, FramebufferOperation::Type::CreateTileCopy);
    EXPECT_EQ(copy.createTileCopy.address, 0x100000u);
    EXPECT_EQ(copy.createTileCopy.id, 7u);
    EXPECT_EQ(copy.createTileCopy.tile, tile);

    const FramebufferOperation r = FramebufferManager::makeTileReintepretation(
        3, 2, 0, 9, 1, 2, true, false, {1, 2}, {0xF, 0xFF}, 0xABCDEF0123456789ull, 2, 11);
    EXPECT_EQ(r.type, FramebufferOperation::Type::ReinterpretTile);
    const auto& p = r.reinterpretTile;
    EXPECT_EQ(p.srcId, 3u);
    EXPECT_EQ(p.srcSiz, 2);
    EXPECT_EQ(p.srcFmt, 0);
    EXPECT_EQ(p.dstId, 9u);
    EXPECT_EQ(p.dstSiz, 1);
    EXPECT_EQ(p.dstFmt, 2);
    EXPECT_TRUE(p.ulScaleS);
    EXPECT_FALSE(p.ulScaleT);
    EXPECT_EQ(p.texelShift, (std::array<uint32_t, 2>{1, 2}));
    EXPECT_EQ(p.texelMask, (std::array<uint32_t, 2>{0xF, 0xFF}));
    EXPECT_EQ(p.tlutHash, 0xABCDEF0123456789ull);
    EXPECT_EQ(p.tlutFormat, 2u);
    EXPECT_EQ(p.palette, 11);
}

TEST(FramebufferTileTest, ResettingOperationsChoosesASlot) {
    FramebufferManager manager;
    manager.reinterpretPoolUsed.fill(4);
    manager.resetOperations(3);
    EXPECT_EQ(manager.operationSlot, 3u);
    EXPECT_EQ(manager.reinterpretPoolUsed[3], 0u);
    EXPECT_EQ(manager.reinterpretPoolUsed[2], 4u);
    manager.resetOperations(11);
    EXPECT_EQ(manager.reinterpretPoolUsed[11], 0u);
    EXPECT_THROW(manager.resetOperations(12), std::invalid_argument);
    EXPECT_EQ(manager.operationSlot, 11u);
}

} // namespace
