#pragma once

// A MIPS instruction decoder for the VR4300 (MIPS III with its COP0 and COP1). Every 32-bit word
// decodes, to InstrId::invalid at worst. Words are taken in host order: callers byte-swap the
// big-endian words of a code file before decoding them.
//
// Pseudo-forms are fixed: the zero word is `nop`, `beq $zero, $zero` is `b` and `subu rd, $zero, rt`
// is `negu`; there is no beqz, bnez, move, not or bal, so those instructions keep their own ids.
// Encodings of later instruction sets (MIPS IV, MIPS32) and of coprocessor 2 get ids of their own
// so that a caller can name what it does not handle.
//
// Ids carry the prefix of their unit (cpu_); the RSP's scalar subset and vector unit will get rsp_
// ids appended to the list and their own decode entry, leaving the VR4300 ids unchanged.

#include <cstdint>
#include <string>
#include <string_view>

namespace mipsdecode {

enum class InstrId : uint16_t {
#define MIPSDECODE_INSTR(id, mnemonic, format, flags, isa) id,
#include "mipsdecode/instr_list.inc"
#undef MIPSDECODE_INSTR
    count
};

// Operand layout of an instruction, which selects the fields its text shows.
enum class Format : uint8_t {
    None, Code20, Break, Sync,
    RdRsRt, RdRtRs, RdRtSa, RdRt, RdRs, RsRt, ZeroRsRt, RsRtCode, Rd, Rs, Jalr,
    RtRsImmS, RtRsImmU, RtImmU, RsImmS,
    RtOffBase, FtOffBase, Cop2OffBase, OpOffBase,
    RsRtBranch, RsBranch, Branch, Jump,
    RtCop0, RtFs, RtFcr, RtCop2,
    FdFsFt, FdFs, FsFt,
    RdRsCc, FdFsCc, FdFsRt, FdIndexBase, FsIndexBase, HintIndexBase, FdFrFsFt,
};

// The instruction set that first defines an id. Mips3 is what the VR4300 runs.
enum class Isa : uint8_t { None, Mips3, Mips4, Mips32 };

std::string_view mnemonic(InstrId id);
Format format(InstrId id);
Isa isa(InstrId id);

// Register names in the o32 convention ("$zero", "$at", ..., "$fp", "$ra").
std::string_view gpr_name(int reg);

class Instruction {
public:
    Instruction(uint32_t word, uint32_t vram);

    uint32_t word() const { return word_; }
    uint32_t vram() const { return vram_; }
    InstrId id() const { return id_; }
    bool is_valid() const { return id_ != InstrId::invalid; }
    Format format() const { return mipsdecode::format(id_); }
    Isa isa() const { return mipsdecode::isa(id_); }
    std::string_view mnemonic() const { return mipsdecode::mnemonic(id_); }

    // Raw fields. The floating-point register fields share bits with the integer ones:
    // fs is the rd field, ft the rt field, fd the sa field, fr the rs field.
    int rs() const { return (word_ >> 21) & 31; }
    int rt() const { return (word_ >> 16) & 31; }
    int rd() const { return (word_ >> 11) & 31; }
    int sa() const { return (word_ >> 6) & 31; }
    int fs() const { return rd(); }
    int ft() const { return rt(); }
    int fd() const { return sa(); }
    int fr() const { return rs(); }
    int cop0_reg() const { return rd(); }
    int fp_control_reg() const { return rd(); }
    uint16_t immediate() const { return static_cast<uint16_t>(word_); }
    int32_t immediate_signed() const { return static_cast<int16_t>(word_); }
    uint32_t jump_index() const { return word_ & 0x03FFFFFF; }

    // Conditional branches of every kind (linking, likely, coprocessor 1) and b; not j or jal.
    bool is_branch() const;
    bool is_likely() const;
    // j, jal, jr, jalr.
    bool is_jump() const;
    // jal, jalr and the linking branches.
    bool is_link() const;
    bool has_delay_slot() const { return is_branch() || is_jump(); }
    bool is_load() const;
    bool is_store() const;
    // Whether the instruction writes the GPR named by its rd or rt field (never for $zero reads).
    bool modifies_rd() const;
    bool modifies_rt() const;

    // For branches: vram + 4 + immediate * 4. For j and jal: the index in the 256 MB region of the
    // delay slot. Any other instruction: 0.
    uint32_t branch_target() const;
    bool has_target() const { return is_branch() || id_ == InstrId::cpu_j || id_ == InstrId::cpu_jal; }

    // "mnemonic operands", e.g. "addiu      $sp, $sp, -0x18". For an instruction with a target the
    // target operand reads `target_text` when given, else "0x%08X".
    std::string disassemble(std::string_view target_text = {}) const;

private:
    uint32_t word_;
    uint32_t vram_;
    InstrId id_;
};

// The id of a host-order word, without building an Instruction.
InstrId decode(uint32_t word);

} // namespace mipsdecode
