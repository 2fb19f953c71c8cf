// The unaligned load and store sequences (lwl/lwr/ldl/ldr, swl/swr/sdl/sdr) of the live generator:
// a read of the aligned word or doubleword, a shift by the misalignment and a merge under a mask.
// The stored words equal those of the C form's do_swl/do_swr/do_sdl/do_sdr.

#include "live_kit.hpp"

namespace MipsXlat::live {

namespace {

bool is_word(BinaryOpType t) { return t == BinaryOpType::Lwl || t == BinaryOpType::Lwr; }
bool is_word(StoreOpType t) { return t == StoreOpType::Swl || t == StoreOpType::Swr; }

// esi = misalignment m, rax = aligned address.
void split_address(x86::Assembler& a, bool word) {
    a.mov(x86::rsi, x86::rax);
    a.and_(x86::esi, word ? 3 : 7);
    a.and_(x86::rax, word ? -4 : -8);
}

// ecx = 8m (left forms) or 8(units - 1 - m) (right forms).
void shift_amount(x86::Assembler& a, bool left, int units) {
    if (left) {
        a.lea(x86::ecx, x86::ptr(0, x86::rsi, 3));
    } else {
        a.mov(x86::ecx, units - 1);
        a.sub(x86::ecx, x86::esi);
        a.shl(x86::ecx, 3);
    }
}

} // namespace

void emit_unaligned_load(x86::Assembler& a, BinaryOpType type) {
    const bool word = is_word(type);
    const bool left = type == BinaryOpType::Lwl || type == BinaryOpType::Ldl;
    split_address(a, word);
    if (word) {
        a.movsxd(x86::rax, x86::dword_ptr(kBase, x86::rax));
    } else {
        a.mov(x86::rax, x86::qword_ptr(kBase, x86::rax));
        a.rol(x86::rax, 32);
    }
    shift_amount(a, left, word ? 4 : 8);
    if (word) {
        // 32-bit masks, sign-extended: lwl and a full lwr give the sign-extended word, a partial
        // lwr keeps bits 63..32 of the register.
        a.mov(x86::r8d, 0xFFFFFFFFu);
        if (left) {
            a.shl(x86::r8d, x86::cl);
            a.shl(x86::rax, x86::cl);
            a.movsxd(x86::rax, x86::eax);
        } else {
            a.shr(x86::r8d, x86::cl);
            a.shr(x86::rax, x86::cl);
        }
        a.movsxd(x86::r8, x86::r8d);
    } else {
        a.mov(x86::r8, -1);
        if (left) {
            a.shl(x86::r8, x86::cl);
            a.shl(x86::rax, x86::cl);
        } else {
            a.shr(x86::r8, x86::cl);
            a.shr(x86::rax, x86::cl);
        }
    }
    a.and_(x86::rax, x86::r8);
    a.not_(x86::r8);
    a.and_(x86::rdx, x86::r8);
    a.or_(x86::rax, x86::rdx);
}

void emit_unaligned_store(x86::Assembler& a, StoreOpType type) {
    const bool word = is_word(type);
    const bool left = type == StoreOpType::Swl || type == StoreOpType::Sdl;
    split_address(a, word);
    if (word) {
        a.mov(x86::edi, x86::dword_ptr(kBase, x86::rax));
    } else {
        a.mov(x86::rdi, x86::qword_ptr(kBase, x86::rax));
        a.rol(x86::rdi, 32);
    }
    shift_amount(a, left, word ? 4 : 8);
    a.mov(x86::r8, x86::rdx);
    if (word) {
        a.mov(x86::r9d, 0xFFFFFFFFu);
    } else {
        a.mov(x86::r9, -1);
    }
    const x86::Gp mask = word ? x86::Gp(x86::r9d) : x86::Gp(x86::r9);
    if (left) {
        a.shr(x86::r8, x86::cl);
        a.shr(mask, x86::cl);
    } else {
        a.shl(x86::r8, x86::cl);
        a.shl(mask, x86::cl);
    }
    a.and_(x86::r8, x86::r9);
    a.not_(x86::r9);
    a.and_(x86::rdi, x86::r9);
    a.or_(x86::r8, x86::rdi);
    if (word) {
        a.mov(x86::dword_ptr(kBase, x86::rax), x86::r8d);
    } else {
        a.rol(x86::r8, 32);
        a.mov(x86::qword_ptr(kBase, x86::rax), x86::r8);
    }
}

} // namespace MipsXlat::live
