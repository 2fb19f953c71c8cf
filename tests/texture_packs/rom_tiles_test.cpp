// The ROM walks over the synthetic game image: every tile, glyph cell and number sheet in walk order
// with its fields against the generator's own description (which decodes each tile itself), every
// failure message from its fault switch, the supported-ROM check and the texel decoder.

#include <gtest/gtest.h>

#include <xxhash.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "game_profile/game_profile.hpp"
#include "test_images.hpp"
#include "test_support/files.hpp"
#include "texture_packs/rom_tiles.hpp"
#include "tmem_decode.hpp"

namespace {

namespace tex = dwg::textures;
using dwg::profile::GameProfile;

std::string hex_bytes(std::span<const uint8_t> bytes) {
    std::string out;
    for (uint8_t b : bytes) {
        char text[3];
        std::snprintf(text, sizeof text, "%02x", b);
        out += text;
    }
    return out;
}

// The generator's image and its description, read once per program.
struct GeneratedImage {
    std::vector<uint8_t> rom;
    std::vector<std::string> tiles, fonts, numbers; // description lines, without their first word

    static const GeneratedImage& get() {
        static const GeneratedImage image = [] {
            GeneratedImage g;
            const std::filesystem::path folder = DWG_NATIVE_ROM_DIR;
            g.rom = dwg::test::read_file_bytes(folder / "native_rom.bin");
            std::istringstream description(dwg::test::read_file_text(folder / "native_rom.textures"));
            for (std::string line; std::getline(description, line);) {
                const std::string kind = line.substr(0, line.find(' '));
                const std::string rest = line.substr(line.find(' ') + 1);
                (kind == "tile" ? g.tiles : kind == "font" ? g.fonts : g.numbers).push_back(rest);
            }
            return g;
        }();
        return image;
    }
};

// The generator's texture fault switches: each one's message and the byte patches that turn the
// good image into the faulted one.
struct Fault {
    std::string name, message;
    std::vector<std::pair<uint64_t, std::vector<uint8_t>>> patches;
};

std::vector<Fault> read_faults() {
    auto nibble = [](char c) { return uint8_t(c <= '9' ? c - '0' : c - 'a' + 10); };
    std::vector<Fault> faults;
    std::istringstream text(dwg::test::read_file_text(std::filesystem::path(DWG_NATIVE_ROM_DIR) / "native_rom.texture_faults"));
    for (std::string word; text >> word;) {
        if (word == "fault") {
            Fault fault;
            text >> fault.name;
            std::getline(text, fault.message);
            fault.message.erase(0, 1);
            faults.push_back(fault);
            continue;
        }
        std::string at, bytes;
        text >> at >> bytes;
        std::vector<uint8_t> data(bytes.size() / 2);
        for (std::size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(nibble(bytes[2 * i]) << 4 | nibble(bytes[2 * i + 1]));
        faults.back().patches.emplace_back(std::stoull(at, nullptr, 16), std::move(data));
    }
    return faults;
}

GameProfile profile_for(std::span<const uint8_t> rom) {
    GameProfile game = dwg::profile::test_profile();
    game.rom_xxh3 = XXH3_64bits(rom.data(), rom.size());
    return game;
}

std::string describe(const tex::BankTile& t) {
    return std::to_string(t.bank) + " " + std::to_string(t.texture) + " " + std::to_string(t.frame) + " " +
           std::to_string(t.level) + " " + std::to_string(t.image.width) + " " + std::to_string(t.image.height) + " " +
           std::to_string(int(t.self_contained)) + " " + std::to_string(t.source.size()) + " " + hex_bytes(t.header) +
           " " + texture_test::digest_hex(XXH3_64bits(t.image.pixels.data(), t.image.pixels.size()));
}

std::string describe(const tex::FontTile& t) {
    return std::to_string(t.font) + " " + std::to_string(t.glyph) + " " + std::to_string(t.image.width) + " " +
           std::to_string(t.image.height) + " " + texture_test::digest_hex(XXH3_64bits(t.image.pixels.data(), t.image.pixels.size()));
}

TEST(RomTiles, TheBankWalkDeliversTheGeneratorsTilesInOrder) {
    const GeneratedImage& g = GeneratedImage::get();
    std::vector<std::string> seen;
    std::map<uint64_t, int> hashes;
    tex::visit_bank_tiles(profile_for(g.rom), g.rom, [&](tex::BankTile&& tile) {
        seen.push_back(describe(tile));
        ++hashes[tile.hash];
        // The frame lies in the ROM (or the inflated buffer) and is as long as the frame stride.
        EXPECT_FALSE(tile.source.empty());
    });
    EXPECT_EQ(seen, g.tiles);
    EXPECT_GT(hashes.size(), 20u);
}

TEST(RomTiles, TheFontWalkDeliversEveryGlyphCell) {
    const GeneratedImage& g = GeneratedImage::get();
    std::vector<std::string> seen;
    std::map<uint64_t, int> repeats;
    tex::visit_font_tiles(profile_for(g.rom), g.rom, [&](tex::FontTile&& tile) {
        seen.push_back(describe(tile));
        ++repeats[tile.hash];
        EXPECT_EQ(tile.definition[0], tile.image.width);
    });
    EXPECT_EQ(seen, g.fonts);
    EXPECT_EQ(repeats.size(), 4u * 40u); // glyphs repeat every 40 in each font: equal cells, equal hashes
}

TEST(RomTiles, TheNumberSheetsComeFromTheFrontEndTable) {
    const GeneratedImage& g = GeneratedImage::get();
    std::vector<std::string> seen;
    tex::visit_number_tiles(profile_for(g.rom), g.rom, [&](tex::BankTile&& tile, uint32_t cell_width) {
        EXPECT_EQ(tile.frame, 0u);
        EXPECT_EQ(tile.level, 0u);
        seen.push_back(std::to_string(tile.bank) + " " + std::to_string(tile.texture) + " " + std::to_string(cell_width));
    });
    EXPECT_EQ(seen, g.numbers);
}

// Each fault switch makes its walk fail with its message; the tiles before the failure were handed
// over as in the good walk, and none after.
TEST(RomTiles, EachFaultGivesItsMessage) {
    const GeneratedImage& g = GeneratedImage::get();
    const std::vector<Fault> faults = read_faults();
    ASSERT_GE(faults.size(), 22u);
    // Where a walk stands: bank, texture, frame and level (or font and glyph).
    auto position = [](const std::string& line) {
        std::istringstream words(line);
        std::string a, b, c, d;
        words >> a >> b >> c >> d;
        return a + " " + b + " " + c + " " + d;
    };
    std::vector<uint8_t> rom = g.rom; // patched for each fault, then restored
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.name);
        for (const auto& [at, bytes] : fault.patches) std::copy(bytes.begin(), bytes.end(), rom.begin() + long(at));
        const GameProfile game = profile_for(rom);
        std::vector<std::string> seen;
        std::string message = "no failure";
        const bool fonts = fault.name.starts_with("font") || fault.name.starts_with("glyph");
        const bool numbers = fault.name.starts_with("number") || fault.name.starts_with("frontend");
        try {
            if (fonts) {
                tex::visit_font_tiles(game, rom, [&](tex::FontTile&& t) { seen.push_back(describe(t)); });
            } else if (numbers) {
                tex::visit_number_tiles(game, rom, [&](tex::BankTile&&, uint32_t) { seen.push_back("sheet"); });
            } else {
                tex::visit_bank_tiles(game, rom, [&](tex::BankTile&& t) { seen.push_back(describe(t)); });
            }
        } catch (const std::runtime_error& e) {
            message = e.what();
        }
        for (const auto& [at, bytes] : fault.patches) {
            std::copy_n(g.rom.begin() + long(at), bytes.size(), rom.begin() + long(at));
        }
        EXPECT_EQ(message, fault.message);
        if (!numbers) {
            const std::vector<std::string>& good = fonts ? g.fonts : g.tiles;
            ASSERT_LT(seen.size(), good.size());
            EXPECT_TRUE(std::equal(seen.begin(), seen.end(), good.begin(),
                                   [&](const std::string& a, const std::string& b) { return position(a) == position(b); }))
                << "the tiles before the failure";
        }
    }
    EXPECT_EQ(rom, g.rom);
}

