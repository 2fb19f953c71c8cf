#include "local_aot/recipe_builder.hpp"

#include "local_aot/image_recipe.hpp"

#include "big_endian.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

namespace dwg::local_aot {
namespace {

[[noreturn]] void fail(const char* format, std::uint32_t a, std::uint32_t b = 0) {
    char text[160];
    std::snprintf(text, sizeof text, format, a, b);
    throw std::runtime_error(text);
}

void put_le32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

} // namespace

std::vector<std::uint8_t> build_image_recipe(std::span<const std::uint8_t> image, std::span<const std::uint8_t> rom,
                                             std::span<const RecipeCopy> copies,
                                             std::span<const RecipeRelocation> relocations) {
    if (image.empty() || image.size() > kMaxImageSize) fail("Image of %u bytes cannot go into a recipe", static_cast<std::uint32_t>(image.size()));
    if (copies.size() > kMaxCopies) fail("Recipe needs %u copies, more than %u", static_cast<std::uint32_t>(copies.size()), kMaxCopies);
    const auto image_size = static_cast<std::uint32_t>(image.size());

    std::vector<RecipeCopy> sorted_copies(copies.begin(), copies.end());
    std::sort(sorted_copies.begin(), sorted_copies.end(),
              [](const RecipeCopy& a, const RecipeCopy& b) { return a.destination < b.destination; });
    for (std::size_t i = 0; i < sorted_copies.size(); ++i) {
        const RecipeCopy& c = sorted_copies[i];
        if (c.length == 0 || c.length > image_size || c.destination > image_size - c.length)
            fail("Copy to image offset 0x%X of 0x%X bytes lies outside the image", c.destination, c.length);
        if (c.source > rom.size() || c.length > rom.size() - c.source)
            fail("Copy from ROM offset 0x%X of 0x%X bytes lies outside the ROM", c.source, c.length);
        if (i > 0 && sorted_copies[i - 1].destination + sorted_copies[i - 1].length > c.destination)
            fail("Copies to image offsets 0x%X and 0x%X overlap", sorted_copies[i - 1].destination, c.destination);
    }

    std::vector<std::uint8_t> skeleton(image.begin(), image.end());
    std::vector<std::uint8_t> relocated(image.size());
    for (const RecipeCopy& c : sorted_copies) {
        std::memset(skeleton.data() + c.destination, 0, c.length);
        std::memcpy(relocated.data() + c.destination, rom.data() + c.source, c.length);
    }

    std::vector<RecipeRelocation> needed;
    std::vector<RecipeRelocation> sorted_relocations(relocations.begin(), relocations.end());
    std::sort(sorted_relocations.begin(), sorted_relocations.end(),
              [](const RecipeRelocation& a, const RecipeRelocation& b) { return a.offset < b.offset; });
    for (const RecipeRelocation& r : sorted_relocations) {
        if (r.offset % 4 != 0 || image_size < 4 || r.offset > image_size - 4)
            fail("Relocation at image offset 0x%X is unaligned or outside the image", r.offset);
        if (&r != sorted_relocations.data() && (&r)[-1].offset == r.offset)
            fail("Two relocations patch image offset 0x%X", r.offset);
        // A word that the skeleton keeps is already the linked word.
        const auto holder = std::upper_bound(sorted_copies.begin(), sorted_copies.end(), r.offset,
                                             [](std::uint32_t offset, const RecipeCopy& c) { return offset < c.destination; });
        if (holder == sorted_copies.begin()) continue;
        const RecipeCopy& copy = holder[-1];
        if (r.offset >= copy.destination + copy.length) continue;
        if (copy.destination + copy.length - r.offset < 4)
            fail("Relocation at image offset 0x%X straddles the end of a ROM copy", r.offset);
        const std::uint32_t rom_word = read_be32(relocated.data() + r.offset);
        const std::uint32_t image_word = read_be32(image.data() + r.offset);
        if (rom_word == image_word) continue;
        std::uint32_t patched = 0;
        if (!apply_relocation(r.type, r.value, rom_word, patched))
            fail("Relocation type %u at image offset 0x%X cannot go into a recipe", r.type, r.offset);
        if ((r.value | 0x80000000u) > 0x8FFFFFFFu)
            fail("Relocation target 0x%08X at image offset 0x%X lies outside the direct-mapped segments", r.value, r.offset);
        if (patched != image_word)
            fail("Relocation at image offset 0x%X gives 0x%08X, not the image's word", r.offset, patched);
        needed.push_back(r);
    }
    if (needed.size() > kMaxRelocations)
        fail("Recipe needs %u relocations, more than %u", static_cast<std::uint32_t>(needed.size()), kMaxRelocations);

    std::vector<std::uint8_t> recipe;
    recipe.reserve(kRecipeHeaderSize + image.size() + kRecipeRecordSize * (sorted_copies.size() + needed.size()));
    recipe.insert(recipe.end(), std::begin(kRecipeMagic), std::end(kRecipeMagic));
    put_le32(recipe, image_size);
    put_le32(recipe, static_cast<std::uint32_t>(sorted_copies.size()));
    put_le32(recipe, static_cast<std::uint32_t>(needed.size()));
    recipe.insert(recipe.end(), skeleton.begin(), skeleton.end());
    for (const RecipeCopy& c : sorted_copies) {
        put_le32(recipe, c.destination);
        put_le32(recipe, c.source);
        put_le32(recipe, c.length);
    }
    for (const RecipeRelocation& r : needed) {
        put_le32(recipe, r.offset);
        put_le32(recipe, r.type);
        put_le32(recipe, r.value);
    }

    // The recipe is only good if it gives back exactly the image it was made from.
    const std::vector<std::uint8_t> rebuilt = reconstruct_image(recipe, rom);
    const auto mismatch = std::mismatch(rebuilt.begin(), rebuilt.end(), image.begin());
    if (mismatch.first != rebuilt.end())
        fail("ROM bytes do not reproduce the image at offset 0x%X", static_cast<std::uint32_t>(mismatch.first - rebuilt.begin()));
    return recipe;
}

} // namespace dwg::local_aot
