// A cross-compiled program whose overlay is linked at 0x80400000, and the cartridge of the same
// program linked with the overlay at 0x80208000: the cartridge holds the overlay (and the main
// code's references to it) unrelocated, and the recipe must turn it back into the linked ELF.
#include "cartridge/cartridge.hpp"
#include "elf_recipe.hpp"
#include "local_aot/image_recipe.hpp"
#include "mipself/elf_file.hpp"
#include "test_support/run_program.hpp"

#include "test_support/files.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace dwg::local_aot {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

Bytes read_file(const fs::path& path) {
    return dwg::test::read_file_bytes(path);
}

fs::path fixture(const std::string& opt, const char* variant, const char* extension) {
    return fs::path(DWG_OVERLAY_PROGRAM_DIR) / ("overlay-" + opt + "-" + variant + extension);
}

std::uint32_t header_field(const Bytes& recipe, std::size_t offset) {
    return recipe[offset] | recipe[offset + 1] << 8 | recipe[offset + 2] << 16 | static_cast<std::uint32_t>(recipe[offset + 3]) << 24;
}

class RecipeRoundTrip : public ::testing::TestWithParam<std::string> {};

TEST_P(RecipeRoundTrip, UnrelocatedCartridgeRebuildsTheLinkedElf) {
    const mipself::ElfFile program = mipself::ElfFile::load(fixture(GetParam(), "linked", ".elf"));
    const Bytes cartridge = read_file(fixture(GetParam(), "stored", ".z64"));
    const mipself::Section* overlay = program.find_section(".overlay");
    ASSERT_NE(overlay, nullptr);
    ASSERT_TRUE(overlay->rom_offset.has_value());
    // The cartridge really holds other bytes than the image, in the overlay and in the main code.
    const auto linked_overlay = program.section_bytes(*overlay);
    ASSERT_FALSE(std::equal(linked_overlay.begin(), linked_overlay.end(), cartridge.begin() + *overlay->rom_offset));
    const mipself::Section* text = program.find_section(".text");
    const auto linked_text = program.section_bytes(*text);
    ASSERT_FALSE(std::equal(linked_text.begin(), linked_text.end(), cartridge.begin() + *text->rom_offset));

    const Bytes recipe = recipe_from_program(program, cartridge);
    EXPECT_EQ(reconstruct_image(recipe, cartridge), program.bytes());

    // The recipe carries no byte of the cartridge: every copied section is zero in the skeleton.
    const std::uint32_t copies = header_field(recipe, 12);
    const std::uint32_t relocations = header_field(recipe, 16);
    EXPECT_GE(copies, 4u); // .text, .rodata, .data, .overlay
    EXPECT_GT(relocations, 0u);
    for (const mipself::Section& s : program.sections()) {
        if (!s.rom_offset || !s.has_file_bytes() || s.size == 0) continue;
        const auto skeleton = recipe.begin() + kRecipeHeaderSize + s.offset;
        EXPECT_TRUE(std::all_of(skeleton, skeleton + s.size, [](std::uint8_t b) { return b == 0; })) << s.name;
    }

    // Any byte order of the cartridge gives the same recipe.
    for (cartridge::ByteOrder order : {cartridge::ByteOrder::ByteSwapped, cartridge::ByteOrder::LittleEndian}) {
        EXPECT_EQ(recipe_from_program(program, cartridge::from_big_endian(cartridge, order)), recipe);
    }
}

TEST_P(RecipeRoundTrip, CartridgeAsLinkedNeedsNoRelocations) {
    const mipself::ElfFile program = mipself::ElfFile::load(fixture(GetParam(), "linked", ".elf"));
    const Bytes cartridge = read_file(fixture(GetParam(), "linked", ".z64"));
    const Bytes recipe = recipe_from_program(program, cartridge);
    EXPECT_EQ(header_field(recipe, 16), 0u);
    EXPECT_EQ(reconstruct_image(recipe, cartridge), program.bytes());
}

TEST_P(RecipeRoundTrip, ToolWritesTheSameRecipe) {
    const fs::path out = fs::temp_directory_path() / ("dwg-recipe-" + std::to_string(::getpid()) + "-" + GetParam());
    const dwg::test::ProgramResult made =
        dwg::test::run_program({DWG_MAKE_IMAGE_RECIPE, fixture(GetParam(), "linked", ".elf").string(),
                                fixture(GetParam(), "stored", ".z64").string(), out.string()});
    ASSERT_TRUE(made.exited);
    ASSERT_EQ(made.status, 0) << made.err;
    const mipself::ElfFile program = mipself::ElfFile::load(fixture(GetParam(), "linked", ".elf"));
    EXPECT_EQ(read_file(out), recipe_from_program(program, read_file(fixture(GetParam(), "stored", ".z64"))));
    fs::remove(out);
}

INSTANTIATE_TEST_SUITE_P(OptimisationLevels, RecipeRoundTrip, ::testing::Values("O0", "O2", "Os"));

TEST(RecipeTool, RefusesACartridgeThatDoesNotHoldTheProgram) {
    const mipself::ElfFile program = mipself::ElfFile::load(fixture("O2", "linked", ".elf"));
    const mipself::Section* text = program.find_section(".text");
    Bytes cartridge = read_file(fixture("O2", "stored", ".z64"));
    cartridge[*text->rom_offset + 1] ^= 0x40; // the second byte of the first instruction
    try {
        recipe_from_program(program, cartridge);
        ADD_FAILURE() << "a damaged cartridge gave a recipe";
    } catch (const std::runtime_error& e) {
        char expected[80];
        std::snprintf(expected, sizeof expected, "ROM bytes do not reproduce the image at offset 0x%X", text->offset + 1);
        EXPECT_STREQ(e.what(), expected);
    }

    const fs::path dir = fs::temp_directory_path() / ("dwg-recipe-bad-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "damaged.z64", std::ios::binary).write(reinterpret_cast<const char*>(cartridge.data()),
                                                               static_cast<std::streamsize>(cartridge.size()));
    const dwg::test::ProgramResult damaged = dwg::test::run_program(
        {DWG_MAKE_IMAGE_RECIPE, fixture("O2", "linked", ".elf").string(), (dir / "damaged.z64").string(),
         (dir / "out.recipe").string()});
    EXPECT_EQ(damaged.status, 1);
    EXPECT_EQ(damaged.err.rfind("make_image_recipe: ROM bytes do not reproduce the image at offset 0x", 0), 0u) << damaged.err;
    EXPECT_FALSE(fs::exists(dir / "out.recipe"));
    EXPECT_FALSE(fs::exists(dir / "out.recipe.temp"));

    // The cartridge in place of the program: not an ELF file.
    const dwg::test::ProgramResult swapped = dwg::test::run_program(
        {DWG_MAKE_IMAGE_RECIPE, (dir / "damaged.z64").string(), fixture("O2", "linked", ".elf").string(),
         (dir / "out.recipe").string()});
    EXPECT_EQ(swapped.status, 1);
    EXPECT_EQ(swapped.err.rfind("make_image_recipe: ", 0), 0u) << swapped.err;
    EXPECT_FALSE(fs::exists(dir / "out.recipe"));

    const dwg::test::ProgramResult usage = dwg::test::run_program({DWG_MAKE_IMAGE_RECIPE});
    EXPECT_EQ(usage.status, 2);
    EXPECT_EQ(usage.err, "usage: make_image_recipe <program.elf> <cartridge> <out.recipe>\n");
    fs::remove_all(dir);
}

} // namespace
} // namespace dwg::local_aot
