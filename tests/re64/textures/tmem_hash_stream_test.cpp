// The TMEM hash's byte stream for the edge cases of each version, worked out by hand as pieces of the
// TMEM image, and its digest checked against xxhsum over the same bytes written to a file.

#include "tmem_hash_support.hpp"

#include "re64/tmem_hasher.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

using tmem_hash_test::recordStream;
using tmem_hash_test::tileOf;

using Image = std::array<uint8_t, 4096>;

// Every byte tells its offset apart from its neighbours and from the other 256-byte blocks.
Image patternImage() {
    Image image;
    for (uint32_t i = 0; i < image.size(); i++) {
        image[i] = uint8_t(i * 37 + (i >> 8) * 11 + 5);
    }
    return image;
}

// 8-bit indices: the texels use only 3 and 200.
Image indices3And200() {
    Image image = patternImage();
    for (uint32_t i = 0; i < 16; i++) {
        image[i] = (i % 3 == 0) ? 200 : 3;
    }
    return image;
}

// 4-bit indices: the texels use only 1 and 14.
Image nibbles1And14() {
    Image image = patternImage();
    const uint8_t texels[8] = {0x1E, 0xE1, 0x11, 0xEE, 0x1E, 0x11, 0xE1, 0xEE};
    std::copy(std::begin(texels), std::end(texels), image.begin());
    return image;
}

