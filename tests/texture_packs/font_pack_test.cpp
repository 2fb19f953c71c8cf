// The native font pack over the generator's image: the 2x magnifier's rules on hand-made patterns,
// the glyph and number-sheet magnification, the archive against an independent walk (Python's
// zipfile and json, Info-ZIP, zipdetails, Pillow, nvddsinfo, the zip writer's file form and the
// renderer's pack reader), its refusals, and its preparation in temporary application folders.

#include <gtest/gtest.h>

#include <xxhash.h>

#include <cinttypes>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <filebytes/replace_file.hpp>
#include <zipwriter/zip_writer.hpp>

#include "file_identity.hpp"
#include "font_magnify.hpp"
#include "pack_images.hpp"
#include "re64/textures/replacement_pack.hpp"
#include "test_support/files.hpp"
#include "test_support/run_program.hpp"
#include "texture_packs/dds.hpp"
#include "texture_packs/font_pack.hpp"

// Named: the program's sources build as one unit, and the pack writer's tests have a Subject too.
namespace font_pack_test {
namespace {

namespace fs = std::filesystem;
namespace tex = dwg::textures;
using dwg::profile::GameProfile;

std::string hex16(uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, value);
    return text;
}

std::string failure(const std::function<void()>& body) {
    try {
        body();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no failure";
}

// An image whose channel `channel` holds the pattern's digits, the other channels noise (or, for
// alpha when the pattern is elsewhere, a flat 200).
tex::Image pattern_image(const std::vector<std::string>& rows, uint32_t channel, std::mt19937& noise) {
    tex::Image image{uint32_t(rows[0].size()), uint32_t(rows.size()), {}};
    for (const std::string& row : rows) {
        for (char digit : row) {
            uint8_t pixel[4] = {uint8_t(noise()), uint8_t(noise()), uint8_t(noise()), 200};
            pixel[channel] = uint8_t(digit - '0');
            image.pixels.insert(image.pixels.end(), pixel, pixel + 4);
        }
    }
    return image;
}

// Each rule of the 2x step on a pattern centred on E, with the four values it must give E's output
// texels: J top left, K top right, L bottom left, M bottom right. Outside the pattern its edge
// texels repeat.
struct RuleCase {
    const char* rule;
    std::vector<std::string> rows;
    uint8_t j, k, l, m;
};

const RuleCase rule_cases[] = {
    // Every neighbour equals E: all four stay E.
    {"flat", {"555", "555", "555"}, 5, 5, 5, 5},
    // D = B = 1 and E = A = 0: the corner between them takes 1; F = H = 0 with I = H, R = E and
    // S = E keep M at E.
    {"corner J", {"010", "100", "000"}, 1, 0, 0, 0},
    // The mirror image: B = F = 1, E = C.
    {"corner K", {"010", "001", "000"}, 0, 1, 0, 0},
    // H = D = 1 and E = G.
    {"corner L", {"000", "100", "010"}, 0, 0, 1, 0},
    // F = H = 1 and E = I.
    {"corner M", {"000", "001", "010"}, 0, 0, 0, 1},
    // E = C = I = D = Q = 0, F = B = H = 1 and the texel right of R is 0: K = M = F. Then the same
    // mirrored (J = L = D), turned (L = M = H) and turned and mirrored (J = K = B).
    {"intersection: a line meeting E from the right", {"00000", "00100", "00010", "00100", "00000"}, 0, 1, 0, 1},
    {"intersection: a line meeting E from the left", {"00000", "00100", "01000", "00100", "00000"}, 1, 0, 1, 0},
    {"intersection: a line meeting E from below", {"00000", "00000", "01010", "00100", "00000"}, 0, 0, 1, 1},
    {"intersection: a line meeting E from above", {"00000", "00100", "01010", "00000", "00000"}, 1, 1, 0, 0},
    // B = 1 below E = G = H = I = S = 2, with A, D, C, F all 0: J = K = B. Then H darker below a
    // bright top (L = M = H), F darker right of a bright left column (K = M = F), D darker left of a
    // bright right column (J = L = D).
    {"intersection: a darker texel above a bright base", {"010", "020", "222"}, 1, 1, 2, 2},
    {"intersection: a darker texel below a bright top", {"222", "020", "010"}, 2, 2, 1, 1},
    {"intersection: a darker texel right of a bright column", {"200", "221", "200"}, 2, 1, 2, 1},
    {"intersection: a darker texel left of a bright column", {"002", "122", "002"}, 1, 2, 1, 2},
    // F = H = 1 with E = I gives M = 1; then H = G = F = R, H unlike D and the texel at (x+2, y-1):
    // L = M. Mirrored: the corner gives L = 1 and H = I = D = Q, M = L. Upside down, B = A = F = R
    // copies K into J after the corner K; mirrored again, B = C = D = Q copies J into K.
    {"slope along the rows: L = M", {"00000", "00000", "00011", "01100", "00000"}, 0, 0, 1, 1},
    {"slope along the rows: M = L", {"00000", "00000", "11000", "00110", "00000"}, 0, 0, 1, 1},
    {"slope along the rows: J = K", {"00000", "01100", "00011", "00000", "00000"}, 1, 1, 0, 0},
    {"slope along the rows: K = J", {"00000", "00110", "11000", "00000", "00000"}, 1, 1, 0, 0},
    // H = D = 1 with E = G gives L = 1; then D = A = H = S, D unlike B and the texel at (x+1, y+2):
    // J = L. Upside down, D = G = B = P copies J into L after the corner J; mirrored, F = C = H = S
    // copies M into K, and upside down again F = I = B = P copies K into M.
    {"slope along the columns: J = L", {"00000", "01000", "01000", "00100", "00100"}, 1, 0, 1, 0},
    {"slope along the columns: L = J", {"00100", "00100", "01000", "01000", "00000"}, 1, 0, 1, 0},
    {"slope along the columns: K = M", {"00000", "00010", "00010", "00100", "00100"}, 0, 1, 0, 1},
    {"slope along the columns: M = K", {"00100", "00100", "00010", "00010", "00000"}, 0, 1, 0, 1},
};

// Red and alpha each follow the rules on their own; red goes to green and blue, whatever green and
// blue held.
TEST(FontMagnifier, EachRuleGivesItsValuesOnRedAndOnAlpha) {
    std::mt19937 noise(2480);
    for (const RuleCase& c : rule_cases) {
        SCOPED_TRACE(c.rule);
        const uint32_t cx = uint32_t(c.rows[0].size() / 2), cy = uint32_t(c.rows.size() / 2);
        for (uint32_t channel : {0u, 3u}) {
            SCOPED_TRACE(channel);
            const tex::Image source = pattern_image(c.rows, channel, noise);
            const tex::Image doubled = tex::double_font_cell(source);
            ASSERT_EQ(doubled.width, source.width * 2);
            ASSERT_EQ(doubled.height, source.height * 2);
            auto at = [&](uint32_t x, uint32_t y) { return &doubled.pixels[(std::size_t(y) * doubled.width + x) * 4]; };
            const uint8_t* quad[4] = {at(2 * cx, 2 * cy), at(2 * cx + 1, 2 * cy), at(2 * cx, 2 * cy + 1),
                                      at(2 * cx + 1, 2 * cy + 1)};
            const uint8_t expected[4] = {c.j, c.k, c.l, c.m};
            for (int i = 0; i < 4; ++i) {
                SCOPED_TRACE("JKLM"[i]);
                if (channel == 0) {
                    EXPECT_EQ(quad[i][0], expected[i]);
                    EXPECT_EQ(quad[i][3], 200);
                } else {
                    EXPECT_EQ(quad[i][3], expected[i]);
                }
                EXPECT_EQ(quad[i][1], quad[i][0]);
                EXPECT_EQ(quad[i][2], quad[i][0]);
            }
        }
    }
}

TEST(FontMagnifier, ASingleTexelBecomesAFlatBlockOfEight) {
    const tex::Image texel{1, 1, {100, 7, 9, 200}};
    const tex::Image out = tex::reconstruct_font(texel);
    ASSERT_EQ(out.width, 8u);
    ASSERT_EQ(out.height, 8u);
    for (std::size_t i = 0; i < out.pixels.size(); i += 4) {
        ASSERT_EQ((std::vector<uint8_t>(out.pixels.begin() + long(i), out.pixels.begin() + long(i) + 4)),
                  (std::vector<uint8_t>{100, 100, 100, 200}))
            << i / 4;
    }
    // A whole cell: eight times its size, the cubic upscale at 4 of the 2x step, grey throughout.
    std::mt19937 noise(7);
    tex::Image cell{16, 16, std::vector<uint8_t>(16 * 16 * 4)};
    for (uint8_t& b : cell.pixels) b = uint8_t(noise() % 3 * 100);
    const tex::Image big = tex::reconstruct_font(cell);
    EXPECT_EQ(big, tex::reconstruct(tex::double_font_cell(cell), 4));
    EXPECT_EQ(big.width, 128u);
    for (std::size_t i = 0; i < big.pixels.size(); i += 4) {
        ASSERT_TRUE(big.pixels[i] == big.pixels[i + 1] && big.pixels[i] == big.pixels[i + 2]) << i / 4;
    }
}

TEST(FontMagnifier, CellsOutsideOneToSixteenOrShortOfABytesAreRefused) {
    const tex::Image cases[] = {
        {17, 4, std::vector<uint8_t>(17 * 4 * 4)},
        {4, 17, std::vector<uint8_t>(4 * 17 * 4)},
        {0, 4, {}},
        {4, 4, std::vector<uint8_t>(4 * 4 * 4 - 1)},
    };
    for (const tex::Image& image : cases) {
        SCOPED_TRACE(std::to_string(image.width) + "x" + std::to_string(image.height));
        EXPECT_EQ(failure([&] { tex::reconstruct_font(image); }), "Invalid native font image");
    }
}

tex::Image columns(const tex::Image& image, uint32_t x0, uint32_t width) {
    tex::Image out{width, image.height, {}};
    for (uint32_t y = 0; y < image.height; ++y) {
        const auto row = image.pixels.begin() + long((std::size_t(y) * image.width + x0) * 4);
        out.pixels.insert(out.pixels.end(), row, row + long(width) * 4);
    }
    return out;
}

// A sheet 25 wide with cells of 10: cells of 10, 10 and 5 at output columns 0, 80 and 160 of 200,
// each magnified alone. Magnified with the first texel column of its neighbour, the first cell would
// come out otherwise: the cells clamp to themselves.
TEST(FontMagnifier, ANumberSheetIsMagnifiedOneCellAtATime) {
    std::mt19937 noise(11);
    tex::Image sheet{25, 6, std::vector<uint8_t>(25 * 6 * 4)};
    for (uint8_t& b : sheet.pixels) b = uint8_t(noise() % 4 * 80);
    const tex::Image out = tex::reconstruct_number_sheet(sheet, 10);
    ASSERT_EQ(out.width, 200u);
    ASSERT_EQ(out.height, 48u);
    const std::pair<uint32_t, uint32_t> cells[] = {{0, 10}, {10, 10}, {20, 5}};
    for (const auto& [x0, width] : cells) {
        SCOPED_TRACE(x0);
        EXPECT_EQ(columns(out, 8 * x0, 8 * width), tex::reconstruct_font(columns(sheet, x0, width)));
    }
    EXPECT_NE(columns(out, 0, 80), columns(tex::reconstruct_font(columns(sheet, 0, 11)), 0, 80));

    struct Case {
        const char* name;
        tex::Image sheet;
        uint32_t cell_width;
    } cases[] = {
        {"narrower than its cell", {9, 4, std::vector<uint8_t>(9 * 4 * 4)}, 10},
        {"wider than 256", {257, 4, std::vector<uint8_t>(257 * 4 * 4)}, 10},
        {"17 high", {20, 17, std::vector<uint8_t>(20 * 17 * 4)}, 10},
        {"cells of 0", {20, 4, std::vector<uint8_t>(20 * 4 * 4)}, 0},
        {"cells of 17", {40, 4, std::vector<uint8_t>(40 * 4 * 4)}, 17},
        {"a byte short", {20, 4, std::vector<uint8_t>(20 * 4 * 4 - 1)}, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failure([&] { tex::reconstruct_number_sheet(c.sheet, c.cell_width); }),
                  "Invalid native number sheet dimensions");
    }
    EXPECT_EQ(tex::reconstruct_number_sheet({256, 1, std::vector<uint8_t>(256 * 4)}, 16).width, 2048u);
}

// The generator's image, its profile, what the pack must hold from walks of its own, and the pack,
// made once per program.
struct Subject {
    std::vector<uint8_t> rom;
    GameProfile game;
    std::vector<std::pair<uint64_t, tex::Image>> cells; // distinct, in walk order
    std::size_t cells_visited = 0;
    struct Sheet {
        uint64_t hash;
        tex::Image image;
        uint32_t cell_width;
    };
    std::vector<Sheet> sheets;
    std::vector<uint8_t> pack;

    static const Subject& get() {
        static const Subject subject = [] {
            Subject s;
            s.rom = dwg::test::read_file_bytes(fs::path(DWG_NATIVE_ROM_DIR) / "native_rom.bin");
            s.game = texture_test::profile_for(s.rom);
            std::map<uint64_t, bool> seen;
            tex::visit_font_tiles(s.game, s.rom, [&](tex::FontTile&& t) {
                ++s.cells_visited;
                if (seen.emplace(t.hash, true).second) s.cells.emplace_back(t.hash, std::move(t.image));
            });
            tex::visit_number_tiles(s.game, s.rom, [&](tex::BankTile&& t, uint32_t width) {
                s.sheets.push_back({t.hash, std::move(t.image), width});
            });
            s.pack = tex::make_font_pack(s.game, s.rom);
            s.game.font_pack = dwg::profile::PackIdentity{s.pack.size(), XXH3_64bits(s.pack.data(), s.pack.size())};
            return s;
        }();
        return subject;
    }

    std::string database() const {
        std::string text = R"({"configuration":{"autoPath":"re64","configurationVersion":3,"hashVersion":6,)"
                           R"("defaultOperation":"preload","defaultShift":"half"},"textures":[)";
        EXPECT_EQ(text.size(), 141u);
        for (std::size_t i = 0; i < cells.size(); ++i) {
            text += (i ? "," : "") + std::string(R"({"hashes":{"re64":")") + hex16(cells[i].first) + R"("},"path":")" +
                    hex16(cells[i].first) + R"("})";
        }
        for (const Sheet& sheet : sheets) {
            text += R"(,{"hashes":{"re64":")" + hex16(sheet.hash) + R"("},"path":")" + hex16(sheet.hash) +
                    R"(","horizontalCellWidth":)" + std::to_string(sheet.cell_width) + "}";
        }
        return text + "]}";
    }
};

