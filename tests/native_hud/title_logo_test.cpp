#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "native_hud/options.hpp"
#include "native_hud/title_logo.hpp"

#include "tmem_hash_support.hpp"
#include "tmem_loads.hpp"

namespace {

// A title logo asset laid out in guest memory the way the game loads it: the object L behind the
// word at 0x800FF648, its texture pointer P, the texture T, the display list D, the vertices V and
// the triangles G, every other byte a pattern so that a stray write shows.
constexpr uint32_t object = 0x80200000;
constexpr uint32_t texture_pointer = 0x80200040;
constexpr uint32_t texture = 0x80201000;
constexpr uint32_t display_list = 0x80202000;
constexpr uint32_t vertices = 0x00202102; // physical, V & 6 == 2
constexpr uint32_t triangles = 0x00202200;

class TitleLogo : public ::testing::Test {
protected:
    void SetUp() override {
        dwg::branding::use_original_title(false);
        // A 251-byte pattern, doubled up to the whole memory.
        for (std::size_t i = 0; i < 251; ++i) {
            rdram[i] = static_cast<uint8_t>(i * 7 + 3);
        }
        for (std::size_t filled = 251; filled < rdram.size(); filled *= 2) {
            std::memcpy(&rdram[filled], &rdram[0], std::min(filled, rdram.size() - filled));
        }
        word(0x800FF648, object);
        byte(object, 1);
        half(object + 2, 17);
        half(object + 6, 0xFFBF); // every bit but 6
        word(object + 16, texture_pointer);
        word(object + 24, display_list);
        word(texture_pointer, texture);
        byte(texture, 32);
        byte(texture + 1, 13);
        byte(texture + 2, 0xF0);
        byte(texture + 18, 1);
        word(display_list, 0x07123456);
        word(display_list + 4, 0x89ABCDEF);
        word(display_list + 8, 0x04AABBCC);
        word(display_list + 12, vertices);
        word(display_list + 16, 0x05110020);
        word(display_list + 20, triangles);
        const uint8_t first[] = {0x40, 3, 2, 1};
        const uint8_t second[] = {0x40, 4, 3, 1};
        for (uint32_t i = 0; i < 4; ++i) {
            byte(triangles + i, first[i]);
            byte(triangles + 16 + i, second[i]);
        }
    }

    void TearDown() override { dwg::branding::use_original_title(false); }

    // Guest stores: words in host order, halfwords at the offset XOR 2, bytes at the offset XOR 3.
    void word(uint32_t address, uint32_t value) { std::memcpy(&rdram[address & 0x1FFFFFFF], &value, 4); }
    void half(uint32_t address, uint16_t value) { std::memcpy(&rdram[(address & 0x1FFFFFFF) ^ 2], &value, 2); }
    void byte(uint32_t address, uint8_t value) { rdram[(address & 0x1FFFFFFF) ^ 3] = value; }
    uint32_t word_at(uint32_t address) const {
        uint32_t value;
        std::memcpy(&value, &rdram[address & 0x1FFFFFFF], 4);
        return value;
    }
    int16_t half_at(uint32_t address) const {
        int16_t value;
        std::memcpy(&value, &rdram[(address & 0x1FFFFFFF) ^ 2], 2);
        return value;
    }
    uint8_t byte_at(uint32_t address) const { return rdram[(address & 0x1FFFFFFF) ^ 3]; }

    // The guest memory after the installation, written here field by field from the layout.
    std::vector<uint8_t> expected_after_install() {
        const std::vector<uint8_t> before = rdram;
        for (std::size_t i = 0; i < dwg::branding::logo_bytes; ++i) {
            byte(texture + 32 + static_cast<uint32_t>(i), dwg::branding::pixels[i]);
        }
        const int16_t corners[] = {-126, 42, 126, 42, 126, -42, -126, -42};
        for (uint32_t i = 0; i < 4; ++i) {
            half(vertices + 10 * i, static_cast<uint16_t>(corners[2 * i]));
            half(vertices + 10 * i + 2, static_cast<uint16_t>(corners[2 * i + 1]));
        }
        word(display_list + 8, 0x04220230); // 0x04200230 | ((V & 6) << 16)
        const uint16_t coordinates[] = {1024, 416, 1024, 0, 0, 0, 0, 416, 1024, 416, 0, 0};
        for (uint32_t i = 0; i < 6; ++i) {
            half(triangles + 4 + 2 * i, coordinates[i]);
            half(triangles + 20 + 2 * i, coordinates[6 + i]);
        }
        word(display_list + 24, 0xE7000000);
        word(display_list + 28, 0);
        word(display_list + 32, 0xB8000000);
        word(display_list + 36, 0);
        std::vector<uint8_t> expected = rdram;
        rdram = before;
        return expected;
    }

