// The live generator's float operations on x86-64 SSE (AlwaysTrue and AlwaysFalse, the folds of
// c.f and c.un, stay with the integer operations). Float values are read and written where
// they lie in the register file; single-precision results write only the low word of their 8-byte
// field, as the C form does. Compares leave 1 or 0 in the compare-flag register (ordered: false
// when either side is NaN). Arithmetic and conversions from integers follow the thread's current
// rounding mode (MXCSR), which ctc1 sets through set_cop1_cs; the trunc conversions do not.

#include "live_float.hpp"

#include "live_kit.hpp"
#include "recomp.h"

#include <immintrin.h>

#include <cmath>
#include <cstdint>
#include <optional>

namespace MipsXlat::live {

namespace {

using B = BinaryOpType;
using U = UnaryOpType;

// Support functions of the round, ceil and floor conversions (cvt.w and cvt.l use the guest
// ABI's do_cvt_*). round: nearest with ties away from zero, as the C library's lround gives it;
// ceil and floor: rounded in the argument's precision, then the processor's truncating conversion,
// which gives 0x80000000 (0x8000000000000000) for NaN and for values out of range.
int64_t do_round_w_s(float x) { return std::lroundf(x); }
int64_t do_round_w_d(double x) { return std::lround(x); }
int64_t do_round_l_s(float x) { return std::llroundf(x); }
int64_t do_round_l_d(double x) { return std::llround(x); }
int32_t do_ceil_w_s(float x) { return _mm_cvttss_si32(_mm_set_ss(std::ceil(x))); }
int32_t do_ceil_w_d(double x) { return _mm_cvttsd_si32(_mm_set_sd(std::ceil(x))); }
int64_t do_ceil_l_s(float x) { return _mm_cvttss_si64(_mm_set_ss(std::ceil(x))); }
int64_t do_ceil_l_d(double x) { return _mm_cvttsd_si64(_mm_set_sd(std::ceil(x))); }
int32_t do_floor_w_s(float x) { return _mm_cvttss_si32(_mm_set_ss(std::floor(x))); }
int32_t do_floor_w_d(double x) { return _mm_cvttsd_si32(_mm_set_sd(std::floor(x))); }
int64_t do_floor_l_s(float x) { return _mm_cvttss_si64(_mm_set_ss(std::floor(x))); }
int64_t do_floor_l_d(double x) { return _mm_cvttsd_si64(_mm_set_sd(std::floor(x))); }
float call_sqrtf(float x) { return std::sqrt(x); }
double call_sqrt(double x) { return std::sqrt(x); }

bool is_single(Operand o) { return o == Operand::Fd || o == Operand::Fs || o == Operand::Ft; }
bool is_double(Operand o) { return o == Operand::FdDouble || o == Operand::FsDouble || o == Operand::FtDouble; }
bool is_u64(Operand o) { return o == Operand::FdU64 || o == Operand::FsU64 || o == Operand::FtU64; }
bool is_float_value(Operand o) { return is_single(o) || is_double(o); }

// The memory operand of a float register operand: its 8-byte field, or the 32-bit word that holds
// its value. An odd low word is reached through f_odd, loaded into `scratch` here, so the operand
// is valid only until `scratch` is next written (a call clobbers it).
std::optional<x86::Mem> float_operand(x86::Assembler& a, Operand o, const InstructionContext& c,
                                      const x86::Gp& scratch) {
    const int n = fpr_index(o, c);
    if (n < 0 || n > 31) {
        return std::nullopt;
    }
    const int32_t field = kFprOffset + 8 * n;
    if (is_single(o)) {
        return x86::dword_ptr(kCtx, field);
    }
    if (is_double(o) || is_u64(o)) {
        return x86::qword_ptr(kCtx, field);
    }
    if (is_low_word(o)) {
        if (n % 2 == 0) {
            return x86::dword_ptr(kCtx, field);
        }
        a.mov(scratch, x86::qword_ptr(kCtx, kFOddOffset));
        return x86::dword_ptr(scratch, (n - 1) * 8);
    }
    return std::nullopt;
}

// Writes the 64-bit value in rax to an integer destination: a general register or the compare flag.
bool store_integer(x86::Assembler& a, Operand o, const InstructionContext& c) {
    if (is_gpr(o)) {
        a.mov(x86::qword_ptr(kCtx, kGprOffset + 8 * gpr_index(o, c)), x86::rax);
        return true;
    }
    if (o == Operand::Cop1cs) {
        a.mov(kCop1cs, x86::rax);
        return true;
    }
    return false;
}

void call_absolute(x86::Assembler& a, const void* fn) {
    a.mov(x86::rax, reinterpret_cast<uint64_t>(fn));
    a.call(x86::rax);
}

bool is_float_binary_type(B t) {
    switch (t) {
    case B::AddS: case B::AddD: case B::SubS: case B::SubD: case B::MulS: case B::MulD: case B::DivS: case B::DivD:
    case B::EqualS: case B::LessS: case B::LessEqS: case B::EqualD: case B::LessD: case B::LessEqD:
        return true;
    default:
        return false;
    }
}

bool input0_conversion_allowed(U t) {
    return t == U::None || t == U::ToU32 || t == U::ToS64 || t == U::ToU64;
}

bool input1_conversion_allowed(U t) {
    return t == U::None || t == U::ToS64 || t == U::ToU64 || t == U::Mask5 || t == U::Mask6;
}

// Float arithmetic in xmm0: a (op) b, written back at the width of the type.
void emit_arithmetic(x86::Assembler& a, B type, const x86::Mem& lhs, const x86::Mem& rhs, const x86::Mem& out) {
    const bool dbl = type == B::AddD || type == B::SubD || type == B::MulD || type == B::DivD;
    if (dbl) {
        a.movsd(x86::xmm0, lhs);
    } else {
        a.movss(x86::xmm0, lhs);
    }
    switch (type) {
    case B::AddS: a.addss(x86::xmm0, rhs); break;
    case B::SubS: a.subss(x86::xmm0, rhs); break;
    case B::MulS: a.mulss(x86::xmm0, rhs); break;
    case B::DivS: a.divss(x86::xmm0, rhs); break;
    case B::AddD: a.addsd(x86::xmm0, rhs); break;
    case B::SubD: a.subsd(x86::xmm0, rhs); break;
    case B::MulD: a.mulsd(x86::xmm0, rhs); break;
    default: a.divsd(x86::xmm0, rhs); break;
    }
    if (dbl) {
        a.movsd(out, x86::xmm0);
    } else {
        a.movss(out, x86::xmm0);
    }
}

// Ordered compares into rax (1 or 0). Less and less-or-equal compare b against a so that the
// "above" conditions, which are false for unordered operands, answer them.
void emit_compare(x86::Assembler& a, B type, const x86::Mem& lhs, const x86::Mem& rhs) {
    const bool dbl = type == B::EqualD || type == B::LessD || type == B::LessEqD;
    const bool equal = type == B::EqualS || type == B::EqualD;
    const x86::Mem& first = equal ? lhs : rhs;
    const x86::Mem& second = equal ? rhs : lhs;
    if (dbl) {
        a.movsd(x86::xmm0, first);
        a.ucomisd(x86::xmm0, second);
    } else {
        a.movss(x86::xmm0, first);
        a.ucomiss(x86::xmm0, second);
    }
    if (equal) {
        a.sete(x86::al);
        a.setnp(x86::cl);
        a.and_(x86::al, x86::cl);
    } else if (type == B::LessS || type == B::LessD) {
        a.seta(x86::al);
    } else {
        a.setae(x86::al);
    }
    a.movzx(x86::eax, x86::al);
}

} // namespace

FloatOutcome emit_float_binary(x86::Assembler& a, const BinaryOp& op, const InstructionContext& c) {
    if (!is_float_binary_type(op.type)) {
        return FloatOutcome::NotFloat;
    }
    const Operand in0 = op.operands.operands[0];
    const Operand in1 = op.operands.operands[1];
    // Float arithmetic and compares read whole singles or doubles, never a raw low or high word,
    // and take no relocation.
    if (is_low_word(in0) || is_low_word(in1) || is_low_word(op.output) || is_high_word(in0) || is_high_word(in1) ||
        is_high_word(op.output) || c.reloc_type != RelocType::R_MIPS_NONE ||
        !input0_conversion_allowed(op.operands.operations[0]) ||
        !input1_conversion_allowed(op.operands.operations[1])) {
        return FloatOutcome::Failed;
    }
    const bool dbl_type = op.type == B::AddD || op.type == B::SubD || op.type == B::MulD || op.type == B::DivD ||
                          op.type == B::EqualD || op.type == B::LessD || op.type == B::LessEqD;
    auto fits = [&](Operand o) { return dbl_type ? is_double(o) : is_single(o); };
    if (!fits(in0) || !fits(in1)) {
        return FloatOutcome::Failed;
    }
    const auto lhs = float_operand(a, in0, c, x86::r8);
    const auto rhs = float_operand(a, in1, c, x86::r9);
    if (!lhs || !rhs) {
        return FloatOutcome::Failed;
    }
    switch (op.type) {
    case B::EqualS: case B::LessS: case B::LessEqS: case B::EqualD: case B::LessD: case B::LessEqD:
        emit_compare(a, op.type, *lhs, *rhs);
        return store_integer(a, op.output, c) ? FloatOutcome::Emitted : FloatOutcome::Failed;
    default:
        break;
    }
    if (!fits(op.output)) {
        return FloatOutcome::Failed;
    }
    const auto out = float_operand(a, op.output, c, x86::r10);
    if (!out) {
        return FloatOutcome::Failed;
    }
    emit_arithmetic(a, op.type, *lhs, *rhs, *out);
    return FloatOutcome::Emitted;
}

namespace {

// The conversions that call a support function: the function and whether it returns 64 bits.
struct ConversionCall {
    const void* function;
    bool wide;
};

std::optional<ConversionCall> conversion_call(U t) {
    auto fn = [](auto* f) { return reinterpret_cast<const void*>(f); };
    switch (t) {
    case U::CvtWS: return ConversionCall{fn(&do_cvt_w_s), false};
    case U::CvtWD: return ConversionCall{fn(&do_cvt_w_d), false};
    case U::RoundWS: return ConversionCall{fn(&do_round_w_s), false};
    case U::RoundWD: return ConversionCall{fn(&do_round_w_d), false};
    case U::CeilWS: return ConversionCall{fn(&do_ceil_w_s), false};
    case U::CeilWD: return ConversionCall{fn(&do_ceil_w_d), false};
    case U::FloorWS: return ConversionCall{fn(&do_floor_w_s), false};
    case U::FloorWD: return ConversionCall{fn(&do_floor_w_d), false};
    case U::CvtLS: return ConversionCall{fn(&do_cvt_l_s), true};
    case U::CvtLD: return ConversionCall{fn(&do_cvt_l_d), true};
    case U::RoundLS: return ConversionCall{fn(&do_round_l_s), true};
    case U::RoundLD: return ConversionCall{fn(&do_round_l_d), true};
    case U::CeilLS: return ConversionCall{fn(&do_ceil_l_s), true};
    case U::CeilLD: return ConversionCall{fn(&do_ceil_l_d), true};
    case U::FloorLS: return ConversionCall{fn(&do_floor_l_s), true};
    case U::FloorLD: return ConversionCall{fn(&do_floor_l_d), true};
    default: return std::nullopt;
    }
}

// The source precision of a float-to-something operation: true for double.
bool reads_double(U t) {
    switch (t) {
    case U::NegateD: case U::AbsD: case U::SqrtD: case U::CvtWD: case U::CvtSD: case U::CvtLD: case U::TruncWD:
    case U::TruncLD: case U::RoundWD: case U::RoundLD: case U::CeilWD: case U::CeilLD: case U::FloorWD:
    case U::FloorLD:
        return true;
    default:
        return false;
    }
}

bool is_float_unary_type(U t) { return t >= U::NegateS && t <= U::FloorLD; }

void load_float(x86::Assembler& a, bool dbl, const x86::Mem& from) {
    if (dbl) {
        a.movsd(x86::xmm0, from);
    } else {
        a.movss(x86::xmm0, from);
    }
}

void store_float(x86::Assembler& a, bool dbl, const x86::Mem& to) {
    if (dbl) {
        a.movsd(to, x86::xmm0);
    } else {
        a.movss(to, x86::xmm0);
    }
}

} // namespace

FloatOutcome emit_float_unary(x86::Assembler& a, const UnaryOp& op, const InstructionContext& c) {
    const bool float_move = op.operation == U::None && (is_float_value(op.input) || is_float_value(op.output));
    if (!float_move && !is_float_unary_type(op.operation)) {
        return FloatOutcome::NotFloat;
    }
    if ((is_low_word(op.input) && is_low_word(op.output)) || is_high_word(op.input) || is_high_word(op.output) ||
        c.reloc_type != RelocType::R_MIPS_NONE) {
        return FloatOutcome::Failed;
    }
    // Every float operation reads a float register and writes one.
    const bool float_in = is_float_value(op.input) || is_u64(op.input) || is_low_word(op.input);
    const bool float_out = is_float_value(op.output) || is_u64(op.output) || is_low_word(op.output);
    if (!float_in || !float_out) {
        return FloatOutcome::Failed;
    }
    const x86::Gp scratch = x86::rdx;

    if (float_move) {
        // The whole 8-byte field moves, so mov.s also carries the high word (in FR=0 mode the odd
        // register above); a low-word destination takes the low word only.
        const auto from = float_operand(a, op.input, c, scratch);
        if (!from) {
            return FloatOutcome::Failed;
        }
        if (is_low_word(op.output) || is_low_word(op.input)) {
            a.mov(x86::eax, from->cloneResized(4));
            const auto to = float_operand(a, op.output, c, scratch);
            a.mov(to->cloneResized(4), x86::eax);
        } else {
            a.mov(x86::rax, from->cloneResized(8));
            const auto to = float_operand(a, op.output, c, scratch);
            a.mov(to->cloneResized(8), x86::rax);
        }
        return FloatOutcome::Emitted;
    }

    const U t = op.operation;
    const bool dbl_in = reads_double(t);
    if (auto call = conversion_call(t)) {
        const auto from = float_operand(a, op.input, c, scratch);
        if (!from) {
            return FloatOutcome::Failed;
        }
        load_float(a, dbl_in, *from);
        call_absolute(a, call->function);
        // f_odd is loaded after the call: the call clobbers the scratch register.
        const auto to = float_operand(a, op.output, c, scratch);
        if (!to) {
            return FloatOutcome::Failed;
        }
        if (call->wide) {
            a.mov(to->cloneResized(8), x86::rax);
        } else {
            a.mov(to->cloneResized(4), x86::eax);
        }
        return FloatOutcome::Emitted;
    }

    const auto from = float_operand(a, op.input, c, scratch);
    if (!from) {
        return FloatOutcome::Failed;
    }
    switch (t) {
    case U::NegateS: case U::AbsS: {
        a.mov(x86::eax, from->cloneResized(4));
        if (t == U::NegateS) {
            a.xor_(x86::eax, 0x80000000u);
        } else {
            a.and_(x86::eax, 0x7FFFFFFF);
        }
        a.mov(float_operand(a, op.output, c, scratch)->cloneResized(4), x86::eax);
        return FloatOutcome::Emitted;
    }
    case U::NegateD: case U::AbsD: {
        a.mov(x86::rax, from->cloneResized(8));
        if (t == U::NegateD) {
            a.btc(x86::rax, 63);
        } else {
            a.btr(x86::rax, 63);
        }
        a.mov(float_operand(a, op.output, c, scratch)->cloneResized(8), x86::rax);
        return FloatOutcome::Emitted;
    }
    case U::SqrtS: case U::SqrtD:
        load_float(a, t == U::SqrtD, *from);
        call_absolute(a, t == U::SqrtD ? reinterpret_cast<const void*>(&call_sqrt)
                                       : reinterpret_cast<const void*>(&call_sqrtf));
        store_float(a, t == U::SqrtD, *float_operand(a, op.output, c, scratch));
        return FloatOutcome::Emitted;
    case U::CvtSW: case U::CvtDW: case U::CvtSL: case U::CvtDL: {
        const bool wide_in = t == U::CvtSL || t == U::CvtDL;
        const bool dbl_out = t == U::CvtDW || t == U::CvtDL;
        a.xorps(x86::xmm0, x86::xmm0); // no dependency on the register's old contents
        if (dbl_out) {
            a.cvtsi2sd(x86::xmm0, from->cloneResized(wide_in ? 8 : 4));
        } else {
            a.cvtsi2ss(x86::xmm0, from->cloneResized(wide_in ? 8 : 4));
        }
        store_float(a, dbl_out, *float_operand(a, op.output, c, scratch));
        return FloatOutcome::Emitted;
    }
    case U::CvtDS:
        a.cvtss2sd(x86::xmm0, from->cloneResized(4));
        store_float(a, true, *float_operand(a, op.output, c, scratch));
        return FloatOutcome::Emitted;
    case U::CvtSD:
        a.cvtsd2ss(x86::xmm0, from->cloneResized(8));
        store_float(a, false, *float_operand(a, op.output, c, scratch));
        return FloatOutcome::Emitted;
    case U::TruncWS: case U::TruncWD: case U::TruncLS: case U::TruncLD: {
        const bool wide_out = t == U::TruncLS || t == U::TruncLD;
        const x86::Gp result = wide_out ? x86::Gp(x86::rax) : x86::Gp(x86::eax);
        if (dbl_in) {
            a.cvttsd2si(result, from->cloneResized(8));
        } else {
            a.cvttss2si(result, from->cloneResized(4));
        }
        a.mov(float_operand(a, op.output, c, scratch)->cloneResized(wide_out ? 8 : 4), result);
        return FloatOutcome::Emitted;
    }
    default:
        return FloatOutcome::Failed;
    }
}

void emit_fcsr_read(x86::Assembler& a, int reg) {
    if (reg == 0) {
        return;
    }
    call_absolute(a, reinterpret_cast<const void*>(&get_cop1_cs));
    a.movsxd(x86::rax, x86::eax);
    a.mov(x86::qword_ptr(kCtx, kGprOffset + 8 * reg), x86::rax);
}

void emit_fcsr_write(x86::Assembler& a, int reg) {
    if (reg == 0) {
        a.xor_(x86::edi, x86::edi);
    } else {
        a.mov(x86::edi, x86::dword_ptr(kCtx, kGprOffset + 8 * reg));
    }
    call_absolute(a, reinterpret_cast<const void*>(&set_cop1_cs));
}

} // namespace MipsXlat::live