void write_bytes(const fs::path& path, std::span<const uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    ASSERT_TRUE(out.flush());
}

// Python's zipfile: the names in order (stdin), every entry deflated with the 1980 timestamp and no
// extra field or comment, CRCs good, no archive comment; extracts everything into the folder given.
constexpr const char* python_reader = R"(
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
assert z.testzip() is None and z.comment == b""
infos = z.infolist()
assert [i.filename for i in infos] == sys.stdin.read().split()
assert all(i.compress_type == 8 and i.date_time == (1980, 1, 1, 0, 0, 0) and i.extra == b"" and i.comment == b""
           for i in infos)
z.extractall(sys.argv[2])
)";

TEST(FontPack, DistinctCellsInWalkOrderThenTheSheetsThenTheDatabase) {
    const Subject& s = Subject::get();
    ASSERT_EQ(s.cells.size(), 4u * 40u);
    ASSERT_EQ(s.cells_visited, 4u * 256u) << "the cells repeat, and repeats add nothing";
    ASSERT_EQ(s.sheets.size(), 2u);
    dwg::test::TempFolder folder("font-pack");
    const fs::path pack = folder.path() / "fonts.rtz";
    write_bytes(pack, s.pack);

    std::vector<std::string> names;
    for (const auto& [hash, image] : s.cells) names.push_back(hex16(hash) + ".dds");
    for (const Subject::Sheet& sheet : s.sheets) names.push_back(hex16(sheet.hash) + ".dds");
    names.push_back("re64.json");
    std::string listing;
    for (const std::string& name : names) listing += name + "\n";
    const fs::path x = folder.path() / "x";
    const dwg::test::ProgramResult python =
        dwg::test::run_program({DWG_FIXTURE_PYTHON3, "-c", python_reader, pack.string(), x.string()}, listing);
    ASSERT_EQ(python.status, 0) << python.out << python.err;
    EXPECT_EQ(dwg::test::read_file_text(x / "re64.json"), s.database());
    const dwg::test::ProgramResult json = dwg::test::run_program(
        {DWG_FIXTURE_PYTHON3, "-c", "import json, sys; json.load(open(sys.argv[1]))", (x / "re64.json").string()});
    EXPECT_EQ(json.status, 0) << json.err;

    // Each entry is the DDS of its magnified tile.
    for (const auto& [hash, image] : s.cells) {
        ASSERT_EQ(dwg::test::read_file_bytes(x / (hex16(hash) + ".dds")), tex::make_dds(tex::reconstruct_font(image)))
            << hex16(hash);
    }
    for (const Subject::Sheet& sheet : s.sheets) {
        ASSERT_EQ(dwg::test::read_file_bytes(x / (hex16(sheet.hash) + ".dds")),
                  tex::make_dds(tex::reconstruct_number_sheet(sheet.image, sheet.cell_width)));
    }

    // The zip writer's file form, fed the extracted entries, writes the same bytes.
    {
        zipwriter::ZipWriter again(folder.path() / "again.rtz", 6);
        for (const std::string& name : names) again.add_file(name, dwg::test::read_file_bytes(x / name));
        again.finish();
    }
    EXPECT_EQ(dwg::test::read_file_bytes(folder.path() / "again.rtz"), s.pack);

    // Independent readers: Info-ZIP, zipdetails (classic records only), nvddsinfo once per distinct
    // header, Pillow on every image.
    const dwg::test::ProgramResult unzip = dwg::test::run_program({"unzip", "-tq", pack.string()});
    EXPECT_EQ(unzip.status, 0) << unzip.out << unzip.err;
    const dwg::test::ProgramResult details = dwg::test::run_program({"zipdetails", pack.string()});
    EXPECT_EQ(details.status, 0) << details.err;
    EXPECT_NE(details.out.find("END CENTRAL HEADER"), std::string::npos);
    EXPECT_EQ(details.out.find("ZIP64"), std::string::npos);
    std::map<std::vector<uint8_t>, std::string> headers;
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
        const std::vector<uint8_t> dds = dwg::test::read_file_bytes(x / names[i]);
        ASSERT_GE(dds.size(), 148u);
        headers.emplace(std::vector<uint8_t>(dds.begin(), dds.begin() + 148), (x / names[i]).string());
    }
    ASSERT_GE(headers.size(), 5u);
    for (const auto& [header, path] : headers) {
        const dwg::test::ProgramResult nvdds = dwg::test::run_program({DWG_NVDDSINFO, path});
        EXPECT_EQ(nvdds.status, 0) << path << nvdds.out;
    }
    const dwg::test::ProgramResult pillow = dwg::test::run_program(
        {"sh", "-c", "\"$1\" \"$2\" \"$3\"/*.dds", "sh", DWG_FIXTURE_PYTHON3, DWG_DDS_CHECK, x.string()});
    EXPECT_EQ(pillow.status, 0) << pillow.out.substr(0, 2000);

    // The renderer reads it: every texture preloaded, the sheets with their cell widths.
    const RE64::ReplacementPack loaded = RE64::loadReplacementPack({.path = pack}, 0);
    ASSERT_EQ(loaded.database.textures.size(), s.cells.size() + 2);
    ASSERT_EQ(loaded.resolvedPaths.size(), s.cells.size() + 2);
    for (const auto& [hash, image] : s.cells) {
        const RE64::ReplacementResolvedPath& path = loaded.resolvedPaths.at(hash);
        EXPECT_EQ(path.relativePath, hex16(hash) + ".dds");
        EXPECT_EQ(path.operation, RE64::ReplacementOperation::Preload);
        EXPECT_EQ(path.horizontalCellWidth, 0u);
    }
    for (const Subject::Sheet& sheet : s.sheets) {
        EXPECT_EQ(loaded.resolvedPaths.at(sheet.hash).horizontalCellWidth, sheet.cell_width);
    }
}