    std::vector<uint8_t> rdram = std::vector<uint8_t>(0x800000);
};

void expect_same_memory(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    if (std::memcmp(actual.data(), expected.data(), actual.size()) == 0) {
        return;
    }
    const auto difference = std::mismatch(actual.begin(), actual.end(), expected.begin()).first - actual.begin();
    ADD_FAILURE() << "first difference at offset 0x" << std::hex << difference;
}

TEST(TitleLogoImage, IsOurOwnDrawingWithSoftAlphaEdges) {
    const auto& pixels = dwg::branding::pixels;
    ASSERT_EQ(pixels.size(), 1664u);
    bool transparent = false;
    bool opaque = false;
    bool soft = false;
    for (std::size_t i = 3; i < pixels.size(); i += 4) {
        transparent |= pixels[i] == 0;
        opaque |= pixels[i] == 255;
        soft |= pixels[i] > 0 && pixels[i] < 255;
    }
    EXPECT_TRUE(transparent && opaque && soft);
    // The drawing's first row starts with transparent pixels and its centre is opaque.
    EXPECT_EQ(pixels[3], 0);
    EXPECT_EQ(pixels[(6 * 32 + 16) * 4 + 3], 255);
}

TEST_F(TitleLogo, WritesTheLogoVerticesCommandCoordinatesAndTailByteForByte) {
    const std::vector<uint8_t> expected = expected_after_install();
    dwg_install_title_logo(rdram.data());
    expect_same_memory(rdram, expected);
    // Spot checks of the guest view, independent of the expectation's own stores.
    EXPECT_EQ(byte_at(texture + 32), dwg::branding::pixels[0]);
    EXPECT_EQ(byte_at(texture + 32 + 1663), dwg::branding::pixels[1663]);
    EXPECT_EQ(half_at(vertices + 30), -126);
    EXPECT_EQ(half_at(vertices + 32), -42);
    EXPECT_EQ(word_at(display_list + 8), 0x04220230u);
    EXPECT_EQ(word_at(display_list + 32), 0xB8000000u);
}

TEST_F(TitleLogo, ASecondRunWritesTheSameBytes) {
    dwg_install_title_logo(rdram.data());
    const std::vector<uint8_t> once = rdram;
    dwg_install_title_logo(rdram.data());
    expect_same_memory(rdram, once);
}

TEST_F(TitleLogo, TheVertexLoadCommandCarriesTheVertexAlignment) {
    for (uint32_t offset : {0u, 2u, 4u, 6u}) {
        SCOPED_TRACE(offset);
        const uint32_t at = 0x00202300 + offset;
        word(display_list + 12, at);
        dwg_install_title_logo(rdram.data());
        EXPECT_EQ(word_at(display_list + 8), 0x04200230u | (offset << 16));
        EXPECT_EQ(half_at(at + 10), 126);
    }
}

TEST_F(TitleLogo, WithTheOriginalTitleGuestMemoryIsUntouched) {
    dwg::branding::use_original_title(true);
    const std::vector<uint8_t> before = rdram;
    dwg_install_title_logo(rdram.data());
    expect_same_memory(rdram, before);
}

// Every refusal leaves guest memory byte for byte as it was.
TEST_F(TitleLogo, AnAssetOfAnotherShapeIsRefusedBeforeAnyWrite) {
    const std::vector<uint8_t> good = rdram;
    struct Fault {
        std::string name;
        std::function<void()> apply;
    };
    const std::vector<Fault> faults = {
        {"object outside KSEG0", [&] { word(0x800FF648, 0xA0200000); }},
        {"object not 4-aligned", [&] { word(0x800FF648, object + 2); }},
        {"object too high", [&] { word(0x800FF648, 0x807FFFE8); }},
        {"object kind", [&] { byte(object, 2); }},
        {"object halfword 2", [&] { half(object + 2, 18); }},
        {"object bit 6 set", [&] { half(object + 6, 0x0040); }},
        {"texture pointer too high", [&] { word(object + 16, 0x807FFFC0); }},
        {"display list not 8-aligned", [&] { word(object + 24, display_list + 4); }},
        {"display list too high", [&] { word(object + 24, 0x807FFFE0); }},
        {"texture null", [&] { word(texture_pointer, 0); }},
        {"texture too high", [&] { word(texture_pointer, 0x807FF964); }},
        {"texture width", [&] { byte(texture, 31); }},
        {"texture 32 x 14", [&] { byte(texture + 1, 14); }},
        {"texture pixel size", [&] { byte(texture + 2, 0xF2); }},
        {"texture byte 18", [&] { byte(texture + 18, 0); }},
        {"first command", [&] { byte(display_list, 0x06); }},
        {"vertex load command", [&] { byte(display_list + 8, 0x01); }},
        {"third command word", [&] { word(display_list + 16, 0x05110021); }},
        {"vertices odd", [&] { word(display_list + 12, vertices + 1); }},
        {"vertices too high", [&] { word(display_list + 12, 0x7FFFDA); }},
        {"triangles not 8-aligned", [&] { word(display_list + 20, triangles + 4); }},
        {"triangles too high", [&] { word(display_list + 20, 0x7FFFE8); }},
        {"first triangle", [&] { byte(triangles + 1, 4); }},
        {"second triangle", [&] { byte(triangles + 19, 2); }},
    };
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.name);
        rdram = good;
        fault.apply();
        const std::vector<uint8_t> before = rdram;
        try {
            dwg_install_title_logo(rdram.data());
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "Title logo native asset layout is invalid");
        }
        expect_same_memory(rdram, before);
    }
}

