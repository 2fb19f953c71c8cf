#pragma once

#include "local_aot/image_recipe.hpp"

#include <cstdint>
#include <vector>

// Writes recipes field by field, including ones that break the rules on purpose.
namespace dwg::local_aot::test {

struct Record {
    std::uint32_t a = 0, b = 0, c = 0;
};

struct RawRecipe {
    std::vector<std::uint8_t> skeleton;
    std::vector<Record> copies;      // destination, source, length
    std::vector<Record> relocations; // offset, type, value

    // Header fields default to the true sizes; a test may override them.
    std::int64_t image_size = -1;
    std::int64_t copy_count = -1;
    std::int64_t relocation_count = -1;

    std::vector<std::uint8_t> bytes() const {
        std::vector<std::uint8_t> out(std::begin(kRecipeMagic), std::end(kRecipeMagic));
        auto put = [&out](std::uint32_t v) {
            for (int s = 0; s < 32; s += 8) out.push_back(static_cast<std::uint8_t>(v >> s));
        };
        put(static_cast<std::uint32_t>(image_size >= 0 ? image_size : static_cast<std::int64_t>(skeleton.size())));
        put(static_cast<std::uint32_t>(copy_count >= 0 ? copy_count : static_cast<std::int64_t>(copies.size())));
        put(static_cast<std::uint32_t>(relocation_count >= 0 ? relocation_count
                                                             : static_cast<std::int64_t>(relocations.size())));
        out.insert(out.end(), skeleton.begin(), skeleton.end());
        for (const auto* list : {&copies, &relocations}) {
            for (const Record& r : *list) {
                put(r.a);
                put(r.b);
                put(r.c);
            }
        }
        return out;
    }
};

inline std::uint32_t be32(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    return static_cast<std::uint32_t>(bytes[offset]) << 24 | static_cast<std::uint32_t>(bytes[offset + 1]) << 16 |
           static_cast<std::uint32_t>(bytes[offset + 2]) << 8 | static_cast<std::uint32_t>(bytes[offset + 3]);
}

inline void put_be32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t v) {
    bytes[offset] = static_cast<std::uint8_t>(v >> 24);
    bytes[offset + 1] = static_cast<std::uint8_t>(v >> 16);
    bytes[offset + 2] = static_cast<std::uint8_t>(v >> 8);
    bytes[offset + 3] = static_cast<std::uint8_t>(v);
}

// A ROM whose every byte differs from its neighbours, so a copy from the wrong place shows.
inline std::vector<std::uint8_t> patterned_rom(std::size_t size) {
    std::vector<std::uint8_t> rom(size);
    for (std::size_t i = 0; i < size; ++i) rom[i] = static_cast<std::uint8_t>((i * 131u + 7u) ^ (i >> 8));
    return rom;
}

} // namespace dwg::local_aot::test