// Two cells under one hash with different artwork stop the build (an injected hash: the glyph
// number, shared by the four fonts' cells of different sizes); a number sheet whose load equals a
// font cell's (the image's second sheet made a copy of a cell of font 3) does too.
TEST(FontPack, AliasedArtworkIsRefused) {
    const Subject& s = Subject::get();
    tex::FontPackOptions by_glyph;
    by_glyph.cell_hash = [](const tex::FontTile& tile) { return uint64_t(tile.glyph); };
    EXPECT_EQ(failure([&] { tex::make_font_pack(s.game, s.rom, by_glyph); }), "Native font hash aliases different artwork");

    std::vector<uint8_t> rom = s.rom;
    std::vector<uint8_t> cell;
    tex::visit_font_tiles(s.game, s.rom, [&](tex::FontTile&& tile) {
        if (tile.font == 3 && tile.glyph == 0) {
            ASSERT_EQ(tile.image.width, 16u);
            ASSERT_EQ(tile.image.height, 8u);
            cell.assign(tile.source.begin(), tile.source.end());
        }
    });
    int sheets = 0;
    tex::visit_number_tiles(s.game, s.rom, [&](tex::BankTile&& tile, uint32_t) {
        if (sheets++ != 1) return;
        // An uncompressed I4 sheet: its 32-byte header just before its texels, width and height first.
        const std::size_t texels = std::size_t(tile.source.data() - s.rom.data());
        ASSERT_EQ(rom[texels - 32 + 0], tile.image.width);
        ASSERT_EQ(rom[texels - 32 + 1], tile.image.height);
        rom[texels - 32 + 0] = 16;
        rom[texels - 32 + 1] = 8;
        std::copy(cell.begin(), cell.end(), rom.begin() + long(texels));
    });
    ASSERT_EQ(cell.size(), 64u);
    const GameProfile patched = texture_test::profile_for(rom);
    EXPECT_EQ(failure([&] { tex::make_font_pack(patched, rom); }), "Number sheet aliases a native font cell");
    // Another ROM than the profile's.
    EXPECT_EQ(failure([&] { tex::make_font_pack(s.game, rom); }), "Font textures require validated SMR US revision0 ROM");
}

