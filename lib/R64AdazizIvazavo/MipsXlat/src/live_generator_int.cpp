// The live generator's integer operation bodies: two-operand and one-operand operations, stores,
// multiply and divide. Each checks what it is given first and refuses (sets `failed`, emits
// nothing) what it cannot translate, so a refused construct never leaves half a sequence behind.
// The float types are translated by the floating-point operations.

#include "MipsXlat/live_generator.hpp"

#include "live_float.hpp"
#include "live_kit.hpp"

namespace MipsXlat {

using namespace live;

namespace {

using B = BinaryOpType;
using U = UnaryOpType;

bool is_load(B t) {
    switch (t) {
    case B::Ld: case B::Lw: case B::Lwu: case B::Lh: case B::Lhu: case B::Lb: case B::Lbu:
    case B::Ldl: case B::Ldr: case B::Lwl: case B::Lwr:
        return true;
    default:
        return false;
    }
}

bool is_integer_binary(B t) {
    switch (t) {
    case B::AddS: case B::AddD: case B::SubS: case B::SubD: case B::MulS: case B::MulD: case B::DivS: case B::DivD:
    case B::EqualS: case B::LessS: case B::LessEqS: case B::EqualD: case B::LessD: case B::LessEqD:
        return false;
    default:
        return true;
    }
}

bool input0_conversion_ok(U t) { return t == U::None || t == U::ToU32 || t == U::ToS64 || t == U::ToU64; }

bool input1_conversion_ok(U t) {
    return t == U::None || t == U::ToS64 || t == U::ToU64 || t == U::Mask5 || t == U::Mask6;
}

// What the Part refuses for a two-operand operation, before any code is emitted.
bool binary_op_supported(const BinaryOp& op, const InstructionContext& c) {
    const Operand in0 = op.operands.operands[0];
    const Operand in1 = op.operands.operands[1];
    if (is_low_word(in0) || is_low_word(in1) || (is_low_word(op.output) && op.type != B::Lw)) {
        return false;
    }
    if (is_high_word(in0) || is_high_word(in1) || is_high_word(op.output)) {
        return false;
    }
    if (c.reloc_type != RelocType::R_MIPS_NONE) {
        const bool immediate = in1 == Operand::ImmS16 || in1 == Operand::ImmU16;
        const bool relocatable_type = op.type == B::Add32 || op.type == B::Add64 || is_load(op.type);
        if (c.reloc_type != RelocType::R_MIPS_LO16 || !immediate || !relocatable_type) {
            return false;
        }
    }
    return input0_conversion_ok(op.operands.operations[0]) && input1_conversion_ok(op.operands.operations[1]) &&
           op.type != B::AlwaysTrue;
}

void set_on(x86::Assembler& a, x86::CondCode cc) {
    a.cmp(x86::rax, x86::rcx);
    a.set(cc, x86::al);
    a.movzx(x86::eax, x86::al);
}

} // namespace

void LiveGenerator::process_binary_op(const BinaryOp& op, const InstructionContext& c) const {
    if (outputs_to_zero(op.output, c)) {
        return;
    }
    if (const auto f = emit_float_binary(state->as(), op, c); f != FloatOutcome::NotFloat) {
        failed = failed || f == FloatOutcome::Failed;
        return;
    }
    if (!binary_op_supported(op, c) || !is_integer_binary(op.type)) {
        failed = true;
        return;
    }
    auto& s = *state;
    auto& a = s.as();
    if (op.type == B::AlwaysFalse) {
        a.xor_(x86::eax, x86::eax);
    } else {
        if (!load_operand(s, inputs, op.operands.operands[0], c, x86::rax, x86::r8) ||
            !load_operand(s, inputs, op.operands.operands[1], c, x86::rcx, x86::r9)) {
            failed = true;
            return;
        }
        // Only input 0's conversion changes code: ToS64 makes the comparisons signed.
        const bool sgn = op.operands.operations[0] == U::ToS64;
        switch (op.type) {
        case B::Add32: a.add(x86::eax, x86::ecx); a.movsxd(x86::rax, x86::eax); break;
        case B::Sub32: a.sub(x86::eax, x86::ecx); a.movsxd(x86::rax, x86::eax); break;
        case B::Add64: a.add(x86::rax, x86::rcx); break;
        case B::Sub64: a.sub(x86::rax, x86::rcx); break;
        case B::And64: a.and_(x86::rax, x86::rcx); break;
        case B::Or64: a.or_(x86::rax, x86::rcx); break;
        case B::Xor64: a.xor_(x86::rax, x86::rcx); break;
        case B::Nor64: a.or_(x86::rax, x86::rcx); a.not_(x86::rax); break;
        // x86 masks a 32-bit shift count to 5 bits and a 64-bit one to 6, as the guest does.
        case B::Sll32: a.shl(x86::eax, x86::cl); a.movsxd(x86::rax, x86::eax); break;
        case B::Srl32: a.shr(x86::eax, x86::cl); a.movsxd(x86::rax, x86::eax); break;
        case B::Sra32:
            // The whole register shifts, so bits above 31 reach the result only through the count.
            a.and_(x86::ecx, 31);
            a.sar(x86::rax, x86::cl);
            a.movsxd(x86::rax, x86::eax);
            break;
        case B::Sll64: a.shl(x86::rax, x86::cl); break;
        case B::Srl64: a.shr(x86::rax, x86::cl); break;
        case B::Sra64: a.sar(x86::rax, x86::cl); break;
        case B::Equal: set_on(a, x86::CondCode::kE); break;
        case B::NotEqual: set_on(a, x86::CondCode::kNE); break;
        case B::Less: set_on(a, sgn ? x86::CondCode::kL : x86::CondCode::kB); break;
        case B::LessEq: set_on(a, sgn ? x86::CondCode::kLE : x86::CondCode::kBE); break;
        case B::Greater: set_on(a, sgn ? x86::CondCode::kG : x86::CondCode::kA); break;
        case B::GreaterEq: set_on(a, sgn ? x86::CondCode::kGE : x86::CondCode::kAE); break;
        case B::Lw: a.add(x86::rax, x86::rcx); a.movsxd(x86::rax, x86::dword_ptr(kBase, x86::rax)); break;
        case B::Lwu: a.add(x86::rax, x86::rcx); a.mov(x86::eax, x86::dword_ptr(kBase, x86::rax)); break;
        case B::Ld:
            a.add(x86::rax, x86::rcx);
            a.mov(x86::rax, x86::qword_ptr(kBase, x86::rax));
            a.rol(x86::rax, 32); // the high word sits at the lower address
            break;
        case B::Lh: case B::Lhu:
            a.add(x86::rax, x86::rcx);
            a.xor_(x86::rax, 2);
            if (op.type == B::Lh) a.movsx(x86::rax, x86::word_ptr(kBase, x86::rax));
            else a.movzx(x86::eax, x86::word_ptr(kBase, x86::rax));
            break;
        case B::Lb: case B::Lbu:
            a.add(x86::rax, x86::rcx);
            a.xor_(x86::rax, 3);
            if (op.type == B::Lb) a.movsx(x86::rax, x86::byte_ptr(kBase, x86::rax));
            else a.movzx(x86::eax, x86::byte_ptr(kBase, x86::rax));
            break;
        case B::Lwl: case B::Lwr: case B::Ldl: case B::Ldr:
            a.add(x86::rax, x86::rcx);
            if (!load_operand(s, inputs, op.output, c, x86::rdx, x86::r8)) {
                failed = true;
                return;
            }
            emit_unaligned_load(a, op.type);
            break;
        default:
            failed = true;
            return;
        }
    }
    if (!store_operand(s, op.output, c, x86::rax, x86::r8)) {
        failed = true;
    }
}

void LiveGenerator::process_unary_op(const UnaryOp& op, const InstructionContext& c) const {
    if (outputs_to_zero(op.output, c)) {
        return;
    }
    if (const auto f = emit_float_unary(state->as(), op, c); f != FloatOutcome::NotFloat) {
        failed = failed || f == FloatOutcome::Failed;
        return;
    }
    if ((is_low_word(op.input) && is_low_word(op.output)) || is_high_word(op.input) || is_high_word(op.output)) {
        failed = true;
        return;
    }
    auto& s = *state;
    auto& a = s.as();
    if (c.reloc_type != RelocType::R_MIPS_NONE) {
        if (op.operation != U::Lui || op.input != Operand::ImmU16 || c.reloc_type != RelocType::R_MIPS_HI16 ||
            !load_relocated_address(s, inputs, c, x86::rax)) {
            failed = true;
            return;
        }
        // %hi: the address less its sign-extended low half, so that the paired %lo rebuilds it.
        a.movsx(x86::rcx, x86::ax);
        a.sub(x86::eax, x86::ecx);
        a.movsxd(x86::rax, x86::eax);
    } else {
        switch (op.operation) {
        case U::None:
            if (!load_operand(s, inputs, op.input, c, x86::rax, x86::rdx)) {
                failed = true;
                return;
            }
            break;
        case U::ToS32: case U::ToInt32:
            if (!load_operand(s, inputs, op.input, c, x86::rax, x86::rdx)) {
                failed = true;
                return;
            }
            a.movsxd(x86::rax, x86::eax);
            break;
        case U::Lui:
            if (op.input != Operand::ImmU16 && op.input != Operand::ImmS16) {
                failed = true; // lui of a register
                return;
            }
            a.mov(x86::rax, int64_t(int32_t(uint32_t{c.imm16} << 16)));
            break;
        default:
            // ToU32, ToS64, ToU64, Mask5 and Mask6 only qualify inputs of two-operand operations;
            // the float types belong to the floating-point operations.
            failed = true;
            return;
        }
    }
    if (!store_operand(s, op.output, c, x86::rax, x86::rdx)) {
        failed = true;
    }
}

void LiveGenerator::process_store_op(const StoreOp& op, const InstructionContext& c) const {
    if (c.reloc_type != RelocType::R_MIPS_NONE && c.reloc_type != RelocType::R_MIPS_LO16) {
        failed = true;
        return;
    }
    if (is_high_word(op.value)) {
        failed = true;
        return;
    }
    auto& s = *state;
    auto& a = s.as();
    if (!load_operand(s, inputs, op.value, c, x86::rdx, x86::r8) ||
        !load_operand(s, inputs, Operand::ImmS16, c, x86::rcx, x86::r8)) {
        failed = true;
        return;
    }
    // The base is read from the register file even for $zero.
    a.mov(x86::rax, gpr_mem(c.rs));
    a.add(x86::rax, x86::rcx);
    switch (op.type) {
    case StoreOpType::Sw: case StoreOpType::Swc1: a.mov(x86::dword_ptr(kBase, x86::rax), x86::edx); break;
    case StoreOpType::Sh: a.xor_(x86::rax, 2); a.mov(x86::word_ptr(kBase, x86::rax), x86::dx); break;
    case StoreOpType::Sb: a.xor_(x86::rax, 3); a.mov(x86::byte_ptr(kBase, x86::rax), x86::dl); break;
    case StoreOpType::Sd: case StoreOpType::Sdc1:
        a.rol(x86::rdx, 32);
        a.mov(x86::qword_ptr(kBase, x86::rax), x86::rdx);
        break;
    case StoreOpType::Swl: case StoreOpType::Swr: case StoreOpType::Sdl: case StoreOpType::Sdr:
        emit_unaligned_store(a, op.type);
        break;
    }
}

namespace {

void load_gpr(x86::Assembler& a, int n, const x86::Gp& reg) {
    if (n == 0) {
        a.xor_(reg.r32(), reg.r32());
    } else {
        a.mov(reg, gpr_mem(n));
    }
}

void load_gpr_s32(x86::Assembler& a, int n, const x86::Gp& reg) {
    if (n == 0) {
        a.xor_(reg.r32(), reg.r32());
    } else {
        a.movsxd(reg, x86::dword_ptr(kCtx, kGprOffset + 8 * n));
    }
}

void load_gpr_u32(x86::Assembler& a, int n, const x86::Gp& reg) {
    if (n == 0) {
        a.xor_(reg.r32(), reg.r32());
    } else {
        a.mov(reg.r32(), x86::dword_ptr(kCtx, kGprOffset + 8 * n));
    }
}

// lo = -1 for a non-negative dividend in rax, 1 for a negative one: ((NOT a) >> 63) | 1.
void signed_zero_quotient(x86::Assembler& a) {
    a.mov(kLo, x86::rax);
    a.not_(kLo);
    a.sar(kLo, 63);
    a.or_(kLo, 1);
}

} // namespace

void LiveGenerator::emit_muldiv(InstrId id, int reg1, int reg2) const {
    auto& a = state->as();
    switch (id) {
    case InstrId::cpu_mult: case InstrId::cpu_multu:
        if (id == InstrId::cpu_mult) {
            load_gpr_s32(a, reg1, x86::rax);
            load_gpr_s32(a, reg2, x86::rcx);
        } else {
            load_gpr_u32(a, reg1, x86::rax);
            load_gpr_u32(a, reg2, x86::rcx);
        }
        a.imul(x86::rax, x86::rcx); // the low 64 bits are the same for both signednesses
        a.movsxd(kLo, x86::eax);
        a.mov(kHi, x86::rax);
        a.sar(kHi, 32);
        break;
    case InstrId::cpu_dmult: case InstrId::cpu_dmultu:
        load_gpr(a, reg1, x86::rax);
        load_gpr(a, reg2, x86::rcx);
        if (id == InstrId::cpu_dmult) {
            a.imul(x86::rdx, x86::rax, x86::rcx);
        } else {
            a.mul(x86::rdx, x86::rax, x86::rcx);
        }
        a.mov(kLo, x86::rax);
        a.mov(kHi, x86::rdx);
        break;
    case InstrId::cpu_div: case InstrId::cpu_divu: case InstrId::cpu_ddiv: case InstrId::cpu_ddivu: {
        const bool wide = id == InstrId::cpu_ddiv || id == InstrId::cpu_ddivu;
        const bool sgn = id == InstrId::cpu_div || id == InstrId::cpu_ddiv;
        if (wide) {
            load_gpr(a, reg1, x86::rax);
            load_gpr(a, reg2, x86::rcx);
        } else if (sgn) {
            load_gpr_s32(a, reg1, x86::rax);
            load_gpr_s32(a, reg2, x86::rcx);
        } else {
            load_gpr_u32(a, reg1, x86::rax);
            load_gpr_u32(a, reg2, x86::rcx);
        }
        if (id == InstrId::cpu_ddiv) {
            // The one overflowing division, INT64_MIN / -1, divides by 1 instead: quotient the
            // dividend, remainder 0, no trap.
            a.mov(x86::rdx, 0x8000000000000000ull);
            a.xor_(x86::rdx, x86::rax);
            a.mov(x86::r8, x86::rcx);
            a.not_(x86::r8);
            a.or_(x86::rdx, x86::r8);
            a.mov(x86::r8d, 1);
            a.cmovz(x86::rcx, x86::r8);
        }
        const asmjit::Label zero = a.newLabel();
        const asmjit::Label done = a.newLabel();
        a.test(x86::rcx, x86::rcx);
        a.jz(zero);
        if (sgn) {
            a.cqo(x86::rdx, x86::rax);
            a.idiv(x86::rdx, x86::rax, x86::rcx); // 32-bit operands sign-extended: never overflows
        } else if (wide) {
            a.xor_(x86::edx, x86::edx);
            a.div(x86::rdx, x86::rax, x86::rcx);
        } else {
            a.xor_(x86::edx, x86::edx);
            a.div(x86::edx, x86::eax, x86::ecx);
        }
        if (wide) {
            a.mov(kLo, x86::rax);
            a.mov(kHi, x86::rdx);
        } else {
            a.movsxd(kLo, x86::eax);
            a.movsxd(kHi, x86::edx);
        }
        a.jmp(done);
        a.bind(zero);
        // Division by zero: hi keeps the dividend (sign-extended from 32 bits for the word forms).
        if (wide) {
            a.mov(kHi, x86::rax);
        } else {
            a.movsxd(kHi, x86::eax);
        }
        if (sgn) {
            signed_zero_quotient(a);
        } else {
            a.mov(kLo, -1);
        }
        a.bind(done);
        break;
    }
    default:
        break; // not a multiply or divide: nothing to emit
    }
}

} // namespace MipsXlat