TEST(RomTiles, OnlyTheProfilesRomIsWalked) {
    const GeneratedImage& g = GeneratedImage::get();
    const GameProfile game = profile_for(g.rom);
    GameProfile other = game;
    *other.rom_xxh3 += 1;
    GameProfile without = game;
    without.rom_xxh3.reset();
    const std::span<const uint8_t> short_rom(g.rom.data(), g.rom.size() - 1);
    struct Walk {
        const char* refusal;
        std::function<void(const GameProfile&, std::span<const uint8_t>, int&)> run;
    } walks[] = {
        {"Texture bank requires validated SMR US revision0 ROM",
         [](const GameProfile& p, std::span<const uint8_t> r, int& n) { tex::visit_bank_tiles(p, r, [&](tex::BankTile&&) { ++n; }); }},
        {"Number textures require validated SMR US revision0 ROM",
         [](const GameProfile& p, std::span<const uint8_t> r, int& n) {
             tex::visit_number_tiles(p, r, [&](tex::BankTile&&, uint32_t) { ++n; });
         }},
        {"Font textures require validated SMR US revision0 ROM",
         [](const GameProfile& p, std::span<const uint8_t> r, int& n) { tex::visit_font_tiles(p, r, [&](tex::FontTile&&) { ++n; }); }},
    };
    for (const Walk& walk : walks) {
        SCOPED_TRACE(walk.refusal);
        const std::pair<const GameProfile*, std::span<const uint8_t>> cases[] = {{&game, short_rom}, {&other, g.rom}};
        for (const auto& [profile, rom] : cases) {
            int visited = 0;
            try {
                walk.run(*profile, rom, visited);
                ADD_FAILURE() << "walked";
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), walk.refusal);
            }
            EXPECT_EQ(visited, 0);
        }
        int visited = 0;
        try {
            walk.run(without, g.rom, visited);
            ADD_FAILURE() << "walked";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("rom_xxh3"), std::string::npos) << e.what();
        }
        EXPECT_EQ(visited, 0);
    }
}

