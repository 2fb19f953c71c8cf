#pragma once

// The live generator's floating-point half: float arithmetic, compares into the compare flag,
// conversions, moves of float values and the float control register, each with the checks that
// refuse what it cannot translate. The integer half hands every operation here first and emits it
// itself only when this half declines it as not a float operation.

#include "MipsXlat/operations.hpp"

#include <asmjit/x86.h>

namespace MipsXlat::live {

enum class FloatOutcome {
    NotFloat, // not a float operation: the integer half emits it
    Emitted,
    Failed, // untranslatable: the generator's failure flag is to be set
};

// Both are called after the register-0 output check.
FloatOutcome emit_float_binary(asmjit::x86::Assembler& a, const BinaryOp& op, const InstructionContext& c);
FloatOutcome emit_float_unary(asmjit::x86::Assembler& a, const UnaryOp& op, const InstructionContext& c);

// cfc1 and ctc1 of the control/status register: only its rounding field exists.
void emit_fcsr_read(asmjit::x86::Assembler& a, int reg);
void emit_fcsr_write(asmjit::x86::Assembler& a, int reg);

} // namespace MipsXlat::live
