#pragma once

// The frame every live-generated function shares: which callee-saved host register holds which
// piece of guest state, and where the register file keeps its fields. Both halves of the emitter
// (integer and float) address guest state through these.

#include <asmjit/x86.h>

#include <cstdint>

namespace MipsXlat::live {

namespace x86 = asmjit::x86;

// Field offsets of recomp_context (checked against recomp.h by the tests).
constexpr int32_t kGprOffset = 0;
constexpr int32_t kFprOffset = 32 * 8;
constexpr int32_t kFOddOffset = 64 * 8 + 16;

inline const x86::Gp kBase = x86::rbx;   // guest memory base plus 0x80000000
inline const x86::Gp kCtx = x86::r12;    // the register file
inline const x86::Gp kCop1cs = x86::r13; // the float compare flag
inline const x86::Gp kHi = x86::r14;
inline const x86::Gp kLo = x86::r15;

} // namespace MipsXlat::live