TEST(RomTiles, Rgba32TexelsBeyond1024WrapInEachHalf) {
    const GeneratedImage& g = GeneratedImage::get();
    bool checked = false;
    tex::visit_bank_tiles(profile_for(g.rom), g.rom, [&](tex::BankTile&& tile) {
        if (tile.bank != 0 || tile.texture != 7) return;
        ASSERT_EQ(tile.image.width, 32u);
        ASSERT_EQ(tile.image.height, 40u);
        // Texel t of the first 256 shows texel t + 1024 of the frame (rows 0 to 7; odd rows swapped).
        for (uint32_t y = 0; y < 8; ++y) {
            for (uint32_t x = 0; x < 32; ++x) {
                const uint32_t t = (y * 32 + x) ^ ((y & 1) ? 2 : 0);
                const uint8_t* pixel = &tile.image.pixels[(y * 32 + x) * 4];
                EXPECT_TRUE(std::equal(pixel, pixel + 4, tile.source.begin() + (t + 1024) * 4)) << x << "," << y;
            }
        }
        checked = true;
    });
    EXPECT_TRUE(checked);
}

TEST(TmemDecode, FormatEdgeValues) {
    const struct {
        uint8_t fmt, siz, byte0, byte1;
        uint32_t x;
        std::array<uint8_t, 4> rgba;
    } cases[] = {
        {3, 0, 0xF0, 0, 0, {255, 255, 255, 255}}, // IA4 nibble 0xF
        {3, 0, 0x02, 0, 1, {36, 36, 36, 0}},      // IA4 nibble 0x2 (odd column: low nibble)
        {0, 2, 0xFF, 0xFE, 0, {255, 255, 255, 0}}, // RGBA16 0xFFFE
        {0, 2, 0x08, 0x01, 0, {8, 0, 0, 255}},    // RGBA16 red 1 of 31, alpha bit
        {3, 1, 0x9C, 0, 0, {153, 153, 153, 204}}, // IA8
        {4, 1, 0x7B, 0, 0, {123, 123, 123, 123}}, // I8
        {4, 0, 0x5A, 0, 1, {170, 170, 170, 170}}, // I4 low nibble
        {3, 2, 0x40, 0x80, 0, {64, 64, 64, 128}}, // IA16
    };
    for (const auto& c : cases) {
        tex::TmemImage tmem{};
        RE64::LoadTile tile;
        tile.fmt = c.fmt;
        tile.siz = c.siz;
        tile.line = 1;
        const uint32_t at = (c.x << c.siz) >> 1;
        tmem[at] = c.byte0;
        tmem[at + 1] = c.byte1;
        const tex::Image image = tex::decode_tmem(tmem, tile, c.x + 1, 1);
        EXPECT_TRUE(std::equal(c.rgba.begin(), c.rgba.end(), image.pixels.begin() + c.x * 4))
            << int(c.fmt) << "/" << int(c.siz) << ": " << int(image.pixels[c.x * 4]) << " " << int(image.pixels[c.x * 4 + 3]);
    }
}

} // namespace