using texture_test::FileIdentity;

// Every name below the folder, with each regular file's bytes: what a refusal must leave as it was.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = fs::relative(it->path(), folder).string();
        files[name] = it->is_symlink() ? "link to " + fs::read_symlink(it->path()).string()
                      : it->is_regular_file() ? dwg::test::read_file_text(it->path())
                                              : "folder";
    }
    return files;
}

TEST(FontPack, PreparationReusesRebuildsOrRefuses) {
    const Subject& s = Subject::get();
    const std::string genuine(s.pack.begin(), s.pack.end());
    std::string other_digest = genuine;
    other_digest[genuine.size() / 2] ^= 1;
    GameProfile wrong = s.game;
    wrong.font_pack->xxh3 ^= 1;
    const std::string link_refusal = "Native font cache must use regular files and directories";
    const std::string sync_warning = "Native fonts: File replaced, but directory durability sync failed\n";

    enum class Outcome { reused, written, refused };
    struct Case {
        const char* name;
        std::function<void(const fs::path& app)> make; // the folder before the call
        const GameProfile* game;
        Outcome outcome;
        std::string message; // a refusal's text (a part of it for a filesystem error)
        fs::path below;       // the application folder below the temporary one
        bool failed_sync = false;
    };
    const fs::path pack_name = fs::path("cache") / "textures" / "native-fonts-v2.rtz";
    auto with_pack = [&](const std::string& bytes) {
        return [&, bytes](const fs::path& app) {
            fs::create_directories(app / "cache" / "textures");
            write_bytes(app / pack_name, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
        };
    };
    dwg::test::TempFolder elsewhere("font-pack-elsewhere");
    write_bytes(elsewhere.path() / "genuine.rtz", s.pack);
    const Case cases[] = {
        {"nothing there", [](const fs::path&) {}, &s.game, Outcome::written, ""},
        {"a good pack", with_pack(genuine), &s.game, Outcome::reused, ""},
        {"a truncated pack", with_pack(genuine.substr(0, genuine.size() - 1)), &s.game, Outcome::written, ""},
        {"another digest", with_pack(other_digest), &s.game, Outcome::written, ""},
        {"a pack that is a link",
         [&](const fs::path& app) {
             fs::create_directories(app / "cache" / "textures");
             fs::create_symlink(elsewhere.path() / "genuine.rtz", app / pack_name);
         },
         &s.game, Outcome::refused, link_refusal},
        {"a cache that is a file", [](const fs::path& app) { std::ofstream(app / "cache") << "x"; }, &s.game,
         Outcome::refused, link_refusal},
        {"an application folder that is a file", [](const fs::path& app) { std::ofstream(app / "file") << "x"; },
         &s.game, Outcome::refused, "Cannot inspect font cache", "file"},
        {"another identity", with_pack(other_digest), &wrong, Outcome::refused,
         "Native font reconstruction differs from the verified recipe"},
        {"the production profile", with_pack(other_digest), &dwg::profile::production_profile(), Outcome::refused,
         "Game profile 'production' lacks font_pack, the size and XXH3-64 of the native font pack this build writes "
         "from the supported ROM"},
        {"a failed folder sync", with_pack(other_digest), &s.game, Outcome::written, "", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dwg::test::TempFolder folder("font-pack-prepare");
        c.make(folder.path());
        const fs::path app = folder.path() / c.below;
        const fs::path pack = app / pack_name;
        const std::map<std::string, std::string> before = snapshot(folder.path());
        const bool had_pack = fs::exists(fs::symlink_status(pack));
        const FileIdentity old = had_pack ? FileIdentity::of(pack) : FileIdentity{};
        struct Reset {
            ~Reset() { filebytes::fail_replace_step_for_testing(filebytes::ReplaceStep::none); }
        } reset;
        if (c.failed_sync) filebytes::fail_replace_step_for_testing(filebytes::ReplaceStep::sync_folder);
        testing::internal::CaptureStderr();
        const std::string result = failure([&] {
            EXPECT_EQ(tex::prepare_font_pack(*c.game, s.rom, app), pack);
            throw std::runtime_error("pack");
        });
        const std::string lines = testing::internal::GetCapturedStderr();
        EXPECT_EQ(lines, c.failed_sync ? sync_warning : "");
        switch (c.outcome) {
        case Outcome::reused:
            EXPECT_EQ(result, "pack");
            EXPECT_TRUE(FileIdentity::of(pack) == old);
            EXPECT_EQ(snapshot(folder.path()), before);
            break;
        case Outcome::written:
            EXPECT_EQ(result, "pack");
            EXPECT_EQ(dwg::test::read_file_bytes(pack), s.pack);
            if (had_pack) EXPECT_FALSE(FileIdentity::of(pack) == old);
            break;
        case Outcome::refused:
            EXPECT_NE(result.find(c.message), std::string::npos) << result;
            EXPECT_EQ(snapshot(folder.path()), before) << "a refusal changed the folder";
            break;
        }
        // No temporary file is left beside the pack.
        if (fs::is_directory(fs::symlink_status(app / "cache" / "textures"))) {
            for (const fs::directory_entry& e : fs::directory_iterator(app / "cache" / "textures")) {
                EXPECT_EQ(e.path().filename(), "native-fonts-v2.rtz");
            }
        }
    }
    // The inspection's failure is a filesystem error with its path and code.
    dwg::test::TempFolder folder("font-pack-prepare");
    std::ofstream(folder.path() / "file") << "x";
    try {
        tex::prepare_font_pack(s.game, s.rom, folder.path() / "file");
        ADD_FAILURE() << "no failure";
    } catch (const fs::filesystem_error& e) {
        EXPECT_EQ(e.path1(), folder.path() / "file" / "cache");
        EXPECT_EQ(e.code(), std::errc::not_a_directory);
    }
    // Another ROM than the profile's is refused before anything is looked at.
    std::vector<uint8_t> other = s.rom;
    other[0x1000] ^= 1;
    EXPECT_EQ(failure([&] { tex::prepare_font_pack(s.game, other, folder.path()); }),
              "Font textures require validated SMR US revision0 ROM");
    EXPECT_EQ(tex::font_pack_path(folder.path()), folder.path() / pack_name);
}

} // namespace
} // namespace font_pack_test
