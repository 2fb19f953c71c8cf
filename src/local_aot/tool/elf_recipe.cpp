#include "elf_recipe.hpp"

#include "cartridge/cartridge.hpp"
#include "local_aot/image_recipe.hpp"
#include "local_aot/recipe_builder.hpp"

#include <map>

namespace dwg::local_aot {
namespace {

// The full target a relocation's linked word stands for.
std::uint32_t target_of(const mipself::Relocation& r, std::uint32_t word, std::uint32_t paired_hi_target,
                        bool has_paired_hi) {
    switch (r.type) {
    case kRelocWord32: return word;
    // The jump keeps the top four address bits of the delay slot's address.
    case kRelocJump26: return ((r.offset + 4) & 0xF0000000u) | ((word & 0x03FFFFFFu) << 2);
    // Paired with its LO16, the reader gives the full address; alone, only the upper half is known.
    case kRelocHi16: return r.pair ? static_cast<std::uint32_t>(r.addend) : (word & 0xFFFFu) << 16;
    case kRelocLo16: return has_paired_hi ? paired_hi_target : (word & 0xFFFFu);
    default: return 0;
    }
}

} // namespace

std::vector<std::uint8_t> recipe_from_program(const mipself::ElfFile& program, std::span<const std::uint8_t> cartridge_image) {
    if (program.type() != mipself::kTypeExecutable) throw std::runtime_error("Recipe input is not a linked program");
    const std::vector<std::uint8_t> rom = cartridge::to_big_endian(cartridge_image);
    const std::vector<std::uint8_t>& image = program.bytes();

    std::vector<RecipeCopy> copies;
    std::map<std::uint32_t, const mipself::Section*> copied; // by section index
    for (const mipself::Section& s : program.sections()) {
        if (!s.is_alloc() || !s.has_file_bytes() || s.size == 0 || !s.rom_offset) continue;
        copies.push_back({s.offset, *s.rom_offset, s.size});
        copied[s.index] = &s;
    }

    std::vector<RecipeRelocation> relocations;
    for (const mipself::RelocationSection& rs : program.relocation_sections()) {
        const auto target = copied.find(rs.target_section);
        if (target == copied.end()) continue;
        const mipself::Section& s = *target->second;
        // A LO16's full target comes from the HI16 that pairs with it.
        std::map<std::size_t, std::uint32_t> lo_targets;
        for (const mipself::Relocation& r : rs.relocations) {
            if (r.type == kRelocHi16 && r.pair) lo_targets[*r.pair] = static_cast<std::uint32_t>(r.addend);
        }
        for (std::size_t i = 0; i < rs.relocations.size(); ++i) {
            const mipself::Relocation& r = rs.relocations[i];
            if (r.type == mipself::kRelocNone) continue;
            if (r.offset < s.addr || r.offset - s.addr > s.size - std::min<std::uint32_t>(s.size, 4))
                throw std::runtime_error("Relocation outside its section in the program");
            const std::uint32_t offset = s.offset + (r.offset - s.addr);
            const std::uint32_t word = mipself::read_be32(image, offset);
            const auto lo = lo_targets.find(i);
            relocations.push_back({offset, r.type, target_of(r, word, lo == lo_targets.end() ? 0 : lo->second,
                                                             lo != lo_targets.end())});
        }
    }
    return build_image_recipe(image, rom, copies, relocations);
}

} // namespace dwg::local_aot
