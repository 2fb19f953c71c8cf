// Guest operand access for the live generator: where each operand kind lies in the register file,
// the odd-register storage, the immediates and the relocated halves.

#include "live_kit.hpp"

namespace MipsXlat::live {

bool load_relocated_address(LiveGeneratorContext& s, const LiveGeneratorInputs& in, const InstructionContext& c,
                            const x86::Gp& reg) {
    auto& a = s.as();
    const int32_t* table = c.reloc_tag_as_reference ? in.reference_section_addresses : in.local_section_addresses;
    if (table == nullptr) {
        return false;
    }
    // The table is read when the code runs: sections are placed after compilation.
    a.mov(reg, reinterpret_cast<uint64_t>(table + c.reloc_section_index));
    a.movsxd(reg, x86::dword_ptr(reg));
    if (c.reloc_target_section_offset != 0) {
        a.add(reg, int32_t(c.reloc_target_section_offset));
    }
    return true;
}

bool load_operand(LiveGeneratorContext& s, const LiveGeneratorInputs& in, Operand o, const InstructionContext& c,
                  const x86::Gp& reg, const x86::Gp& scratch) {
    auto& a = s.as();
    switch (o) {
    case Operand::Rd: case Operand::Rs: case Operand::Rt: {
        const int n = gpr_index(o, c);
        if (n == 0) {
            a.xor_(reg.r32(), reg.r32());
        } else {
            a.mov(reg, gpr_mem(n));
        }
        return true;
    }
    // The whole 8-byte field: a plain move of a single carries the high word along.
    case Operand::Fd: case Operand::Fs: case Operand::Ft:
    case Operand::FdDouble: case Operand::FsDouble: case Operand::FtDouble:
    case Operand::FdU64: case Operand::FsU64: case Operand::FtU64:
        a.mov(reg, fpr_mem(fpr_index(o, c)));
        return true;
    case Operand::FdU32L: case Operand::FsU32L: case Operand::FtU32L: {
        const int n = fpr_index(o, c);
        if (n % 2 == 0) {
            a.mov(reg.r32(), x86::dword_ptr(kCtx, kFprOffset + 8 * n));
        } else {
            // f_odd points at the high word of f0 (FR=0) or the low word of f1 (FR=1).
            a.mov(scratch, x86::qword_ptr(kCtx, kFOddOffset));
            a.mov(reg.r32(), x86::dword_ptr(scratch, (n - 1) * 8));
        }
        return true;
    }
    case Operand::ImmU16: case Operand::ImmS16:
        if (c.reloc_type == RelocType::R_MIPS_LO16) {
            if (!load_relocated_address(s, in, c, reg)) {
                return false;
            }
            a.movsx(reg, reg.r16()); // %lo of the address, sign-extended as the assembler pairs it
            return true;
        }
        if (c.reloc_type != RelocType::R_MIPS_NONE) {
            return false;
        }
        if (o == Operand::ImmS16) {
            a.mov(reg, int64_t(int16_t(c.imm16)));
        } else {
            a.mov(reg.r32(), uint32_t{c.imm16});
        }
        return true;
    case Operand::Sa: a.mov(reg.r32(), uint32_t(c.sa)); return true;
    case Operand::Sa32: a.mov(reg.r32(), uint32_t(c.sa + 32)); return true;
    case Operand::Zero: a.xor_(reg.r32(), reg.r32()); return true;
    case Operand::Cop1cs: a.mov(reg, kCop1cs); return true;
    case Operand::Hi: a.mov(reg, kHi); return true;
    case Operand::Lo: a.mov(reg, kLo); return true;
    default:
        return false; // the high words are never read
    }
}

bool store_operand(LiveGeneratorContext& s, Operand o, const InstructionContext& c, const x86::Gp& reg,
                   const x86::Gp& scratch) {
    auto& a = s.as();
    switch (o) {
    case Operand::Rd: case Operand::Rs: case Operand::Rt: a.mov(gpr_mem(gpr_index(o, c)), reg); return true;
    case Operand::Fd: case Operand::Fs: case Operand::Ft:
    case Operand::FdDouble: case Operand::FsDouble: case Operand::FtDouble:
    case Operand::FdU64: case Operand::FsU64: case Operand::FtU64:
        a.mov(fpr_mem(fpr_index(o, c)), reg);
        return true;
    case Operand::FdU32L: case Operand::FsU32L: case Operand::FtU32L: {
        const int n = fpr_index(o, c);
        if (n % 2 == 0) {
            a.mov(x86::dword_ptr(kCtx, kFprOffset + 8 * n), reg.r32());
        } else {
            a.mov(scratch, x86::qword_ptr(kCtx, kFOddOffset));
            a.mov(x86::dword_ptr(scratch, (n - 1) * 8), reg.r32());
        }
        return true;
    }
    case Operand::Cop1cs: a.mov(kCop1cs, reg); return true;
    case Operand::Hi: a.mov(kHi, reg); return true;
    case Operand::Lo: a.mov(kLo, reg); return true;
    default: return false;
    }
}

} // namespace MipsXlat::live
