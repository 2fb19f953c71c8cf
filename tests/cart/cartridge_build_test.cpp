// The test cartridge as the build makes it: reproducible, registered as a game through the ROM
// checks, rebuilt from its image recipe, and its overlay moved by the game's own relocation code.
#include "cart_files.hpp"
#include "cart_profile.hpp"

#include "cartridge/cartridge.hpp"
#include "cartridge/relocation_list.hpp"
#include "local_aot/files.hpp"
#include "local_aot/image_recipe.hpp"
#include "mipself/elf_file.hpp"
#include "recomp/game.hpp"
#include "recomp/rom.hpp"
#include "test_support/run_program.hpp"

extern "C" {
#include "runlink.h"
}

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace cart_test {

using namespace dwg::test_cartridge;
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kCartSize = 0x2000000;

std::vector<std::uint8_t> cartridge() { return read_bytes(cart_dir() / "cart.z64"); }
mipself::ElfFile program(const char* name = "game.elf") { return mipself::ElfFile::load(cart_dir() / name); }

TEST(TestCartridgeBuild, TwoBuildsGiveIdenticalFiles) {
    for (const char* name : {"game.elf", "game-moved.elf", "cart.z64", "image.recipe", "compute.qemu", "overlay.qemu", "wide.qemu"}) {
        SCOPED_TRACE(name);
        const auto first = read_bytes(cart_dir() / name);
        const auto second = read_bytes(cart_again_dir() / name);
        ASSERT_FALSE(first.empty());
        EXPECT_TRUE(first == second) << "the two builds differ";
    }
}

TEST(TestCartridgeBuild, HeaderSizeAndSections) {
    const auto rom = cartridge();
    ASSERT_EQ(rom.size(), kCartSize);
    EXPECT_EQ(mipself::read_be32(rom, 0), 0x80371240u);
    EXPECT_EQ(mipself::read_be32(rom, cartridge::kEntryOffset), 0x80000400u);
    EXPECT_EQ(std::string(rom.begin() + 0x20, rom.begin() + 0x34), std::string(cart_profile().internal_name) + "       ");
    EXPECT_EQ(dwg::local_aot::digest(rom), cart_profile().rom_sha256);

    // Every loaded section of the program lies at its ROM offset, byte for byte.
    const auto elf = program();
    for (const mipself::Section& s : elf.sections()) {
        if (!s.is_alloc() || !s.has_file_bytes() || s.size == 0) continue;
        SCOPED_TRACE(s.name);
        ASSERT_TRUE(s.rom_offset.has_value());
        const auto bytes = elf.section_bytes(s);
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), rom.begin() + *s.rom_offset));
    }
}

// The native game definitions the cartridge carries (the native HUD generator's synthetic ones): each
// run of the listing at its ROM offset byte for byte, clear of every loaded section of the game and
// of the overlay's relocation list; the cartridge builder refuses a run over the game's code.
TEST(TestCartridgeBuild, CarriesTheNativeDefinitionsClearOfTheGame) {
    const auto rom = cartridge();
    const auto elf = program();
    std::vector<std::pair<std::uint32_t, std::uint32_t>> game; // ROM offset, size
    for (const mipself::Section& s : elf.sections()) {
        if (s.is_alloc() && s.has_file_bytes() && s.size != 0) game.emplace_back(*s.rom_offset, s.size);
    }
    const mipself::Symbol* relocs = elf.find_symbol("__overlay_001_relocs");
    ASSERT_NE(relocs, nullptr);
    game.emplace_back(relocs->value, cartridge::kRelocationListHeader + 4 * mipself::read_be32(rom, relocs->value + 4));

    const fs::path folder = cart_dir() / "definitions";
    std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;
    std::istringstream lines(read_text(folder / "definitions.segments"));
    for (std::string offset, file; lines >> offset >> file;) {
        SCOPED_TRACE(file);
        const auto at = static_cast<std::uint32_t>(std::stoul(offset, nullptr, 0));
        const auto bytes = read_bytes(folder / file);
        ASSERT_FALSE(bytes.empty());
        ASSERT_LE(at + bytes.size(), rom.size());
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), rom.begin() + at));
        for (const auto& [start, size] : game) EXPECT_TRUE(at + bytes.size() <= start || start + size <= at) << start;
        runs.emplace_back(at, static_cast<std::uint32_t>(bytes.size()));
    }
    // The asset directory, the diagnostic label, the overlay table, a budget and a boss site.
    for (std::uint32_t read : {0xB1754u, 0xC372F9u, 0x1ED2844u, 0x1F8889Cu, 0x1FDB070u}) {
        EXPECT_TRUE(std::any_of(runs.begin(), runs.end(), [&](const auto& r) { return r.first <= read && read < r.first + r.second; }))
            << std::hex << read;
    }

    TempFolder scratch;
    const fs::path run = folder / "definitions-0.bin";
    std::ofstream(scratch.path() / "over-code.segments") << "0x1100 " << run.string() << "\n";
    const auto refused = dwg::test::run_program({DWG_MAKE_CARTRIDGE, (cart_dir() / "game.elf").string(),
                                                 (scratch.path() / "cart.z64").string(), "REFUSED", "0x2000000", "z64",
                                                 "--segment-list", (scratch.path() / "over-code.segments").string()});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "make_cartridge: segment " + run.string() + " at ROM offset 0x1100 overlaps what lies before it\n");
    EXPECT_FALSE(fs::exists(scratch.path() / "cart.z64"));
}

