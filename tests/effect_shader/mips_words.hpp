#pragma once

#include "effect_shader/effect_shader.hpp"

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

// Encoders for the MIPS words the shader tests put into ROM images, and the big-endian store.
namespace dwg::shader::test {

constexpr std::uint32_t r_type(std::uint32_t rs, std::uint32_t rt, std::uint32_t rd, std::uint32_t sa, std::uint32_t funct) {
    return rs << 21 | rt << 16 | rd << 11 | sa << 6 | funct;
}
constexpr std::uint32_t i_type(std::uint32_t opcode, std::uint32_t rs, std::uint32_t rt, std::uint32_t immediate) {
    return opcode << 26 | rs << 21 | rt << 16 | (immediate & 0xFFFF);
}

constexpr std::uint32_t sll(std::uint32_t rd, std::uint32_t rt, std::uint32_t sa) { return r_type(0, rt, rd, sa, 0); }
constexpr std::uint32_t srl(std::uint32_t rd, std::uint32_t rt, std::uint32_t sa) { return r_type(0, rt, rd, sa, 2); }
constexpr std::uint32_t sllv(std::uint32_t rd, std::uint32_t rt, std::uint32_t rs) { return r_type(rs, rt, rd, 0, 4); }
constexpr std::uint32_t srlv(std::uint32_t rd, std::uint32_t rt, std::uint32_t rs) { return r_type(rs, rt, rd, 0, 6); }
constexpr std::uint32_t add(std::uint32_t rd, std::uint32_t rs, std::uint32_t rt) { return r_type(rs, rt, rd, 0, 32); }
constexpr std::uint32_t addu(std::uint32_t rd, std::uint32_t rs, std::uint32_t rt) { return r_type(rs, rt, rd, 0, 33); }
constexpr std::uint32_t sub(std::uint32_t rd, std::uint32_t rs, std::uint32_t rt) { return r_type(rs, rt, rd, 0, 34); }
constexpr std::uint32_t subu(std::uint32_t rd, std::uint32_t rs, std::uint32_t rt) { return r_type(rs, rt, rd, 0, 35); }
constexpr std::uint32_t and_(std::uint32_t rd, std::uint32_t rs, std::uint32_t rt) { return r_type(rs, rt, rd, 0, 36); }
constexpr std::uint32_t or_(std::uint32_t rd, std::uint32_t rs, std::uint32_t rt) { return r_type(rs, rt, rd, 0, 37); }
constexpr std::uint32_t xor_(std::uint32_t rd, std::uint32_t rs, std::uint32_t rt) { return r_type(rs, rt, rd, 0, 38); }
constexpr std::uint32_t andi(std::uint32_t rt, std::uint32_t rs, std::uint32_t imm) { return i_type(12, rs, rt, imm); }
constexpr std::uint32_t ori(std::uint32_t rt, std::uint32_t rs, std::uint32_t imm) { return i_type(13, rs, rt, imm); }
constexpr std::uint32_t xori(std::uint32_t rt, std::uint32_t rs, std::uint32_t imm) { return i_type(14, rs, rt, imm); }
constexpr std::uint32_t nop() { return 0; }

inline void put_words(std::vector<std::uint8_t>& rom, std::uint64_t offset, const std::vector<std::uint32_t>& words) {
    for (std::uint32_t w : words) {
        rom[offset] = static_cast<std::uint8_t>(w >> 24);
        rom[offset + 1] = static_cast<std::uint8_t>(w >> 16);
        rom[offset + 2] = static_cast<std::uint8_t>(w >> 8);
        rom[offset + 3] = static_cast<std::uint8_t>(w);
        offset += 4;
    }
}

// Registers named as the game's code uses them.
enum : std::uint32_t { zero = 0, a2 = 6, t0 = 8, t1 = 9, t2 = 10, t3 = 11, t4 = 12, t5 = 13, t6 = 14, t7 = 15, t8 = 24 };

// The stand-in for the game's effect routines: a 50% blend of the pixel with the operation's
// colour whose alpha bit is picked by the operation's top byte, and an opaque fill.
inline const std::vector<std::uint32_t> kBlendFirst = {andi(t1, t7, 0xFFFF)};
inline const std::vector<std::uint32_t> kBlendSecond = {srl(t2, a2, 8)};
inline const std::vector<std::uint32_t> kBlendMain = {
    andi(t3, t0, 0xF7BE), srl(t3, t3, 1), andi(t4, t1, 0xF7BE), srl(t4, t4, 1), addu(t5, t3, t4),
    srlv(t6, t8, t2),     andi(t6, t6, 1), or_(t5, t5, t6),      sll(t7, t5, 16), srl(t7, t7, 16),
    subu(t3, t7, zero),   sllv(t4, t3, zero), nop(),             or_(t0, t4, zero)};
inline const std::vector<std::uint32_t> kOpaque = {ori(t7, t7, 1)};

// The blend block's inputs as the generator names its registers: $6 = operation >> 16,
// $8 = value, $15 = $24 = operation.
inline RegisterNames blend_names() {
    RegisterNames names;
    names[6] = "(operation >> 16u)";
    names[8] = "value";
    names[15] = "operation";
    names[24] = "operation";
    return names;
}

// A 32 MiB ROM carrying the stand-in routines at the fixed offsets, junk everywhere else.
inline std::vector<std::uint8_t> effect_rom() {
    std::vector<std::uint8_t> rom(0x2000000);
    for (std::size_t i = 0; i < rom.size(); ++i) rom[i] = static_cast<std::uint8_t>(i * 2654435761u >> 24);
    put_words(rom, 0x24258, kBlendFirst);
    put_words(rom, 0x24260, kBlendSecond);
    put_words(rom, 0x2437C, kBlendMain);
    put_words(rom, 0x24340, kOpaque);
    return rom;
}

// A random instruction of the supported set that reads only registers holding a value (`defined`,
// which gains the one it writes). The processor traps on a signed overflow in ADD and SUB where
// the shader's uint wraps, so a run against the processor leaves them out (`trapping` false);
// `keep_sp_ra` leaves $sp and $ra untouched for a runner that needs them.
inline std::uint32_t random_instruction(std::mt19937& random, std::vector<std::uint32_t>& defined, bool trapping,
                                        bool keep_sp_ra) {
    auto source = [&] { return defined[random() % defined.size()]; };
    std::uint32_t rd = 0;
    do rd = random() % 32;
    while (keep_sp_ra && (rd == 29 || rd == 31));
    enum Kind { Sll, Srl, Sllv, Srlv, Add, Addu, Sub, Subu, And, Or, Xor, Andi, Ori, Xori };
    static const std::vector<Kind> kAll = {Sll, Srl, Sllv, Srlv, Add, Addu, Sub, Subu, And, Or, Xor, Andi, Ori, Xori};
    static const std::vector<Kind> kWrapping = {Sll, Srl, Sllv, Srlv, Addu, Subu, And, Or, Xor, Andi, Ori, Xori};
    const std::vector<Kind>& kinds = trapping ? kAll : kWrapping;
    std::uint32_t word = 0;
    switch (kinds[random() % kinds.size()]) {
    case Sll: word = sll(rd, source(), random() % 32); break;
    case Srl: word = srl(rd, source(), random() % 32); break;
    case Sllv: word = sllv(rd, source(), source()); break;
    case Srlv: word = srlv(rd, source(), source()); break;
    case Add: word = add(rd, source(), source()); break;
    case Addu: word = addu(rd, source(), source()); break;
    case Sub: word = sub(rd, source(), source()); break;
    case Subu: word = subu(rd, source(), source()); break;
    case And: word = and_(rd, source(), source()); break;
    case Or: word = or_(rd, source(), source()); break;
    case Xor: word = xor_(rd, source(), source()); break;
    case Andi: word = andi(rd, source(), random()); break;
    case Ori: word = ori(rd, source(), random()); break;
    case Xori: word = xori(rd, source(), random()); break;
    }
    if (rd != 0 && std::find(defined.begin(), defined.end(), rd) == defined.end()) defined.push_back(rd);
    return word;
}

} // namespace dwg::shader::test
