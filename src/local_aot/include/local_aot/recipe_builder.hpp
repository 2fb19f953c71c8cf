#pragma once

#include <cstdint>
#include <span>
#include <vector>

// Producing a "DWGELF1" image recipe (see image_recipe.hpp) from a linked image and the ROM that
// carries its code. Used at kit-build time, never at run time.
namespace dwg::local_aot {

// Image bytes [destination, destination + length) come from ROM bytes at `source`.
struct RecipeCopy {
    std::uint32_t destination = 0;
    std::uint32_t source = 0;
    std::uint32_t length = 0;
};

// The image word at `offset` is the ROM word relocated by `type` with the full target `value`.
struct RecipeRelocation {
    std::uint32_t offset = 0;
    std::uint32_t type = 0;
    std::uint32_t value = 0;
};

// Clears every copied range of `image` to make the skeleton and writes the records. Relocations
// may come in any order; those whose ROM word already equals the image word are dropped. The
// result is checked by rebuilding the image from it; any byte that would differ (a ROM range that
// does not match, a missing or wrong relocation) throws std::runtime_error naming the offset.
std::vector<std::uint8_t> build_image_recipe(std::span<const std::uint8_t> image, std::span<const std::uint8_t> rom,
                                             std::span<const RecipeCopy> copies,
                                             std::span<const RecipeRelocation> relocations);

} // namespace dwg::local_aot