// 4-bit indices: all sixteen used.
Image allNibbles() {
    Image image = patternImage();
    const uint8_t texels[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    std::copy(std::begin(texels), std::end(texels), image.begin());
    return image;
}

struct Piece {
    uint32_t offset;
    uint32_t count;
};

struct Row {
    std::string name;
    const Image* image;
    RE64::LoadTile tile;
    uint16_t width;
    uint16_t height;
    uint32_t tlut;
    uint32_t version;
    std::vector<Piece> pieces; // texels and palette, in stream order; the trailer follows
};

std::vector<uint8_t> trailer(const Row& row) {
    const RE64::LoadTile& t = row.tile;
    return {uint8_t(row.width),  uint8_t(row.width >> 8), uint8_t(row.height), uint8_t(row.height >> 8),
            uint8_t(row.tlut),   uint8_t(row.tlut >> 8),  uint8_t(row.tlut >> 16), uint8_t(row.tlut >> 24),
            uint8_t(t.line),     uint8_t(t.line >> 8),    t.siz,                t.fmt};
}

std::vector<uint8_t> expectedStream(const Row& row) {
    std::vector<uint8_t> bytes;
    for (const Piece& piece : row.pieces) {
        bytes.insert(bytes.end(), row.image->begin() + piece.offset, row.image->begin() + piece.offset + piece.count);
    }
    const std::vector<uint8_t> tail = trailer(row);
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

std::vector<Row> handWorkedRows() {
    static const Image pattern = patternImage();
    static const Image twoIndices = indices3And200();
    static const Image twoNibbles = nibbles1And14();
    static const Image sixteenNibbles = allNibbles();
    const Image* p = &pattern;
    const RE64::LoadTile i4w3 = tileOf(4, 0, 1, 0);   // 4-bit, stride 8
    const RE64::LoadTile i8s16 = tileOf(4, 1, 2, 0);  // 8-bit, stride 16
    const RE64::LoadTile i8s8 = tileOf(4, 1, 1, 0);   // 8-bit, stride 8
    const RE64::LoadTile ci8 = tileOf(2, 1, 1, 0);    // 8-bit indices, stride 8
    return {
        // 4-bit, width 3, two rows: versions up to 5 take 1 byte a row, version 6 takes 2.
        {"4-bit width 3, v0: one block S x (h - 1) + B", p, i4w3, 3, 2, 0, 0, {{0, 9}}},
        {"4-bit width 3, v1", p, i4w3, 3, 2, 0, 1, {{0, 9}}},
        {"4-bit width 3, v2: rows", p, i4w3, 3, 2, 0, 2, {{0, 1}, {8, 1}}},
        {"4-bit width 3, v3: odd rows straight", p, i4w3, 3, 2, 0, 3, {{0, 1}, {8, 1}}},
        {"4-bit width 3, v4: odd row from the exchanged half", p, i4w3, 3, 2, 0, 4, {{0, 1}, {12, 1}}},
        {"4-bit width 3, v5", p, i4w3, 3, 2, 0, 5, {{0, 1}, {12, 1}}},
        {"4-bit width 3, v6: the last half byte counts", p, i4w3, 3, 2, 0, 6, {{0, 2}, {12, 2}}},
        // Rows packed back to back (B = S = 8): one block, no reordering.
        {"packed rows, v2", p, tileOf(0, 2, 1, 5), 4, 3, 0, 2, {{40, 24}}},
        {"packed rows, v4", p, tileOf(0, 2, 1, 5), 4, 3, 0, 4, {{40, 24}}},
        {"packed rows, v6", p, tileOf(0, 2, 1, 5), 4, 3, 0, 6, {{40, 24}}},
        // A 12-byte odd row: 8 bytes at the row, then 4 at row + 12 (version 4 on).
        {"12-byte odd row, v3", p, i8s16, 12, 2, 0, 3, {{0, 12}, {16, 12}}},
        {"12-byte odd row, v4", p, i8s16, 12, 2, 0, 4, {{0, 12}, {16, 8}, {28, 4}}},
        {"12-byte odd row, v6", p, i8s16, 12, 2, 0, 6, {{0, 12}, {16, 8}, {28, 4}}},
        // A 6-byte odd row: 2 bytes at the row, then 4 at row + 4 (version 4 on).
        {"6-byte odd row, v3", p, i8s8, 6, 2, 0, 3, {{0, 6}, {8, 6}}},
        {"6-byte odd row, v4", p, i8s8, 6, 2, 0, 4, {{0, 6}, {8, 2}, {12, 4}}},
        {"6-byte odd row, v5", p, i8s8, 6, 2, 0, 5, {{0, 6}, {8, 2}, {12, 4}}},
        // Spans across the region's end continue at offset 0.
        {"row across the end, v2", p, tileOf(0, 2, 4, 511), 8, 2, 0, 2, {{4088, 8}, {0, 8}, {24, 16}}},
        {"odd row across the end, v4: the wrapped part reordered", p, tileOf(4, 1, 4, 507), 12, 2, 0, 4,
         {{4056, 12}, {4088, 8}, {4, 4}}},
        // 8 x 599 + 8 = 4800 bytes from 800: each region byte once.
        {"block longer than the region, v0", p, tileOf(0, 2, 1, 100), 4, 600, 0, 0, {{800, 3296}, {0, 800}}},
        // A TLUT load: version 2 keeps the 4096-byte region, version 3 wraps at 2048.
        {"TLUT texels, v2: region 4096", p, tileOf(2, 1, 2, 252), 16, 4, 2, 2, {{2016, 64}, {2048, 2048}}},
        {"TLUT texels, v3: region 2048", p, tileOf(2, 1, 2, 252), 16, 4, 2, 3, {{2016, 32}, {0, 32}, {2048, 2048}}},
        // Palette entries the texels use (indices 3 and 200), 8 bytes each, from version 5.
        {"indices 3 and 200, v4: whole palette area", &twoIndices, ci8, 8, 2, 2, 4, {{0, 16}, {2048, 2048}}},
        {"indices 3 and 200, v5", &twoIndices, ci8, 8, 2, 2, 5, {{0, 16}, {2072, 8}, {3648, 8}}},
        {"indices 3 and 200, v6", &twoIndices, ci8, 8, 2, 2, 6, {{0, 16}, {2072, 8}, {3648, 8}}},
        {"4-bit indices 1 and 14 of palette 3, v4", &twoNibbles, tileOf(2, 0, 1, 0, 3), 16, 1, 2, 4,
         {{0, 8}, {2432, 128}}},
        {"4-bit indices 1 and 14 of palette 3, v5", &twoNibbles, tileOf(2, 0, 1, 0, 3), 16, 1, 2, 5,
         {{0, 8}, {2440, 8}, {2544, 8}}},
        {"4-bit, all sixteen indices, v5: the whole palette", &sixteenNibbles, tileOf(2, 0, 1, 0), 16, 1, 2, 5,
         {{0, 8}, {2048, 128}}},
        // No TLUT: no palette bytes, whatever the palette area holds.
        {"no TLUT, v5", &twoIndices, ci8, 8, 2, 0, 5, {{0, 16}}},
        {"no TLUT, v6", &twoIndices, ci8, 8, 2, 0, 6, {{0, 16}}},
        // RGBA 32-bit: all low-half rows, then all high-half rows.
        {"RGBA32 packed, v6", p, tileOf(0, 3, 1, 0), 4, 2, 0, 6, {{0, 16}, {2048, 16}}},
        {"RGBA32 rows, v4", p, tileOf(0, 3, 2, 0), 4, 2, 0, 4, {{0, 8}, {16, 8}, {2048, 8}, {2064, 8}}},
        // Height 0: no rows when B < S (versions 0 and 1 alike, by choice); B - S bytes otherwise.
        {"height 0, v0, B < S: no texels", p, i8s16, 8, 0, 0, 0, {}},
        {"height 0, v1, B < S: no texels", p, i8s16, 8, 0, 0, 1, {}},
        {"height 0, v2, B < S: no rows", p, i8s16, 8, 0, 0, 2, {}},
        {"height 0, v0, B > S: B - S bytes", p, i8s8, 16, 0, 0, 0, {{0, 8}}},
        {"height 0, v6, B > S: B - S bytes", p, i8s8, 16, 0, 0, 6, {{0, 8}}},
    };
}

TEST(TMEMHashStream, EdgeCasesStreamTheBytesWorkedOutByHand) {
    for (const Row& row : handWorkedRows()) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(recordStream(row.image->data(), row.tile, row.width, row.height, row.tlut, row.version),
                  expectedStream(row));
    }
}

TEST(TMEMHashStream, HashIsXxhsumOfTheStream) {
    const std::vector<Row> rows = handWorkedRows();
    std::vector<std::vector<uint8_t>> streams;
    for (const Row& row : rows) {
        streams.push_back(expectedStream(row));
    }
    const std::vector<uint64_t> digests = tmem_hash_test::xxhsumDigests(streams);
    ASSERT_EQ(digests.size(), rows.size());
    for (size_t i = 0; i < rows.size(); i++) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(RE64::TMEMHasher::hash(row.image->data(), row.tile, row.width, row.height, row.tlut, row.version),
                  digests[i]);
    }
}

