#pragma once

// Hand encoders for the few MIPS instructions the translation tests and the benchmarks spell out,
// and a one-section Context built around them.

#include "MipsXlat/context.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace mipsxlat_test::enc {

constexpr uint32_t r(uint32_t funct, int rs, int rt, int rd, int sa = 0) {
    return (uint32_t(rs) << 21) | (uint32_t(rt) << 16) | (uint32_t(rd) << 11) | (uint32_t(sa) << 6) | funct;
}
constexpr uint32_t i(uint32_t op, int rs, int rt, int32_t imm) {
    return (op << 26) | (uint32_t(rs) << 21) | (uint32_t(rt) << 16) | (uint32_t(imm) & 0xFFFF);
}
constexpr uint32_t nop = 0;
constexpr uint32_t lui(int rt, uint32_t imm) { return i(0x0F, 0, rt, int32_t(imm)); }
constexpr uint32_t addiu(int rt, int rs, int32_t imm) { return i(0x09, rs, rt, imm); }
constexpr uint32_t lw(int rt, int32_t off, int base) { return i(0x23, base, rt, off); }
constexpr uint32_t sw(int rt, int32_t off, int base) { return i(0x2B, base, rt, off); }
constexpr uint32_t sdc1(int ft, int32_t off, int base) { return i(0x3D, base, ft, off); }
constexpr uint32_t swc1(int ft, int32_t off, int base) { return i(0x39, base, ft, off); }
constexpr uint32_t addu(int rd, int rs, int rt) { return r(0x21, rs, rt, rd); }
constexpr uint32_t jr(int rs) { return r(0x08, rs, 0, 0); }
constexpr uint32_t jalr(int rd, int rs) { return r(0x09, rs, 0, rd); }
constexpr uint32_t teq(int rs, int rt) { return r(0x34, rs, rt, 0); }
constexpr uint32_t syscall_ = 0x0C;
constexpr uint32_t break_ = 0x0D;
constexpr uint32_t mult(int rs, int rt) { return r(0x18, rs, rt, 0); }
constexpr uint32_t div_(int rs, int rt) { return r(0x1A, rs, rt, 0); }
constexpr uint32_t divu(int rs, int rt) { return r(0x1B, rs, rt, 0); }
constexpr uint32_t dmult(int rs, int rt) { return r(0x1C, rs, rt, 0); }
constexpr uint32_t ddiv(int rs, int rt) { return r(0x1E, rs, rt, 0); }
constexpr uint32_t ddivu(int rs, int rt) { return r(0x1F, rs, rt, 0); }
constexpr uint32_t mfhi(int rd) { return r(0x10, 0, 0, rd); }
constexpr uint32_t mflo(int rd) { return r(0x12, 0, 0, rd); }
constexpr uint32_t or_(int rd, int rs, int rt) { return r(0x25, rs, rt, rd); }
constexpr uint32_t xor_(int rd, int rs, int rt) { return r(0x26, rs, rt, rd); }
constexpr uint32_t sltu(int rd, int rs, int rt) { return r(0x2B, rs, rt, rd); }
constexpr uint32_t sll(int rd, int rt, int sa) { return r(0x00, 0, rt, rd, sa); }
constexpr uint32_t sh(int rt, int32_t off, int base) { return i(0x29, base, rt, off); }
// Branch offsets in instructions from the delay slot.
constexpr uint32_t beq(int rs, int rt, int32_t off) { return i(0x04, rs, rt, off); }
constexpr uint32_t bne(int rs, int rt, int32_t off) { return i(0x05, rs, rt, off); }
constexpr uint32_t beql(int rs, int rt, int32_t off) { return i(0x14, rs, rt, off); }
constexpr uint32_t bgezal(int rs, int32_t off) { return i(0x01, rs, 0x11, off); }
constexpr uint32_t b(int32_t off) { return beq(0, 0, off); }
constexpr uint32_t j(uint32_t target) { return (2u << 26) | ((target >> 2) & 0x03FFFFFF); }
constexpr uint32_t jal(uint32_t target) { return (3u << 26) | ((target >> 2) & 0x03FFFFFF); }
constexpr uint32_t mfc0(int rt, int rd) { return (0x10u << 26) | (uint32_t(rt) << 16) | (uint32_t(rd) << 11); }
constexpr uint32_t mtc0(int rt, int rd) { return mfc0(rt, rd) | (4u << 21); }
constexpr uint32_t cfc1(int rt, int rd) { return (0x11u << 26) | (2u << 21) | (uint32_t(rt) << 16) | (uint32_t(rd) << 11); }
constexpr uint32_t ctc1(int rt, int rd) { return (0x11u << 26) | (6u << 21) | (uint32_t(rt) << 16) | (uint32_t(rd) << 11); }
constexpr uint32_t add_s(int fd, int fs, int ft) {
    return (0x11u << 26) | (0x10u << 21) | (uint32_t(ft) << 16) | (uint32_t(fs) << 11) | (uint32_t(fd) << 6);
}

} // namespace mipsxlat_test::enc

namespace mipsxlat_test {

constexpr uint32_t kBase = 0x80000000u;

// Appends a function of host-order instruction words to section 0 of `context` (created on first
// use: 64 KB at kBase, relocatable) and returns its index. Its code bytes go into `rom` as well.
size_t add_function(MipsXlat::Context& context, const std::string& name, uint32_t vram,
                    const std::vector<uint32_t>& instructions);

// A Context of one empty section at kBase, for the generator calls that take one.
const MipsXlat::Context& empty_context();

} // namespace mipsxlat_test