TEST(TestCartridgeBuild, SelectRomAcceptsTheCartridgeAndRefusesAChangedByte) {
    register_cart_game();
    const recomp::GameEntry& entry = *recomp::find_game_entry(kCartGameId);
    EXPECT_EQ(entry.rom_size, kCartSize);

    TempFolder folder;
    recomp::register_config_path(folder.path());
    EXPECT_EQ(static_cast<int>(recomp::select_rom(cart_dir() / "cart.z64", entry.game_id)), 0);
    EXPECT_EQ(read_bytes(folder.path() / "dwg-test-cartridge.z64"), cartridge());

    // One changed byte in the code, or in the padding: the same game, another revision.
    for (std::uint32_t offset : {0x1010u, 0x1FFFFFFu}) {
        SCOPED_TRACE(offset);
        TempFolder changed_folder;
        recomp::register_config_path(changed_folder.path());
        auto rom = cartridge();
        rom[offset] ^= 0x01;
        write_bytes(changed_folder.path() / "changed.z64", rom);
        EXPECT_EQ(static_cast<int>(recomp::select_rom(changed_folder.path() / "changed.z64", entry.game_id)), 7);
        EXPECT_FALSE(fs::exists(changed_folder.path() / "dwg-test-cartridge.z64"));
    }
}

TEST(TestCartridgeBuild, RecipeRebuildsTheProgramByteForByte) {
    const auto recipe = read_bytes(cart_dir() / "image.recipe");
    const auto rom = cartridge();
    const auto elf = read_bytes(cart_dir() / "game.elf");
    ASSERT_FALSE(recipe.empty());
    EXPECT_TRUE(dwg::local_aot::reconstruct_image(recipe, rom) == elf);

    // The code really comes from the cartridge: a changed ROM byte inside .main shows in the image.
    const auto parsed = program();
    const mipself::Section* main = parsed.find_section(".main");
    ASSERT_NE(main, nullptr);
    auto changed = rom;
    changed[*main->rom_offset + 8] ^= 0xFF;
    const auto rebuilt = dwg::local_aot::reconstruct_image(recipe, changed);
    ASSERT_EQ(rebuilt.size(), elf.size());
    EXPECT_EQ(rebuilt[main->offset + 8], elf[main->offset + 8] ^ 0xFF);
    EXPECT_EQ(std::mismatch(rebuilt.begin(), rebuilt.end(), elf.begin()).first - rebuilt.begin(), main->offset + 8);
}

// The list after the overlay, applied by the game's own routine (host build of runlink_relocate.c),
// must turn the stored overlay into the overlay linked at the new address, and back.
TEST(TestCartridgeBuild, RelocationListMovesTheOverlayAsTheLinkerWould) {
    const auto rom = cartridge();
    const auto elf = program();
    const auto moved = program("game-moved.elf");
    const mipself::Section* overlay = elf.find_section(".overlay_001");
    const mipself::Section* moved_overlay = moved.find_section(".overlay_001");
    const mipself::Symbol* list_symbol = elf.find_symbol("__overlay_001_relocs");
    ASSERT_TRUE(overlay && moved_overlay && list_symbol);
    ASSERT_EQ(overlay->addr, 0x00F00000u);
    ASSERT_EQ(moved_overlay->addr, 0x80410000u);
    ASSERT_EQ(*overlay->rom_offset, 0x200000u);

    const std::span<const std::uint8_t> list_bytes(rom.data() + list_symbol->value, rom.size() - list_symbol->value);
    const auto list = cartridge::decode_relocation_list(list_bytes);
    EXPECT_EQ(list, cartridge::overlay_relocations(elf, ".overlay_001"));
    for (std::uint32_t type : {mipself::kReloc32, mipself::kRelocHi16, mipself::kRelocLo16}) {
        EXPECT_TRUE(std::any_of(list.begin(), list.end(), [&](const auto& r) { return r.type == type; })) << type;
    }

    std::vector<std::uint8_t> code(rom.begin() + *overlay->rom_offset, rom.begin() + *overlay->rom_offset + overlay->size);
    const auto stored = code;
    const std::uint8_t* entries = list_bytes.data() + cartridge::kRelocationListHeader;
    const auto count = static_cast<std::uint32_t>(list.size());
    ASSERT_EQ(runlink_relocate(code.data(), overlay->size, entries, count, 0x00F00000u, 0x80410000u), 0u);
    const auto expected = moved.section_bytes(*moved_overlay);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), code.begin(), code.end()));
    ASSERT_EQ(runlink_relocate(code.data(), overlay->size, entries, count, 0x80410000u, 0x00F00000u), 0u);
    EXPECT_TRUE(code == stored);
}

