#include "local_aot/image_recipe.hpp"
#include "local_aot/recipe_builder.hpp"
#include "recipe_fixture.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace dwg::local_aot {
namespace {

using test::be32;
using test::put_be32;
using Bytes = std::vector<std::uint8_t>;

std::string failure_of(const Bytes& image, const Bytes& rom, std::vector<RecipeCopy> copies,
                       std::vector<RecipeRelocation> relocations = {}) {
    try {
        build_image_recipe(image, rom, copies, relocations);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

// An image made of a header the ROM does not hold, a "main" part stored in the ROM as linked and an
// "overlay" part linked at 0x80400000 but stored in the ROM as if linked at 0.
struct LinkedProgram {
    Bytes image;
    Bytes rom;
    std::vector<RecipeCopy> copies;
    std::vector<RecipeRelocation> relocations;
};

LinkedProgram linked_program() {
    LinkedProgram p;
    p.rom = test::patterned_rom(0x400);
    p.image = test::patterned_rom(0x200);
    std::reverse(p.image.begin(), p.image.end());
    std::copy_n(p.rom.begin() + 0x40, 0x80, p.image.begin() + 0x20); // main, as linked
    std::copy_n(p.rom.begin() + 0x100, 0x40, p.image.begin() + 0xA0); // overlay
    // The overlay's linked words: a jal, a lui/addiu pair and a pointer, each the ROM word relocated.
    put_be32(p.rom, 0x100, 0x0C000010);
    put_be32(p.image, 0xA0, 0x0C100010);
    put_be32(p.rom, 0x104, 0x3C040000);
    put_be32(p.image, 0xA4, 0x3C048041); // bit 15 of the low half rounds up
    put_be32(p.rom, 0x108, 0x24848010);
    put_be32(p.image, 0xA8, 0x24848010);
    put_be32(p.rom, 0x10C, 0x00000020);
    put_be32(p.image, 0xAC, 0x80400020);
    p.copies = {{0xA0, 0x100, 0x40}, {0x20, 0x40, 0x80}};
    p.relocations = {{0xAC, kRelocWord32, 0x80400020},
                     {0xA0, kRelocJump26, 0x80400040},
                     {0xA4, kRelocHi16, 0x80408010},
                     {0xA8, kRelocLo16, 0x80408010}};
    return p;
}

TEST(RecipeBuilder, RecipeRebuildsTheImageWithoutCarryingRomBytes) {
    const LinkedProgram p = linked_program();
    const Bytes recipe = build_image_recipe(p.image, p.rom, p.copies, p.relocations);
    EXPECT_EQ(reconstruct_image(recipe, p.rom), p.image);

    // Skeleton zero in both copied ranges, image bytes elsewhere; the LO16 word already matched.
    const std::size_t skeleton = kRecipeHeaderSize;
    for (std::size_t i = 0; i < p.image.size(); ++i) {
        const bool copied = (i >= 0x20 && i < 0xA0) || (i >= 0xA0 && i < 0xE0);
        EXPECT_EQ(recipe[skeleton + i], copied ? 0 : p.image[i]) << "byte " << i;
    }
    EXPECT_EQ(recipe.size(), kRecipeHeaderSize + p.image.size() + kRecipeRecordSize * (2 + 3));
}

TEST(RecipeBuilder, RefusesWhatWouldNotRebuildTheImage) {
    LinkedProgram p = linked_program();
    EXPECT_EQ(failure_of(p.image, p.rom, p.copies), "ROM bytes do not reproduce the image at offset 0xA1");

    auto wrong_value = p.relocations;
    wrong_value[2].value = 0x80418010;
    EXPECT_EQ(failure_of(p.image, p.rom, p.copies, wrong_value),
              "Relocation at image offset 0xA4 gives 0x3C048042, not the image's word");

    auto high_value = p.relocations;
    high_value[0].value = 0xC0400020;
    EXPECT_EQ(failure_of(p.image, p.rom, p.copies, high_value),
              "Relocation target 0xC0400020 at image offset 0xAC lies outside the direct-mapped segments");

    auto odd_type = p.relocations;
    odd_type[0].type = 3;
    EXPECT_EQ(failure_of(p.image, p.rom, p.copies, odd_type),
              "Relocation type 3 at image offset 0xAC cannot go into a recipe");

    auto twice = p.relocations;
    twice.push_back(twice[1]);
    EXPECT_EQ(failure_of(p.image, p.rom, p.copies, twice), "Two relocations patch image offset 0xA0");

    EXPECT_EQ(failure_of(p.image, p.rom, {{0x20, 0x40, 0x80}, {0x9C, 0x100, 0x40}}),
              "Copies to image offsets 0x20 and 0x9C overlap");
    EXPECT_EQ(failure_of(p.image, p.rom, {{0x1F0, 0, 0x11}}), "Copy to image offset 0x1F0 of 0x11 bytes lies outside the image");
    EXPECT_EQ(failure_of(p.image, p.rom, {{0, 0x3F0, 0x11}}), "Copy from ROM offset 0x3F0 of 0x11 bytes lies outside the ROM");
    EXPECT_EQ(failure_of(p.image, p.rom, {{0xA0, 0x100, 0x2}}, {{0xA0, 2, 0x80000000}}),
              "Relocation at image offset 0xA0 straddles the end of a ROM copy");
    EXPECT_EQ(failure_of({}, p.rom, {}), "Image of 0 bytes cannot go into a recipe");
}

TEST(RecipeBuilder, RelocationsOutsideCopiesStayInTheSkeleton) {
    LinkedProgram p = linked_program();
    p.relocations.push_back({0x1FC, kRelocWord32, 0x80000000});
    const Bytes recipe = build_image_recipe(p.image, p.rom, p.copies, p.relocations);
    EXPECT_EQ(reconstruct_image(recipe, p.rom), p.image);
}

} // namespace
} // namespace dwg::local_aot
