#include "local_aot/image_recipe.hpp"

#include "big_endian.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

namespace dwg::local_aot {
namespace {

constexpr const char* kInvalidRecipe = "Invalid offline native-code image recipe";
constexpr const char* kPayloadInKit = "Offline kit unexpectedly contains loadable game payload";

[[noreturn]] void reject() { throw std::runtime_error(kInvalidRecipe); }

// Every field read is checked against the recipe's length, even though the exact-length rule
// already guarantees it.
std::uint32_t read_le32(std::span<const std::uint8_t> bytes, std::size_t offset) {
    if (offset > bytes.size() || bytes.size() - offset < 4) reject();
    return static_cast<std::uint32_t>(bytes[offset]) | static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[offset + 2]) << 16 | static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

void write_be32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

struct Segment {
    std::uint32_t start;
    std::uint32_t end; // exclusive
};

} // namespace

bool apply_relocation(std::uint32_t type, std::uint32_t value, std::uint32_t word, std::uint32_t& out) {
    switch (type) {
    case kRelocWord32: out = value; return true;
    case kRelocJump26: out = (word & 0xFC000000u) | ((value >> 2) & 0x03FFFFFFu); return true;
    // Rounded up when bit 15 is set, so that the sign-extended low half added later gives the value.
    case kRelocHi16: out = (word & 0xFFFF0000u) | (((value >> 16) + ((value >> 15) & 1u)) & 0xFFFFu); return true;
    case kRelocLo16: out = (word & 0xFFFF0000u) | (value & 0xFFFFu); return true;
    default: return false;
    }
}

std::vector<std::uint8_t> reconstruct_image(std::span<const std::uint8_t> recipe, std::span<const std::uint8_t> rom) {
    if (recipe.size() < kRecipeHeaderSize || std::memcmp(recipe.data(), kRecipeMagic, sizeof kRecipeMagic) != 0) reject();
    const std::uint32_t image_size = read_le32(recipe, 8);
    const std::uint32_t copy_count = read_le32(recipe, 12);
    const std::uint32_t reloc_count = read_le32(recipe, 16);
    if (image_size < 1 || image_size > kMaxImageSize || copy_count > kMaxCopies || reloc_count > kMaxRelocations) reject();
    const std::uint64_t expected = std::uint64_t{kRecipeHeaderSize} + image_size +
                                   std::uint64_t{kRecipeRecordSize} * (std::uint64_t{copy_count} + reloc_count);
    if (recipe.size() != expected) reject();

    std::vector<std::uint8_t> image(recipe.begin() + kRecipeHeaderSize, recipe.begin() + kRecipeHeaderSize + image_size);

    // One entry per applied copy; a fixed table sized by the copy limit keeps the output the only allocation.
    std::array<Segment, kMaxCopies> segments;
    std::size_t segment_count = 0;
    std::size_t cursor = std::size_t{kRecipeHeaderSize} + image_size;
    for (std::uint32_t i = 0; i < copy_count; ++i, cursor += kRecipeRecordSize) {
        const std::uint32_t destination = read_le32(recipe, cursor);
        const std::uint32_t source = read_le32(recipe, cursor + 4);
        const std::uint32_t length = read_le32(recipe, cursor + 8);
        if (length < 1 || length > image_size || destination > image_size - length || source > rom.size() ||
            length > rom.size() - source)
            reject();
        for (std::size_t s = 0; s < segment_count; ++s) {
            if (destination < segments[s].end && segments[s].start < destination + length) reject();
        }
        const std::uint8_t* target = image.data() + destination;
        if (std::any_of(target, target + length, [](std::uint8_t b) { return b != 0; }))
            throw std::runtime_error(kPayloadInKit);
        segments[segment_count++] = Segment{destination, destination + length};
        std::memcpy(image.data() + destination, rom.data() + source, length);
    }
    // Starts are distinct: ranges are never empty and never overlap.
    std::sort(segments.begin(), segments.begin() + segment_count,
              [](const Segment& a, const Segment& b) { return a.start < b.start; });

    // Offsets ascend, so the segment cursor only moves forward and the pass stays linear.
    std::size_t segment = 0;
    std::uint32_t previous = 0;
    for (std::uint32_t i = 0; i < reloc_count; ++i, cursor += kRecipeRecordSize) {
        const std::uint32_t offset = read_le32(recipe, cursor);
        const std::uint32_t type = read_le32(recipe, cursor + 4);
        const std::uint32_t value = read_le32(recipe, cursor + 8);
        if ((i > 0 && offset <= previous) || offset % 4 != 0) reject();
        previous = offset;
        if ((value | 0x80000000u) > 0x8FFFFFFFu) reject();
        while (segment < segment_count && offset >= segments[segment].end) ++segment;
        if (segment == segment_count) reject();
        if (offset < segments[segment].start || segments[segment].end - offset < 4) reject();
        std::uint32_t patched = 0;
        if (!apply_relocation(type, value, read_be32(image.data() + offset), patched)) reject();
        write_be32(image.data() + offset, patched);
    }
    return image;
}

} // namespace dwg::local_aot
