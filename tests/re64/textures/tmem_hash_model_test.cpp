// The TMEM hash against the independent Python model over a seeded corpus of tiles, sizes, TLUT modes,
// palettes and all seven versions; and arguments outside their ranges, over an image that is a heap
// block of exactly 4096 bytes, so AddressSanitizer sees any read past it.

#include "tmem_hash_support.hpp"

#include "re64/tmem_hasher.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using tmem_hash_test::recordStream;
using tmem_hash_test::tileOf;

struct Case {
    std::string name;
    std::vector<uint8_t> image; // 4096 bytes
    RE64::LoadTile tile;
    uint16_t width;
    uint16_t height;
    uint32_t tlut;
    uint32_t version;
};

// The title logo's tile: 32 x 13 RGBA 32-bit texels loaded by a 32-bit block load at TMEM 0 into an
// image filled with 0xA7 (each texel's first two bytes in the low half, its last two in the high half).
std::vector<uint8_t> titleImage(std::mt19937& random) {
    std::vector<uint8_t> image(4096, 0xA7);
    for (uint32_t i = 0; i < 32 * 13 * 4; i++) {
        const uint32_t address = ((i & 1) + 2 * (i >> 2)) & 0x7FF;
        image[address + ((i & 2) != 0 ? 0x800 : 0)] = uint8_t(random());
    }
    return image;
}

std::vector<uint8_t> randomImage(std::mt19937& random, uint32_t distinctValues) {
    std::vector<uint8_t> values(distinctValues);
    for (uint8_t& v : values) {
        v = uint8_t(random());
    }
    std::vector<uint8_t> image(4096);
    for (uint32_t i = 0; i < 2048; i++) {
        image[i] = values[random() % distinctValues];
    }
    for (uint32_t i = 2048; i < 4096; i++) {
        image[i] = uint8_t(random());
    }
    return image;
}

std::vector<Case> seededCorpus() {
    std::mt19937 random(0x7E3C0DE);
    std::vector<Case> cases;
    auto addAllVersions = [&](const std::string& name, const std::vector<uint8_t>& image, const RE64::LoadTile& tile,
                              uint16_t width, uint16_t height, uint32_t tlut) {
        for (uint32_t version = 0; version <= 6; version++) {
            cases.push_back({name + " v" + std::to_string(version), image, tile, width, height, tlut, version});
        }
    };

    cases.push_back({"title tile", titleImage(random), tileOf(0, 3, 8, 0), 32, 13, 0, 6});

    const uint32_t tluts[] = {0, 0, 2, 3, 0x8000};
    for (uint32_t n = 0; n < 48; n++) {
        // Few distinct texel values make sparse palette selections; many make full ones.
        const uint32_t distinct = (n % 3 == 0) ? 2 : (n % 3 == 1) ? 7 : 256;
        const std::vector<uint8_t> image = randomImage(random, distinct);
        RE64::LoadTile tile = tileOf(uint8_t(random() % 5), uint8_t(random() % 4), uint16_t(random() % 40),
                                     uint16_t(random() % 512), uint8_t(random() % 16));
        if (n % 8 == 0) {
            tile.fmt = 0;
            tile.siz = 3; // RGBA 32-bit
        }
        uint16_t width = uint16_t(random() % 70);
        uint16_t height = uint16_t(random() % 40);
        if (n % 12 == 5) {
            width = uint16_t(random()); // wide rows: blocks cut to the region
        }
        if (n % 16 == 7) {
            tile.line = 0; // stride 0
        }
        const uint32_t tlut = tluts[random() % 5];
        addAllVersions("random " + std::to_string(n), image, tile, width, height, tlut);
    }

    // Large heights and strides, where S x (height - 1) + B wraps in 32 bits.
    addAllVersions("16385 rows at the widest stride", randomImage(random, 9), tileOf(2, 1, 0xFFFF, 3), 9, 16385, 2);
    addAllVersions("65535 wide", randomImage(random, 256), tileOf(0, 2, 1000, 7), 0xFFFF, 70, 0);
    return cases;
}

std::vector<uint64_t> modelHashes(const std::vector<Case>& cases) {
    std::vector<tmem_hash_test::ModelCase> loads;
    for (const Case& c : cases) {
        loads.push_back({c.image, c.tile, c.width, c.height, c.tlut, c.version});
    }
    return tmem_hash_test::modelHashes(loads);
}

TEST(TMEMHashModel, AgreesWithThePythonModelOverASeededCorpus) {
    const std::vector<Case> cases = seededCorpus();
    const std::vector<uint64_t> expected = modelHashes(cases);
    ASSERT_EQ(expected.size(), cases.size());
    for (size_t i = 0; i < cases.size(); i++) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        // The image as a heap block of exactly 4096 bytes.
        const std::unique_ptr<uint8_t[]> image(new uint8_t[4096]);
        std::memcpy(image.get(), c.image.data(), 4096);
        EXPECT_EQ(RE64::TMEMHasher::hash(image.get(), c.tile, c.width, c.height, c.tlut, c.version), expected[i]);
    }
}