// The pack's key of the title texture: the logo's pixels as 32-bit texels, block-loaded to TMEM 0 by
// the renderer's own load and hashed by the TMEM hash's independent Python model over the tile the
// game's title texture is drawn with. When the drawing changes, the key changes with it: update the
// constant beside the logo to the value printed here.
TEST(TitleTexture, TheHashBesideTheLogoIsTheLogosOwnLoad) {
    constexpr uint32_t source = 0x1000;
    constexpr uint32_t texels = dwg::branding::logo_width * dwg::branding::logo_height;
    re64_test::TMEMLoads loads(0xA7);
    const auto& pixels = dwg::branding::pixels;
    for (uint32_t i = 0; i < texels; ++i) {
        loads.image().storeWord(source + 4 * i, uint32_t{pixels[4 * i]} << 24 | uint32_t{pixels[4 * i + 1]} << 16 |
                                                    uint32_t{pixels[4 * i + 2]} << 8 | pixels[4 * i + 3]);
    }
    RE64::LoadTile load = re64_test::TMEMLoads::tileLoad(0, 3, 0, 0, 1, 1);
    load.lrs = texels - 1;
    load.lrt = 0; // dxt: one row, no odd-row swap
    loads.loadBlock(load, {source, 0, 3, 1});
    const std::vector<uint64_t> hashes = tmem_hash_test::modelHashes(
        {{{loads.tmem().begin(), loads.tmem().end()}, tmem_hash_test::tileOf(0, 3, 8, 0),
          uint16_t(dwg::branding::logo_width), uint16_t(dwg::branding::logo_height), 0, 6}});
    ASSERT_EQ(hashes.size(), 1u);
    char printed[32];
    std::snprintf(printed, sizeof printed, "0x%016llXu", static_cast<unsigned long long>(hashes[0]));
    EXPECT_EQ(dwg::branding::title_texture_hash, hashes[0]) << "title_texture_hash should be " << printed;
}

} // namespace
