#pragma once

// Bounds-checked reads of the game's ROM image and of the tables inside it. Every read that would
// leave its span throws, so a damaged ROM can never make the definitions reader look past its input.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace dwg::native_data::rom {

using Bytes = std::span<const uint8_t>;

[[noreturn]] void fail(const std::string& message);

// The bytes [offset, offset + size) of `bytes`.
Bytes slice(Bytes bytes, uint64_t offset, uint64_t size);

// A 16-bit big-endian value (width 2) or a 32-bit value (width 4), big-endian unless little_endian.
uint32_t word(Bytes bytes, uint64_t offset, int width, bool little_endian = false);
inline uint32_t u16(Bytes bytes, uint64_t offset) { return word(bytes, offset, 2); }
inline uint32_t u32(Bytes bytes, uint64_t offset) { return word(bytes, offset, 4); }
uint8_t byte(Bytes bytes, uint64_t offset);

// The fields of a MIPS instruction word.
struct Instruction {
    uint32_t opcode;
    uint32_t rs;
    uint32_t rt;
    uint32_t immediate;

    explicit Instruction(uint32_t word)
        : opcode(word >> 26), rs((word >> 21) & 31), rt((word >> 16) & 31), immediate(word & 0xFFFF) {}
    int32_t signed_immediate() const { return static_cast<int16_t>(immediate); }
    bool load_immediate() const { return opcode == addiu && rs == 0; }

    static constexpr uint32_t addiu = 9;
    static constexpr uint32_t slti = 10;
    static constexpr uint32_t sltiu = 11;
    static constexpr uint32_t sw = 43;
};

// The immediate (0..32767) of a load-immediate at `offset` into `reg` (any register when reg >= 32).
uint32_t constant(Bytes bytes, uint64_t offset, uint32_t reg);

// Asset `index` of the asset directory, and overlay `index` of the overlay table.
Bytes asset(Bytes rom, uint32_t index);
Bytes overlay(Bytes rom, uint32_t index);

// Entry `index` of an offset table over its data.
Bytes indexed(Bytes table, Bytes data, uint32_t index);

} // namespace dwg::native_data::rom
