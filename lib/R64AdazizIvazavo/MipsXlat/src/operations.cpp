#include "MipsXlat/operations.hpp"

#include <utility>

namespace MipsXlat {

namespace {

using I = InstrId;
using O = Operand;
using U = UnaryOpType;
using B = BinaryOpType;

constexpr bool yes = true, no = false;

constexpr BinaryOperands ops(O a, O b) { return {{U::None, U::None}, {a, b}}; }
constexpr BinaryOperands ops(U pa, O a, U pb, O b) { return {{pa, pb}, {a, b}}; }
constexpr BinaryOperands ops(U pa, O a, O b) { return {{pa, U::None}, {a, b}}; }
constexpr BinaryOperands ops(O a, U pb, O b) { return {{U::None, pb}, {a, b}}; }

std::unordered_map<InstrId, BinaryOp> make_binary_ops() {
    std::unordered_map<InstrId, BinaryOp> t = {
        // Integer arithmetic and logic. The trapping forms translate like their twins: no overflow trap.
        {I::cpu_addu, {B::Add32, O::Rd, ops(O::Rs, O::Rt), no, no}},
        {I::cpu_add, {B::Add32, O::Rd, ops(O::Rs, O::Rt), no, no}},
        {I::cpu_negu, {B::Sub32, O::Rd, ops(O::Rs, O::Rt), no, no}}, // rs is $zero
        {I::cpu_subu, {B::Sub32, O::Rd, ops(O::Rs, O::Rt), no, no}},
        {I::cpu_sub, {B::Sub32, O::Rd, ops(O::Rs, O::Rt), no, no}},
        {I::cpu_daddu, {B::Add64, O::Rd, ops(O::Rs, O::Rt), no, no}},
        {I::cpu_dadd, {B::Add64, O::Rd, ops(O::Rs, O::Rt), no, no}},
        {I::cpu_dsubu, {B::Sub64, O::Rd, ops(O::Rs, O::Rt), no, no}},
        {I::cpu_dsub, {B::Sub64, O::Rd, ops(O::Rs, O::Rt), no, no}},
        {I::cpu_addi, {B::Add32, O::Rt, ops(O::Rs, O::ImmS16), no, no}},
        {I::cpu_addiu, {B::Add32, O::Rt, ops(O::Rs, O::ImmS16), no, no}},
        {I::cpu_daddi, {B::Add64, O::Rt, ops(O::Rs, O::ImmS16), no, no}},
        {I::cpu_daddiu, {B::Add64, O::Rt, ops(O::Rs, O::ImmS16), no, no}},
        {I::cpu_and, {B::And64, O::Rd, ops(O::Rs, O::Rt), no, no}},
        {I::cpu_or, {B::Or64, O::Rd, ops(O::Rs, O::Rt), no, no}},
        {I::cpu_nor, {B::Nor64, O::Rd, ops(O::Rs, O::Rt), no, no}},
        {I::cpu_xor, {B::Xor64, O::Rd, ops(O::Rs, O::Rt), no, no}},
        {I::cpu_andi, {B::And64, O::Rt, ops(O::Rs, O::ImmU16), no, no}},
        {I::cpu_ori, {B::Or64, O::Rt, ops(O::Rs, O::ImmU16), no, no}},
        {I::cpu_xori, {B::Xor64, O::Rt, ops(O::Rs, O::ImmU16), no, no}},
        // Shifts and set-on-less-than.
        {I::cpu_sllv, {B::Sll32, O::Rd, ops(O::Rt, U::Mask5, O::Rs), no, no}},
        {I::cpu_dsllv, {B::Sll64, O::Rd, ops(O::Rt, U::Mask6, O::Rs), no, no}},
        {I::cpu_srlv, {B::Srl32, O::Rd, ops(U::ToU32, O::Rt, U::Mask5, O::Rs), no, no}},
        {I::cpu_dsrlv, {B::Srl64, O::Rd, ops(U::ToU64, O::Rt, U::Mask6, O::Rs), no, no}},
        {I::cpu_srav, {B::Sra32, O::Rd, ops(U::ToS64, O::Rt, U::Mask5, O::Rs), no, no}},
        {I::cpu_dsrav, {B::Sra64, O::Rd, ops(U::ToS64, O::Rt, U::Mask6, O::Rs), no, no}},
        {I::cpu_sll, {B::Sll32, O::Rd, ops(O::Rt, O::Sa), no, no}},
        {I::cpu_dsll, {B::Sll64, O::Rd, ops(O::Rt, O::Sa), no, no}},
        {I::cpu_dsll32, {B::Sll64, O::Rd, ops(O::Rt, O::Sa32), no, no}},
        {I::cpu_srl, {B::Srl32, O::Rd, ops(U::ToU32, O::Rt, O::Sa), no, no}},
        {I::cpu_dsrl, {B::Srl64, O::Rd, ops(U::ToU64, O::Rt, O::Sa), no, no}},
        {I::cpu_dsrl32, {B::Srl64, O::Rd, ops(U::ToU64, O::Rt, O::Sa32), no, no}},
        {I::cpu_sra, {B::Sra32, O::Rd, ops(U::ToS64, O::Rt, O::Sa), no, no}},
        {I::cpu_dsra, {B::Sra64, O::Rd, ops(U::ToS64, O::Rt, O::Sa), no, no}},
        {I::cpu_dsra32, {B::Sra64, O::Rd, ops(U::ToS64, O::Rt, O::Sa32), no, no}},
        {I::cpu_slt, {B::Less, O::Rd, ops(U::ToS64, O::Rs, U::ToS64, O::Rt), no, no}},
        {I::cpu_sltu, {B::Less, O::Rd, ops(U::ToU64, O::Rs, U::ToU64, O::Rt), no, no}},
        {I::cpu_slti, {B::Less, O::Rt, ops(U::ToS64, O::Rs, O::ImmS16), no, no}},
        // The sign-extended immediate taken as unsigned, as MIPS defines sltiu.
        {I::cpu_sltiu, {B::Less, O::Rt, ops(U::ToU64, O::Rs, O::ImmS16), no, no}},
        // Floating-point arithmetic.
        {I::cpu_add_s, {B::AddS, O::Fd, ops(O::Fs, O::Ft), yes, yes}},
        {I::cpu_add_d, {B::AddD, O::FdDouble, ops(O::FsDouble, O::FtDouble), yes, yes}},
        {I::cpu_sub_s, {B::SubS, O::Fd, ops(O::Fs, O::Ft), yes, yes}},
        {I::cpu_sub_d, {B::SubD, O::FdDouble, ops(O::FsDouble, O::FtDouble), yes, yes}},
        {I::cpu_mul_s, {B::MulS, O::Fd, ops(O::Fs, O::Ft), yes, yes}},
        {I::cpu_mul_d, {B::MulD, O::FdDouble, ops(O::FsDouble, O::FtDouble), yes, yes}},
        {I::cpu_div_s, {B::DivS, O::Fd, ops(O::Fs, O::Ft), yes, yes}},
        {I::cpu_div_d, {B::DivD, O::FdDouble, ops(O::FsDouble, O::FtDouble), yes, yes}},
        // Loads: the base register, then the offset.
        {I::cpu_ld, {B::Ld, O::Rt, ops(O::Rs, O::ImmS16), no, no}},
        {I::cpu_lw, {B::Lw, O::Rt, ops(O::Rs, O::ImmS16), no, no}},
        {I::cpu_lwu, {B::Lwu, O::Rt, ops(O::Rs, O::ImmS16), no, no}},
        {I::cpu_lh, {B::Lh, O::Rt, ops(O::Rs, O::ImmS16), no, no}},
        {I::cpu_lhu, {B::Lhu, O::Rt, ops(O::Rs, O::ImmS16), no, no}},
        {I::cpu_lb, {B::Lb, O::Rt, ops(O::Rs, O::ImmS16), no, no}},
        {I::cpu_lbu, {B::Lbu, O::Rt, ops(O::Rs, O::ImmS16), no, no}},
        {I::cpu_ldl, {B::Ldl, O::Rt, ops(O::Rs, O::ImmS16), no, no}},
        {I::cpu_ldr, {B::Ldr, O::Rt, ops(O::Rs, O::ImmS16), no, no}},
        {I::cpu_lwl, {B::Lwl, O::Rt, ops(O::Rs, O::ImmS16), no, no}},
        {I::cpu_lwr, {B::Lwr, O::Rt, ops(O::Rs, O::ImmS16), no, no}},
        {I::cpu_lwc1, {B::Lw, O::FtU32L, ops(O::Rs, O::ImmS16), no, no}},
        {I::cpu_ldc1, {B::Ld, O::FtU64, ops(O::Rs, O::ImmS16), yes, no}},
    };
    // Compares write the condition signal. The sixteen conditions of a width fold onto four
    // operation types: the unordered and signalling forms compare like their ordered twins.
    struct Fold {
        I single, dbl;
        B type_single, type_double;
    };
    const Fold folds[] = {
        {I::cpu_c_f_s, I::cpu_c_f_d, B::AlwaysFalse, B::AlwaysFalse},
        {I::cpu_c_sf_s, I::cpu_c_sf_d, B::AlwaysFalse, B::AlwaysFalse},
        {I::cpu_c_un_s, I::cpu_c_un_d, B::AlwaysFalse, B::AlwaysFalse},
        {I::cpu_c_ngle_s, I::cpu_c_ngle_d, B::AlwaysFalse, B::AlwaysFalse},
        {I::cpu_c_eq_s, I::cpu_c_eq_d, B::EqualS, B::EqualD},
        {I::cpu_c_seq_s, I::cpu_c_seq_d, B::EqualS, B::EqualD},
        {I::cpu_c_ueq_s, I::cpu_c_ueq_d, B::EqualS, B::EqualD},
        {I::cpu_c_ngl_s, I::cpu_c_ngl_d, B::EqualS, B::EqualD},
        {I::cpu_c_olt_s, I::cpu_c_olt_d, B::LessS, B::LessD},
        {I::cpu_c_lt_s, I::cpu_c_lt_d, B::LessS, B::LessD},
        {I::cpu_c_ult_s, I::cpu_c_ult_d, B::LessS, B::LessD},
        {I::cpu_c_nge_s, I::cpu_c_nge_d, B::LessS, B::LessD},
        {I::cpu_c_ole_s, I::cpu_c_ole_d, B::LessEqS, B::LessEqD},
        {I::cpu_c_le_s, I::cpu_c_le_d, B::LessEqS, B::LessEqD},
        {I::cpu_c_ule_s, I::cpu_c_ule_d, B::LessEqS, B::LessEqD},
        {I::cpu_c_ngt_s, I::cpu_c_ngt_d, B::LessEqS, B::LessEqD},
    };
    for (const auto& f : folds) {
        t.emplace(f.single, BinaryOp{f.type_single, O::Cop1cs, ops(O::Fs, O::Ft), yes, no});
        t.emplace(f.dbl, BinaryOp{f.type_double, O::Cop1cs, ops(O::FsDouble, O::FtDouble), yes, no});
    }
    return t;
}

} // namespace

const std::unordered_map<InstrId, UnaryOp> unary_ops = {
    {I::cpu_lui, {U::Lui, O::Rt, O::ImmU16, no, no}},
    {I::cpu_mthi, {U::None, O::Hi, O::Rs, no, no}},
    {I::cpu_mtlo, {U::None, O::Lo, O::Rs, no, no}},
    {I::cpu_mfhi, {U::None, O::Rd, O::Hi, no, no}},
    {I::cpu_mflo, {U::None, O::Rd, O::Lo, no, no}},
    {I::cpu_mtc1, {U::None, O::FsU32L, O::Rt, no, no}},
    {I::cpu_mfc1, {U::ToInt32, O::Rt, O::FsU32L, no, no}},
    {I::cpu_dmtc1, {U::None, O::FsU64, O::Rt, no, no}},
    {I::cpu_dmfc1, {U::None, O::Rt, O::FsU64, no, no}},
    {I::cpu_mov_s, {U::None, O::Fd, O::Fs, yes, no}},
    {I::cpu_mov_d, {U::None, O::FdDouble, O::FsDouble, yes, no}},
    {I::cpu_neg_s, {U::NegateS, O::Fd, O::Fs, yes, yes}},
    {I::cpu_neg_d, {U::NegateD, O::FdDouble, O::FsDouble, yes, yes}},
    {I::cpu_abs_s, {U::AbsS, O::Fd, O::Fs, yes, yes}},
    {I::cpu_abs_d, {U::AbsD, O::FdDouble, O::FsDouble, yes, yes}},
    {I::cpu_sqrt_s, {U::SqrtS, O::Fd, O::Fs, yes, yes}},
    {I::cpu_sqrt_d, {U::SqrtD, O::FdDouble, O::FsDouble, yes, yes}},
    {I::cpu_cvt_s_w, {U::CvtSW, O::Fd, O::FsU32L, yes, no}},
    {I::cpu_cvt_w_s, {U::CvtWS, O::FdU32L, O::Fs, yes, no}},
    {I::cpu_cvt_d_w, {U::CvtDW, O::FdDouble, O::FsU32L, yes, no}},
    {I::cpu_cvt_w_d, {U::CvtWD, O::FdU32L, O::FsDouble, yes, no}},
    {I::cpu_cvt_d_s, {U::CvtDS, O::FdDouble, O::Fs, yes, yes}},
    {I::cpu_cvt_s_d, {U::CvtSD, O::Fd, O::FsDouble, yes, yes}},
    {I::cpu_cvt_d_l, {U::CvtDL, O::FdDouble, O::FsU64, yes, no}},
    {I::cpu_cvt_l_d, {U::CvtLD, O::FdU64, O::FsDouble, yes, yes}},
    {I::cpu_cvt_s_l, {U::CvtSL, O::Fd, O::FsU64, yes, no}},
    {I::cpu_cvt_l_s, {U::CvtLS, O::FdU64, O::Fs, yes, yes}},
    {I::cpu_trunc_w_s, {U::TruncWS, O::FdU32L, O::Fs, yes, no}},
    {I::cpu_trunc_w_d, {U::TruncWD, O::FdU32L, O::FsDouble, yes, no}},
    {I::cpu_round_w_s, {U::RoundWS, O::FdU32L, O::Fs, yes, no}},
    {I::cpu_round_w_d, {U::RoundWD, O::FdU32L, O::FsDouble, yes, no}},
    {I::cpu_ceil_w_s, {U::CeilWS, O::FdU32L, O::Fs, yes, no}},
    {I::cpu_ceil_w_d, {U::CeilWD, O::FdU32L, O::FsDouble, yes, no}},
    {I::cpu_floor_w_s, {U::FloorWS, O::FdU32L, O::Fs, yes, no}},
    {I::cpu_floor_w_d, {U::FloorWD, O::FdU32L, O::FsDouble, yes, no}},
};

const std::unordered_map<InstrId, BinaryOp> binary_ops = make_binary_ops();

const std::unordered_map<InstrId, ConditionalBranchOp> conditional_branch_ops = {
    {I::cpu_beq, {B::Equal, ops(O::Rs, O::Rt), no, no}},
    {I::cpu_beql, {B::Equal, ops(O::Rs, O::Rt), no, yes}},
    {I::cpu_bne, {B::NotEqual, ops(O::Rs, O::Rt), no, no}},
    {I::cpu_bnel, {B::NotEqual, ops(O::Rs, O::Rt), no, yes}},
    {I::cpu_bgez, {B::GreaterEq, ops(U::ToS64, O::Rs, O::Zero), no, no}},
    {I::cpu_bgezl, {B::GreaterEq, ops(U::ToS64, O::Rs, O::Zero), no, yes}},
    {I::cpu_bgtz, {B::Greater, ops(U::ToS64, O::Rs, O::Zero), no, no}},
    {I::cpu_bgtzl, {B::Greater, ops(U::ToS64, O::Rs, O::Zero), no, yes}},
    {I::cpu_blez, {B::LessEq, ops(U::ToS64, O::Rs, O::Zero), no, no}},
    {I::cpu_blezl, {B::LessEq, ops(U::ToS64, O::Rs, O::Zero), no, yes}},
    {I::cpu_bltz, {B::Less, ops(U::ToS64, O::Rs, O::Zero), no, no}},
    {I::cpu_bltzl, {B::Less, ops(U::ToS64, O::Rs, O::Zero), no, yes}},
    {I::cpu_bgezal, {B::GreaterEq, ops(U::ToS64, O::Rs, O::Zero), yes, no}},
    {I::cpu_bgezall, {B::GreaterEq, ops(U::ToS64, O::Rs, O::Zero), yes, yes}},
    {I::cpu_bltzal, {B::Less, ops(U::ToS64, O::Rs, O::Zero), yes, no}},
    {I::cpu_bltzall, {B::Less, ops(U::ToS64, O::Rs, O::Zero), yes, yes}},
    {I::cpu_bc1f, {B::Equal, ops(O::Cop1cs, O::Zero), no, no}},
    {I::cpu_bc1fl, {B::Equal, ops(O::Cop1cs, O::Zero), no, yes}},
    {I::cpu_bc1t, {B::NotEqual, ops(O::Cop1cs, O::Zero), no, no}},
    {I::cpu_bc1tl, {B::NotEqual, ops(O::Cop1cs, O::Zero), no, yes}},
};

const std::unordered_map<InstrId, StoreOp> store_ops = {
    {I::cpu_sd, {StoreOpType::Sd, O::Rt}},   {I::cpu_sdl, {StoreOpType::Sdl, O::Rt}},
    {I::cpu_sdr, {StoreOpType::Sdr, O::Rt}}, {I::cpu_sw, {StoreOpType::Sw, O::Rt}},
    {I::cpu_swl, {StoreOpType::Swl, O::Rt}}, {I::cpu_swr, {StoreOpType::Swr, O::Rt}},
    {I::cpu_sh, {StoreOpType::Sh, O::Rt}},   {I::cpu_sb, {StoreOpType::Sb, O::Rt}},
    {I::cpu_sdc1, {StoreOpType::Sdc1, O::FtU64}}, {I::cpu_swc1, {StoreOpType::Swc1, O::FtU32L}},
};

const std::unordered_set<InstrId> code_handled_ids = {
    I::cpu_j,     I::cpu_b,      I::cpu_jal,    I::cpu_jr,     I::cpu_jalr,  I::cpu_mult,    I::cpu_multu,
    I::cpu_div,   I::cpu_divu,   I::cpu_dmult,  I::cpu_dmultu, I::cpu_ddiv,  I::cpu_ddivu,   I::cpu_syscall,
    I::cpu_break, I::cpu_nop,    I::cpu_mfc0,   I::cpu_mtc0,   I::cpu_cfc1,  I::cpu_ctc1,
};

} // namespace MipsXlat
