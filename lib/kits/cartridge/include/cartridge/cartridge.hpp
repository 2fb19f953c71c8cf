#pragma once

// Wraps a linked MIPS program into a cartridge image: a 64-byte header (internal name at 0x20,
// entry point at 0x08), the boot code area up to 0x1000 (left zero: we ship no boot code), and the
// boot segment from 0x1000, where each loaded section lies at its ROM offset. Raw segments go to
// ROM offsets of their own, and each relocatable overlay's relocation list (relocation_list.hpp)
// to the ROM offset the options give. Images are built big-endian and can be converted to the
// byte-swapped and little-endian dumps and back.

#include "mipself/elf_file.hpp"

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace cartridge {

class CartridgeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class ByteOrder {
    BigEndian,   // the cartridge's own order (first word 80 37 12 40)
    ByteSwapped, // 16-bit halves swapped (37 80 40 12)
    LittleEndian // 32-bit words reversed (40 12 37 80)
};

inline constexpr uint32_t kHeaderSize = 0x40;
inline constexpr uint32_t kBootSegmentOffset = 0x1000;
inline constexpr uint32_t kNameOffset = 0x20;
inline constexpr uint32_t kNameSize = 20;
inline constexpr uint32_t kEntryOffset = 0x08;

// Bytes placed at a ROM offset beside the program's sections.
struct RawSegment {
    std::string name; // for messages
    uint32_t rom_offset = 0;
    std::vector<uint8_t> bytes;
};

// The relocation list of the overlay section `section`, written at `list_rom_offset`.
struct OverlayList {
    std::string section;
    uint32_t list_rom_offset = 0;
};

struct CartridgeOptions {
    std::string internal_name;    // printable ASCII, at most 20 characters; padded with spaces
    std::string game_code = "NDW"; // media format letter and two-letter id, at 0x3B
    char region = 'E';
    uint8_t version = 0;
    uint32_t size = 0x100000;     // the image size: a multiple of 4, at least the boot segment's end
    uint8_t fill = 0xFF;          // the bytes that no section covers
    ByteOrder order = ByteOrder::BigEndian;
    std::vector<RawSegment> segments;
    std::vector<OverlayList> overlay_lists;
};

// Throws CartridgeError when the options are invalid, the program has no loaded section, a section,
// segment or list lies below the boot segment or beyond the image, or two of them overlap.
std::vector<uint8_t> build_cartridge(const mipself::ElfFile& program, const CartridgeOptions& options);

// The byte order of an image, from its first word. Throws CartridgeError for an unknown first word
// or a size that is not a multiple of 4.
ByteOrder detect_byte_order(std::span<const uint8_t> image);

// Converts between orders; each conversion is its own inverse pairwise with BigEndian.
std::vector<uint8_t> from_big_endian(std::span<const uint8_t> big_endian, ByteOrder order);
std::vector<uint8_t> to_big_endian(std::span<const uint8_t> image);

} // namespace cartridge
