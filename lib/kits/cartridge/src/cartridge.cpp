#include "cartridge/cartridge.hpp"

#include "cartridge/relocation_list.hpp"

#include <algorithm>
#include <cstdio>

namespace cartridge {

namespace {

constexpr uint8_t kFirstWord[4] = {0x80, 0x37, 0x12, 0x40}; // PI domain 1 timing of a cartridge
constexpr uint32_t kClockRate = 0x0000000F;

std::string hex(uint32_t value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%X", value);
    return buffer;
}

void put_be32(std::vector<uint8_t>& image, uint32_t offset, uint32_t value) {
    image[offset] = static_cast<uint8_t>(value >> 24);
    image[offset + 1] = static_cast<uint8_t>(value >> 16);
    image[offset + 2] = static_cast<uint8_t>(value >> 8);
    image[offset + 3] = static_cast<uint8_t>(value);
}

void check_options(const CartridgeOptions& o) {
    if (o.internal_name.size() > kNameSize) {
        throw CartridgeError("the internal name \"" + o.internal_name + "\" is longer than 20 characters");
    }
    for (char c : o.internal_name) {
        if (c < 0x20 || c > 0x7E) {
            throw CartridgeError("the internal name may hold printable ASCII only");
        }
    }
    if (o.game_code.size() != 3) {
        throw CartridgeError("the game code must be 3 characters (media format and id)");
    }
    if (o.size % 4 != 0 || o.size < kBootSegmentOffset) {
        throw CartridgeError("the image size " + hex(o.size) + " must be a multiple of 4 and at least 0x1000");
    }
}

// The swap applied to every 4-byte group: index i of the output takes byte map[i] of the input.
const uint8_t* swap_map(ByteOrder order) {
    static constexpr uint8_t same[4] = {0, 1, 2, 3};
    static constexpr uint8_t halves[4] = {1, 0, 3, 2};
    static constexpr uint8_t reversed[4] = {3, 2, 1, 0};
    switch (order) {
    case ByteOrder::BigEndian: return same;
    case ByteOrder::ByteSwapped: return halves;
    case ByteOrder::LittleEndian: return reversed;
    }
    return same;
}

std::vector<uint8_t> reorder(std::span<const uint8_t> in, ByteOrder order) {
    if (in.size() % 4 != 0) {
        throw CartridgeError("an image of " + std::to_string(in.size()) + " bytes is not a whole number of words");
    }
    const uint8_t* map = swap_map(order);
    std::vector<uint8_t> out(in.size());
    for (size_t i = 0; i < in.size(); i += 4) {
        for (size_t k = 0; k < 4; ++k) {
            out[i + k] = in[i + map[k]];
        }
    }
    return out;
}

} // namespace

std::vector<uint8_t> build_cartridge(const mipself::ElfFile& program, const CartridgeOptions& options) {
    check_options(options);
    // Everything that goes into the image after the header, by ROM offset.
    struct Placed {
        std::string name;
        uint32_t rom;
        std::span<const uint8_t> bytes;
    };
    std::vector<Placed> placed;
    bool has_section = false;
    for (const auto& s : program.sections()) {
        if (s.is_alloc() && s.has_file_bytes() && s.size != 0) {
            if (!s.rom_offset) {
                throw CartridgeError("section " + s.name + " is loaded but lies in no segment with a ROM offset");
            }
            placed.push_back({"section " + s.name, *s.rom_offset, program.section_bytes(s)});
            has_section = true;
        }
    }
    if (!has_section) {
        throw CartridgeError("the program has no loaded section");
    }
    for (const RawSegment& segment : options.segments) {
        if (segment.bytes.empty()) {
            throw CartridgeError("segment " + segment.name + " is empty");
        }
        placed.push_back({"segment " + segment.name, segment.rom_offset, segment.bytes});
    }
    std::vector<std::vector<uint8_t>> lists;
    lists.reserve(options.overlay_lists.size());
    for (const OverlayList& overlay : options.overlay_lists) {
        lists.push_back(encode_relocation_list(overlay_relocations(program, overlay.section)));
        placed.push_back({"relocation list of " + overlay.section, overlay.list_rom_offset, lists.back()});
    }
    std::sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) { return a.rom < b.rom; });
    uint32_t end = kBootSegmentOffset;
    for (const auto& p : placed) {
        if (p.rom < end) {
            throw CartridgeError(p.name + " at ROM offset " + hex(p.rom) +
                                 (p.rom < kBootSegmentOffset ? " lies below the boot segment at 0x1000"
                                                             : " overlaps what lies before it"));
        }
        if (uint64_t{p.rom} + p.bytes.size() > options.size) {
            throw CartridgeError(p.name + " ends beyond the image size " + hex(options.size));
        }
        end = p.rom + static_cast<uint32_t>(p.bytes.size());
    }

    std::vector<uint8_t> image(options.size, options.fill);
    std::fill(image.begin(), image.begin() + kBootSegmentOffset, uint8_t{0});
    std::copy(std::begin(kFirstWord), std::end(kFirstWord), image.begin());
    put_be32(image, 0x04, kClockRate);
    put_be32(image, kEntryOffset, program.entry());
    std::fill(image.begin() + kNameOffset, image.begin() + kNameOffset + kNameSize, uint8_t{' '});
    std::copy(options.internal_name.begin(), options.internal_name.end(), image.begin() + kNameOffset);
    std::copy(options.game_code.begin(), options.game_code.end(), image.begin() + 0x3B);
    image[0x3E] = static_cast<uint8_t>(options.region);
    image[0x3F] = options.version;
    for (const auto& p : placed) {
        std::copy(p.bytes.begin(), p.bytes.end(), image.begin() + p.rom);
    }
    return from_big_endian(image, options.order);
}

ByteOrder detect_byte_order(std::span<const uint8_t> image) {
    if (image.size() < 4 || image.size() % 4 != 0) {
        throw CartridgeError("an image of " + std::to_string(image.size()) + " bytes is not a whole number of words");
    }
    for (ByteOrder order : {ByteOrder::BigEndian, ByteOrder::ByteSwapped, ByteOrder::LittleEndian}) {
        const uint8_t* map = swap_map(order);
        bool matches = true;
        for (size_t k = 0; k < 4; ++k) {
            // Byte k of an image in this order is byte map[k] of the big-endian word.
            matches = matches && image[k] == kFirstWord[map[k]];
        }
        if (matches) {
            return order;
        }
    }
    char first[32];
    std::snprintf(first, sizeof first, "%02X %02X %02X %02X", image[0], image[1], image[2], image[3]);
    throw CartridgeError(std::string("not a cartridge image: unknown first word ") + first);
}

std::vector<uint8_t> from_big_endian(std::span<const uint8_t> big_endian, ByteOrder order) {
    return reorder(big_endian, order);
}

std::vector<uint8_t> to_big_endian(std::span<const uint8_t> image) {
    // Each swap is its own inverse.
    return reorder(image, detect_byte_order(image));
}

} // namespace cartridge