TEST(TMEMHashBadInput, NoArgumentReadsOutsideTheImage) {
    const std::unique_ptr<uint8_t[]> image(new uint8_t[4096]);
    for (uint32_t i = 0; i < 4096; i++) {
        image[i] = uint8_t(i * 13 + 1);
    }
    const uint16_t widths[] = {0, 7, 0xFFFF};
    const uint16_t heights[] = {0, 1, 7, 0x8000};
    const uint16_t lines[] = {0, 1, 0xFFFF};
    const uint16_t addresses[] = {0x1FF, 0xFFFF};
    const uint8_t sizs[] = {0, 3, 4, 0xFF};
    const uint8_t palettes[] = {15, 16, 0xFF};
    uint32_t hashed = 0;
    std::vector<uint64_t> hashes;
    for (uint8_t siz : sizs) {
        for (uint16_t line : lines) {
            for (uint16_t address : addresses) {
                for (uint16_t width : widths) {
                    for (uint32_t tlut : {0u, 2u}) {
                        for (uint32_t version : {0u, 4u, 5u, 6u, 0xFFFFFFFFu}) {
                            // RGBA and colour-indexed in turn; heights and palettes out of step with
                            // the loops, so every pair meets. Long heights with short rows hash one
                            // row at a time, so they are rare.
                            const RE64::LoadTile tile = tileOf(uint8_t(hashed % 2 == 0 ? 0 : 2), siz, line, address,
                                                               palettes[hashed % 3]);
                            const uint16_t height = (hashed % 16 == 3) ? heights[3] : heights[(hashed / 2) % 3];
                            hashes.push_back(RE64::TMEMHasher::hash(image.get(), tile, width, height, tlut, version));
                            hashed++;
                        }
                    }
                }
            }
        }
    }
    // Every field at its maximum: one block in versions 0 and 1 (its length wrapped in 32 bits), and
    // 65535 short rows at the widest stride in the later versions.
    const RE64::LoadTile widest = tileOf(0xFF, 0xFF, 0xFFFF, 0xFFFF, 0xFF);
    for (uint32_t version = 0; version <= 6; version++) {
        const uint16_t width = version <= 1 ? 0xFFFF : 7;
        hashes.push_back(RE64::TMEMHasher::hash(image.get(), widest, width, 0xFFFF, 0xFFFFFFFF, version));
        hashed++;
    }
    EXPECT_EQ(hashed, 4u * 3 * 2 * 3 * 2 * 5 + 7);
    EXPECT_EQ(hashes.size(), hashed);
}

TEST(TMEMHashBadInput, SizAndPaletteCountByTheirFieldWidths) {
    const std::unique_ptr<uint8_t[]> image(new uint8_t[4096]);
    for (uint32_t i = 0; i < 4096; i++) {
        image[i] = uint8_t(i * 29 + (i >> 7));
    }
    for (uint8_t siz = 0; siz < 4; siz++) {
        for (uint8_t high : {uint8_t(4), uint8_t(0x7C), uint8_t(0xFC)}) {
            SCOPED_TRACE("siz " + std::to_string(siz + high));
            const RE64::LoadTile inRange = tileOf(2, siz, 3, 17, 5);
            RE64::LoadTile outOfRange = inRange;
            outOfRange.siz = uint8_t(siz + high);
            std::vector<uint8_t> expected = recordStream(image.get(), inRange, 21, 6, 2, 5);
            expected[expected.size() - 2] = outOfRange.siz; // the trailer keeps the byte as given
            EXPECT_EQ(recordStream(image.get(), outOfRange, 21, 6, 2, 5), expected);
        }
    }
    for (uint8_t palette : {uint8_t(16 + 5), uint8_t(0xF5)}) {
        SCOPED_TRACE("palette " + std::to_string(palette));
        for (uint32_t version = 0; version <= 6; version++) {
            EXPECT_EQ(RE64::TMEMHasher::hash(image.get(), tileOf(2, 0, 1, 0, palette), 16, 2, 2, version),
                      RE64::TMEMHasher::hash(image.get(), tileOf(2, 0, 1, 0, 5), 16, 2, 2, version));
        }
    }
}

TEST(TMEMHashBadInput, VersionsAboveSixHashAsSix) {
    const std::unique_ptr<uint8_t[]> image(new uint8_t[4096]);
    for (uint32_t i = 0; i < 4096; i++) {
        image[i] = uint8_t(i * 7);
    }
    const RE64::LoadTile tile = tileOf(2, 0, 2, 9, 4);
    for (uint32_t version : {7u, 100u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(version);
        EXPECT_EQ(RE64::TMEMHasher::hash(image.get(), tile, 13, 5, 2, version),
                  RE64::TMEMHasher::hash(image.get(), tile, 13, 5, 2, 6));
    }
}

} // namespace
