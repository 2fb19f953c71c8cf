#pragma once

// The live generator's view of the assembler kit (asmjit): the register roles, the working state
// shared by the generator's source files, and guest operand access. Every source file of the live
// generator reaches the kit through what is declared here.
//
// How each assembler-kit operation the generator relies on is expressed with asmjit here; the
// source files of the live generator use only these forms:
//   compiler create/free        one asmjit::CodeHolder + x86::Assembler per generator or trampoline
//   enter / return              push rbx, r12..r15; arguments from rdi, rsi / pop and ret (epilogue)
//   op0 (multiply, divide)      imul/mul rdx:rax by a register; idiv/div with cqo or a zeroed rdx
//   op1 (moves)                 mov, movsx, movsxd, movzx between registers, immediates and memory
//   op2 (arithmetic, shifts)    add, sub, and, or, xor, not, shl, shr, sar, rol in 32- or 64-bit form
//   op_flags, select            cmp + setcc + movzx; cmovcc
//   label, jump, cmp, ijump     asmjit labels bound before or after use; jmp, jcc; jmp through memory
//   call, icall                 mov rax, address + call rax; call to a label
//   rewritable call target      rewritable_mov_rax: movabs rax, imm64 whose immediate is rewritten
//   generate_code, free_code    flatten, resolve links, relocate into mapped memory; munmap
//
// Register roles inside every generated function (callee-saved, so they survive calls):
//   rbx  guest memory base plus 0x80000000      r12  ctx
//   r13  float compare flag                      r14  hi       r15  lo
// rax, rcx, rdx, rsi, rdi and r8..r11 are scratch.

#include "MipsXlat/live_generator.hpp"

#include <asmjit/x86.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace MipsXlat {

namespace x86 = asmjit::x86;

namespace live {

// Field offsets of recomp_context (checked against recomp.h by the tests).
constexpr int32_t kGprOffset = 0;
constexpr int32_t kFprOffset = 32 * 8;
constexpr int32_t kFOddOffset = 64 * 8 + 16;
constexpr int32_t kFloatModeOffset = 64 * 8 + 16 + 8 + 4; // mips3_float_mode, one byte

inline const x86::Gp kBase = x86::rbx;
inline const x86::Gp kCtx = x86::r12;
inline const x86::Gp kCop1cs = x86::r13;
inline const x86::Gp kHi = x86::r14;
inline const x86::Gp kLo = x86::r15;

inline bool is_gpr(Operand o) { return o == Operand::Rd || o == Operand::Rs || o == Operand::Rt; }

inline int gpr_index(Operand o, const InstructionContext& c) {
    return o == Operand::Rd ? c.rd : o == Operand::Rs ? c.rs : c.rt;
}

inline bool outputs_to_zero(Operand o, const InstructionContext& c) { return is_gpr(o) && gpr_index(o, c) == 0; }

inline bool is_low_word(Operand o) { return o == Operand::FdU32L || o == Operand::FsU32L || o == Operand::FtU32L; }

inline bool is_high_word(Operand o) { return o == Operand::FdU32H || o == Operand::FsU32H || o == Operand::FtU32H; }

inline bool is_immediate(Operand o) {
    return o == Operand::ImmU16 || o == Operand::ImmS16 || o == Operand::Sa || o == Operand::Sa32 ||
           o == Operand::Zero;
}

inline int fpr_index(Operand o, const InstructionContext& c) {
    switch (o) {
    case Operand::Fd: case Operand::FdDouble: case Operand::FdU32L: case Operand::FdU32H: case Operand::FdU64:
        return c.fd;
    case Operand::Fs: case Operand::FsDouble: case Operand::FsU32L: case Operand::FsU32H: case Operand::FsU64:
        return c.fs;
    default:
        return c.ft;
    }
}

inline x86::Mem gpr_mem(int n) { return x86::qword_ptr(kCtx, kGprOffset + 8 * n); }
inline x86::Mem fpr_mem(int n) { return x86::qword_ptr(kCtx, kFprOffset + 8 * n); }

} // namespace live

struct LiveGeneratorContext {
    std::unique_ptr<asmjit::CodeHolder> code;
    std::unique_ptr<x86::Assembler> a;