TEST(TMEMHashStream, TrailerIsTheLoadParametersLittleEndian) {
    const Image image = patternImage();
    RE64::LoadTile tile = tileOf(2, 1, 0x0102, 0);
    const std::vector<uint8_t> stream = recordStream(image.data(), tile, 0x1234, 0x0056, 0x89ABCDEF, 6);
    ASSERT_GE(stream.size(), 12u);
    const std::vector<uint8_t> tail(stream.end() - 12, stream.end());
    EXPECT_EQ(tail, (std::vector<uint8_t>{0x34, 0x12, 0x56, 0x00, 0xEF, 0xCD, 0xAB, 0x89, 0x02, 0x01, 0x01, 0x02}));
}

TEST(TMEMHashStream, TmemAndPaletteChooseBytesButAreNotHashed) {
    // The same texels and palette entries at another TMEM word and palette give the same hash.
    Image a = nibbles1And14();
    Image b = patternImage();
    std::copy(a.begin(), a.begin() + 8, b.begin() + 800);
    std::copy(a.begin() + 2048 + 3 * 128, a.begin() + 2048 + 4 * 128, b.begin() + 2048 + 9 * 128);
    for (uint32_t version = 0; version <= 6; version++) {
        SCOPED_TRACE(version);
        EXPECT_EQ(RE64::TMEMHasher::hash(a.data(), tileOf(2, 0, 1, 0, 3), 16, 1, 2, version),
                  RE64::TMEMHasher::hash(b.data(), tileOf(2, 0, 1, 100, 9), 16, 1, 2, version));
    }
}

} // namespace