TEST(TestCartridgeBuild, RelocationRoutineRefusesMalformedEntries) {
    std::vector<std::uint8_t> code(64, 0);
    auto entries = [](std::initializer_list<std::uint32_t> words) {
        std::vector<std::uint8_t> bytes;
        for (std::uint32_t w : words) {
            for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(w >> shift));
        }
        return bytes;
    };
    struct Case {
        const char* what;
        std::vector<std::uint8_t> list;
    };
    const Case cases[] = {
        {"unknown type", entries({0x03000000})},
        {"offset past the end", entries({0x02000040})},
        {"unaligned offset", entries({0x02000002})},
        {"high half last", entries({0x05000000})},
        {"high half without its low half", entries({0x05000000, 0x02000004})},
        {"low half out of range", entries({0x05000000, 0x06000100})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(runlink_relocate(code.data(), 64, c.list.data(), static_cast<std::uint32_t>(c.list.size() / 4), 0, 0x10000),
                  1u);
    }
}

TEST(TestCartridgeBuild, RelocationListFormatIsChecked) {
    const std::vector<cartridge::ListedRelocation> list = {{5, 4}, {6, 8}, {2, 0x20}};
    const auto bytes = cartridge::encode_relocation_list(list);
    ASSERT_EQ(bytes.size(), 8u + 12u);
    EXPECT_EQ(mipself::read_be32(bytes, 0), cartridge::kRelocationListMagic);
    EXPECT_EQ(mipself::read_be32(bytes, 8), 0x05000004u);
    EXPECT_EQ(cartridge::decode_relocation_list(bytes), list);

    auto short_list = bytes;
    short_list.pop_back();
    EXPECT_THROW((void)cartridge::decode_relocation_list(short_list), cartridge::CartridgeError);
    auto wrong_magic = bytes;
    wrong_magic[0] ^= 1;
    EXPECT_THROW((void)cartridge::decode_relocation_list(wrong_magic), cartridge::CartridgeError);
    const std::vector<cartridge::ListedRelocation> too_far = {{2, 0x1000000}};
    EXPECT_THROW((void)cartridge::encode_relocation_list(too_far), cartridge::CartridgeError);
    EXPECT_THROW((void)cartridge::overlay_relocations(program(), ".overlay_999"), cartridge::CartridgeError);
}

} // namespace
} // namespace cart_test

namespace cart_test {
namespace {

TEST(TestCartridgeBuild, RawSegmentsGoToTheirRomOffsetsWithoutOverlap) {
    const auto elf = mipself::ElfFile::load(cart_dir() / "game.elf");
    cartridge::CartridgeOptions options;
    options.internal_name = "SEGMENTS";
    options.size = 0x400000;
    options.segments.push_back({"table", 0x300000, {1, 2, 3, 4, 5}});
    options.overlay_lists.push_back({".overlay_001", 0x300010});
    const auto rom = cartridge::build_cartridge(elf, options);
    ASSERT_EQ(rom.size(), 0x400000u);
    EXPECT_EQ(std::vector<std::uint8_t>(rom.begin() + 0x300000, rom.begin() + 0x300005),
              (std::vector<std::uint8_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(rom[0x300005], 0xFF);
    EXPECT_EQ(mipself::read_be32(rom, 0x300010), cartridge::kRelocationListMagic);

    struct Case {
        const char* what;
        cartridge::RawSegment segment;
        const char* message;
    };
    const Case cases[] = {
        {"over the main code", {"early", 0x1100, {9}}, "segment early at ROM offset 0x1100 overlaps what lies before it"},
        {"over the list", {"late", 0x300012, {9}}, "segment late at ROM offset 0x300012 overlaps what lies before it"},
        {"past the end", {"tail", 0x3FFFFF, {9, 9}}, "segment tail ends beyond the image size 0x400000"},
        {"in the header", {"head", 0x40, {9}}, "segment head at ROM offset 0x40 lies below the boot segment at 0x1000"},
        {"empty", {"none", 0x380000, {}}, "segment none is empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto bad = options;
        bad.segments.push_back(c.segment);
        try {
            (void)cartridge::build_cartridge(elf, bad);
            ADD_FAILURE() << "accepted";
        } catch (const cartridge::CartridgeError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

} // namespace
} // namespace cart_test