    std::string current_function_name;
    struct NamedLabel {
        asmjit::Label label;
        bool bound = false;
    };
    std::unordered_map<std::string, NamedLabel> labels_by_name;
    std::vector<asmjit::Label> function_entry_labels;
    std::vector<bool> function_entry_bound;
    std::vector<uint64_t> direct_calls;
    std::vector<std::vector<std::string>> switch_label_names;
    std::vector<std::unique_ptr<uint64_t[]>> switch_table_storage;
    std::vector<std::pair<std::vector<asmjit::Label>, std::unique_ptr<uint64_t[]>>> pending_switch_tables;
    std::vector<std::pair<ReferenceCallTarget, size_t>> reference_calls; // code offset of the target slot
    std::unordered_multimap<uint64_t, size_t> import_calls;
    struct RangeCheck {
        uint32_t instr_vram;
        uint32_t jtbl_vram;
        asmjit::Label label;
        const char* function_name;
    };
    std::vector<RangeCheck> switch_range_checks;
    std::vector<std::unique_ptr<char[]>> switch_error_names;
    const char* current_switch_name = nullptr; // name copy of the current function, once it has a table
    std::optional<asmjit::Label> open_branch;

    x86::Assembler& as() { return *a; }

    asmjit::Label entry_label(uint64_t index) {
        if (!function_entry_labels[index].isValid()) {
            function_entry_labels[index] = a->newLabel();
        }
        return function_entry_labels[index];
    }

    NamedLabel& named(const std::string& name) {
        auto [it, inserted] = labels_by_name.try_emplace(name);
        if (inserted) {
            it->second.label = a->newLabel();
        }
        return it->second;
    }

    // rdi = rdram, rsi = ctx: the two arguments of a guest call.
    void load_rdram_args() {
        a->lea(x86::rdi, x86::ptr(live::kBase, -0x80000000LL));
        a->mov(x86::rsi, live::kCtx);
    }

    // A call of an absolute address; a runtime function that was not supplied ends the process.
    void call_abs(const void* fn);

    void epilogue() {
        a->pop(x86::r15);
        a->pop(x86::r14);
        a->pop(x86::r13);
        a->pop(x86::r12);
        a->pop(x86::rbx);
        a->ret();
    }

    // A 64-bit load of an absolute address whose 8-byte immediate can be rewritten later; returns
    // the code offset of the immediate.
    size_t rewritable_mov_rax(uint64_t value) {
        a->db(0x48);
        a->db(0xB8);
        const size_t at = a->offset();
        a->dq(value);
        return at;
    }
};

namespace live {

// The run-time address of a relocated immediate's target: the signed 32-bit section address entry
// (game table when tagged as a reference, local table otherwise) plus the target offset, as 64
// bits in `reg`. False when the needed table was not supplied.
bool load_relocated_address(LiveGeneratorContext& s, const LiveGeneratorInputs& in, const InstructionContext& c,
                            const x86::Gp& reg);

// The raw 64-bit value of an integer-side operand in `reg`: a general register (0 for r0), a raw
// float register, a low word (zero-extended; `scratch` holds f_odd for an odd register), an
// immediate (the relocated low half, sign-extended, for an `R_MIPS_LO16` immediate), hi, lo or
// the compare flag. False for the operands this path does not read (float values, high words,
// other relocations).
bool load_operand(LiveGeneratorContext& s, const LiveGeneratorInputs& in, Operand o, const InstructionContext& c,
                  const x86::Gp& reg, const x86::Gp& scratch);

// Stores `reg` into an output operand: 64 bits, or the low 32 bits for a low word. False for an
// operand that cannot be written.
bool store_operand(LiveGeneratorContext& s, Operand o, const InstructionContext& c, const x86::Gp& reg,
                   const x86::Gp& scratch);

// Unaligned loads: rax holds the guest address, rdx the output's old value; leaves the merged
// value in rax. Scratch: rcx, rsi, r8.
void emit_unaligned_load(x86::Assembler& a, BinaryOpType type);

// Unaligned stores: rax holds the guest address, rdx the value. Scratch: rcx, rsi, rdi, r8, r9.
void emit_unaligned_store(x86::Assembler& a, StoreOpType type);

} // namespace live

} // namespace MipsXlat
