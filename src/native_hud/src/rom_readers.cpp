#include "rom_readers.hpp"

#include <stdexcept>

namespace dwg::native_data::rom {

namespace {

constexpr uint64_t rom_size = 0x2000000;
constexpr uint64_t asset_directory = 0xB1754;
constexpr uint64_t asset_base = 0xB1880;
constexpr uint64_t asset_limit = 0x1F4E780;
constexpr uint64_t overlay_table = 0x1ED2760;
constexpr uint64_t overlay_base = 0x1ED3B20;
constexpr uint64_t overlay_record = 32;

} // namespace

void fail(const std::string& message) { throw std::runtime_error(message); }

Bytes slice(Bytes bytes, uint64_t offset, uint64_t size) {
    if (offset > bytes.size() || size > bytes.size() - offset) fail("Native definition extent outside input");
    return bytes.subspan(offset, size);
}

uint32_t word(Bytes bytes, uint64_t offset, int width, bool little_endian) {
    const Bytes at = slice(bytes, offset, static_cast<uint64_t>(width));
    uint32_t value = 0;
    for (int i = 0; i < width; ++i) {
        const int shift = little_endian ? 8 * i : 8 * (width - 1 - i);
        value |= static_cast<uint32_t>(at[i]) << shift;
    }
    return value;
}

uint8_t byte(Bytes bytes, uint64_t offset) { return slice(bytes, offset, 1)[0]; }

uint32_t constant(Bytes bytes, uint64_t offset, uint32_t reg) {
    const Instruction instruction(u32(bytes, offset));
    if (!instruction.load_immediate() || instruction.rt == 0 || (reg < 32 && instruction.rt != reg) ||
        (instruction.immediate & 0x8000) != 0) {
        fail("Invalid native reward constant instruction");
    }
    return instruction.immediate;
}

Bytes asset(Bytes rom, uint32_t index) {
    const uint64_t start = u32(rom, asset_directory + 4ull * index);
    const uint64_t end = u32(rom, asset_directory + 4ull * (index + 1));
    if (end > asset_limit || end < start) fail("Invalid native asset directory");
    return slice(rom, asset_base + start, end - start);
}

Bytes overlay(Bytes rom, uint32_t index) {
    const uint64_t record = overlay_table + overlay_record * index;
    const uint64_t start = overlay_base + u32(rom, record + 4);
    const uint64_t length = static_cast<uint64_t>(u32(rom, record + 8)) + u32(rom, record + 12);
    if (start > rom_size || start + length > rom_size) fail("Invalid definition overlay extent");
    return slice(rom, start, length);
}

Bytes indexed(Bytes table, Bytes data, uint32_t index) {
    const uint64_t words = table.size() / 4;
    if (table.size() < 8 || index > words - 2) {
        fail("Native definition index outside table: " + std::to_string(index) + " / " + std::to_string(words));
    }
    const uint32_t start = u32(table, 4ull * index);
    const uint32_t end = u32(table, 4ull * index + 4);
    if (end < start) fail("Invalid native indexed extent");
    return slice(data, start, end - start);
}

} // namespace dwg::native_data::rom
