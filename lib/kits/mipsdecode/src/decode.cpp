#include "mipsdecode/instruction.hpp"

// Word to instruction id, one function per encoding group. Fields that an instruction does not
// use are not checked, as the VR4300 ignores them; only fields that select an instruction are.

namespace mipsdecode {
namespace {

using I = InstrId;

constexpr uint32_t opcode(uint32_t w) { return w >> 26; }
constexpr uint32_t rs_field(uint32_t w) { return (w >> 21) & 31; }
constexpr uint32_t rt_field(uint32_t w) { return (w >> 16) & 31; }
constexpr uint32_t rd_field(uint32_t w) { return (w >> 11) & 31; }
constexpr uint32_t funct(uint32_t w) { return w & 63; }

I decode_special(uint32_t w) {
    static constexpr I table[64] = {
        I::cpu_sll,    I::cpu_movf,   I::cpu_srl,    I::cpu_sra,    I::cpu_sllv,   I::invalid,    I::cpu_srlv,   I::cpu_srav,
        I::cpu_jr,     I::cpu_jalr,   I::cpu_movz,   I::cpu_movn,   I::cpu_syscall, I::cpu_break, I::invalid,    I::cpu_sync,
        I::cpu_mfhi,   I::cpu_mthi,   I::cpu_mflo,   I::cpu_mtlo,   I::cpu_dsllv,  I::invalid,    I::cpu_dsrlv,  I::cpu_dsrav,
        I::cpu_mult,   I::cpu_multu,  I::cpu_div,    I::cpu_divu,   I::cpu_dmult,  I::cpu_dmultu, I::cpu_ddiv,   I::cpu_ddivu,
        I::cpu_add,    I::cpu_addu,   I::cpu_sub,    I::cpu_subu,   I::cpu_and,    I::cpu_or,     I::cpu_xor,    I::cpu_nor,
        I::invalid,    I::invalid,    I::cpu_slt,    I::cpu_sltu,   I::cpu_dadd,   I::cpu_daddu,  I::cpu_dsub,   I::cpu_dsubu,
        I::cpu_tge,    I::cpu_tgeu,   I::cpu_tlt,    I::cpu_tltu,   I::cpu_teq,    I::invalid,    I::cpu_tne,    I::invalid,
        I::cpu_dsll,   I::invalid,    I::cpu_dsrl,   I::cpu_dsra,   I::cpu_dsll32, I::invalid,    I::cpu_dsrl32, I::cpu_dsra32,
    };
    if (w == 0) {
        return I::cpu_nop;
    }
    I id = table[funct(w)];
    if (id == I::cpu_movf) {
        // Bit 17 is reserved; bit 16 picks the true form.
        if (w & (1u << 17)) {
            return I::invalid;
        }
        return (w & (1u << 16)) ? I::cpu_movt : I::cpu_movf;
    }
    if (id == I::cpu_subu && rs_field(w) == 0) {
        return I::cpu_negu;
    }
    return id;
}

I decode_regimm(uint32_t w) {
    switch (rt_field(w)) {
    case 0: return I::cpu_bltz;
    case 1: return I::cpu_bgez;
    case 2: return I::cpu_bltzl;
    case 3: return I::cpu_bgezl;
    case 8: return I::cpu_tgei;
    case 9: return I::cpu_tgeiu;
    case 10: return I::cpu_tlti;
    case 11: return I::cpu_tltiu;
    case 12: return I::cpu_teqi;
    case 14: return I::cpu_tnei;
    case 16: return I::cpu_bltzal;
    case 17: return I::cpu_bgezal;
    case 18: return I::cpu_bltzall;
    case 19: return I::cpu_bgezall;
    default: return I::invalid;
    }
}

I decode_cop0(uint32_t w) {
    switch (rs_field(w)) {
    case 0: return I::cpu_mfc0;
    case 1: return I::cpu_dmfc0;
    case 4: return I::cpu_mtc0;
    case 5: return I::cpu_dmtc0;
    default: break;
    }
    if (rs_field(w) < 16) {
        return I::invalid;
    }
    switch (funct(w)) {
    case 1: return I::cpu_tlbr;
    case 2: return I::cpu_tlbwi;
    case 6: return I::cpu_tlbwr;
    case 8: return I::cpu_tlbp;
    case 24: return I::cpu_eret;
    default: return I::invalid;
    }
}

// Rows 0..63 of the COP1 function field for fmt S; the D rows are the next id of each.
I decode_cop1_sd(uint32_t w, bool is_double) {
    static constexpr I table_s[64] = {
        I::cpu_add_s,     I::cpu_sub_s,     I::cpu_mul_s,     I::cpu_div_s,     I::cpu_sqrt_s,    I::cpu_abs_s,     I::cpu_mov_s,     I::cpu_neg_s,
        I::cpu_round_l_s, I::cpu_trunc_l_s, I::cpu_ceil_l_s,  I::cpu_floor_l_s, I::cpu_round_w_s, I::cpu_trunc_w_s, I::cpu_ceil_w_s,  I::cpu_floor_w_s,
        I::invalid,       I::cpu_movf_s,    I::cpu_movz_s,    I::cpu_movn_s,    I::invalid,       I::cpu_recip_s,   I::cpu_rsqrt_s,   I::invalid,
        I::invalid,       I::invalid,       I::invalid,       I::invalid,       I::invalid,       I::invalid,       I::invalid,       I::invalid,
        I::invalid,       I::cpu_cvt_d_s,   I::invalid,       I::invalid,       I::cpu_cvt_w_s,   I::cpu_cvt_l_s,   I::invalid,       I::invalid,
        I::invalid,       I::invalid,       I::invalid,       I::invalid,       I::invalid,       I::invalid,       I::invalid,       I::invalid,
        I::cpu_c_f_s,     I::cpu_c_un_s,    I::cpu_c_eq_s,    I::cpu_c_ueq_s,   I::cpu_c_olt_s,   I::cpu_c_ult_s,   I::cpu_c_ole_s,   I::cpu_c_ule_s,
        I::cpu_c_sf_s,    I::cpu_c_ngle_s,  I::cpu_c_seq_s,   I::cpu_c_ngl_s,   I::cpu_c_lt_s,    I::cpu_c_nge_s,   I::cpu_c_le_s,    I::cpu_c_ngt_s,
    };
    static constexpr I table_d[64] = {
        I::cpu_add_d,     I::cpu_sub_d,     I::cpu_mul_d,     I::cpu_div_d,     I::cpu_sqrt_d,    I::cpu_abs_d,     I::cpu_mov_d,     I::cpu_neg_d,
        I::cpu_round_l_d, I::cpu_trunc_l_d, I::cpu_ceil_l_d,  I::cpu_floor_l_d, I::cpu_round_w_d, I::cpu_trunc_w_d, I::cpu_ceil_w_d,  I::cpu_floor_w_d,
        I::invalid,       I::cpu_movf_d,    I::cpu_movz_d,    I::cpu_movn_d,    I::invalid,       I::cpu_recip_d,   I::cpu_rsqrt_d,   I::invalid,
        I::invalid,       I::invalid,       I::invalid,       I::invalid,       I::invalid,       I::invalid,       I::invalid,       I::invalid,
        I::cpu_cvt_s_d,   I::invalid,       I::invalid,       I::invalid,       I::cpu_cvt_w_d,   I::cpu_cvt_l_d,   I::invalid,       I::invalid,
        I::invalid,       I::invalid,       I::invalid,       I::invalid,       I::invalid,       I::invalid,       I::invalid,       I::invalid,
        I::cpu_c_f_d,     I::cpu_c_un_d,    I::cpu_c_eq_d,    I::cpu_c_ueq_d,   I::cpu_c_olt_d,   I::cpu_c_ult_d,   I::cpu_c_ole_d,   I::cpu_c_ule_d,
        I::cpu_c_sf_d,    I::cpu_c_ngle_d,  I::cpu_c_seq_d,   I::cpu_c_ngl_d,   I::cpu_c_lt_d,    I::cpu_c_nge_d,   I::cpu_c_le_d,    I::cpu_c_ngt_d,
    };
    I id = (is_double ? table_d : table_s)[funct(w)];
    if (funct(w) >= 48 && ((w >> 8) & 7) != 0) {
        return I::invalid; // a condition-code number other than 0 is MIPS IV
    }
    if (id == I::cpu_movf_s || id == I::cpu_movf_d) {
        if (w & (1u << 17)) {
            return I::invalid;
        }
        if (w & (1u << 16)) {
            return is_double ? I::cpu_movt_d : I::cpu_movt_s;
        }
    }
    return id;
}

I decode_cop1(uint32_t w) {
    switch (rs_field(w)) {
    case 0: return I::cpu_mfc1;
    case 1: return I::cpu_dmfc1;
    case 2: return I::cpu_cfc1;
    case 4: return I::cpu_mtc1;
    case 5: return I::cpu_dmtc1;
    case 6: return I::cpu_ctc1;
    case 8:
        if (rt_field(w) >= 4) {
            return I::invalid; // a condition-code number other than 0 is MIPS IV
        }
        {
            static constexpr I branches[4] = {I::cpu_bc1f, I::cpu_bc1t, I::cpu_bc1fl, I::cpu_bc1tl};
            return branches[rt_field(w)];
        }
    case 16: return decode_cop1_sd(w, false);
    case 17: return decode_cop1_sd(w, true);
    case 20:
        return funct(w) == 32 ? I::cpu_cvt_s_w : funct(w) == 33 ? I::cpu_cvt_d_w : I::invalid;
    case 21:
        return funct(w) == 32 ? I::cpu_cvt_s_l : funct(w) == 33 ? I::cpu_cvt_d_l : I::invalid;
    default: return I::invalid;
    }
}

I decode_cop2(uint32_t w) {
    switch (rs_field(w)) {
    case 0: return I::cpu_mfc2;
    case 1: return I::cpu_dmfc2;
    case 2: return I::cpu_cfc2;
    case 4: return I::cpu_mtc2;
    case 5: return I::cpu_dmtc2;
    case 6: return I::cpu_ctc2;
    default: return I::invalid;
    }
}

I decode_cop1x(uint32_t w) {
    switch (funct(w)) {
    case 0: return I::cpu_lwxc1;
    case 1: return I::cpu_ldxc1;
    case 8: return I::cpu_swxc1;
    case 9: return I::cpu_sdxc1;
    case 15: return I::cpu_prefx;
    case 32: return I::cpu_madd_s;
    case 33: return I::cpu_madd_d;
    case 40: return I::cpu_msub_s;
    case 41: return I::cpu_msub_d;
    case 48: return I::cpu_nmadd_s;
    case 49: return I::cpu_nmadd_d;
    case 56: return I::cpu_nmsub_s;
    case 57: return I::cpu_nmsub_d;
    default: return I::invalid;
    }
}

I decode_special2(uint32_t w) {
    switch (funct(w)) {
    case 0: return I::cpu_madd;
    case 1: return I::cpu_maddu;
    case 2: return I::cpu_mul;
    case 4: return I::cpu_msub;
    case 5: return I::cpu_msubu;
    case 32: return I::cpu_clz;
    case 33: return I::cpu_clo;
    case 63: return I::cpu_sdbbp;
    default: return I::invalid;
    }
}

} // namespace

InstrId decode(uint32_t w) {
    static constexpr I primary[64] = {
        I::invalid,    I::invalid,    I::cpu_j,      I::cpu_jal,    I::cpu_beq,    I::cpu_bne,    I::cpu_blez,   I::cpu_bgtz,
        I::cpu_addi,   I::cpu_addiu,  I::cpu_slti,   I::cpu_sltiu,  I::cpu_andi,   I::cpu_ori,    I::cpu_xori,   I::cpu_lui,
        I::invalid,    I::invalid,    I::invalid,    I::invalid,    I::cpu_beql,   I::cpu_bnel,   I::cpu_blezl,  I::cpu_bgtzl,
        I::cpu_daddi,  I::cpu_daddiu, I::cpu_ldl,    I::cpu_ldr,    I::invalid,    I::invalid,    I::invalid,    I::invalid,
        I::cpu_lb,     I::cpu_lh,     I::cpu_lwl,    I::cpu_lw,     I::cpu_lbu,    I::cpu_lhu,    I::cpu_lwr,    I::cpu_lwu,
        I::cpu_sb,     I::cpu_sh,     I::cpu_swl,    I::cpu_sw,     I::cpu_sdl,    I::cpu_sdr,    I::cpu_swr,    I::cpu_cache,
        I::cpu_ll,     I::cpu_lwc1,   I::cpu_lwc2,   I::cpu_pref,   I::cpu_lld,    I::cpu_ldc1,   I::cpu_ldc2,   I::cpu_ld,
        I::cpu_sc,     I::cpu_swc1,   I::cpu_swc2,   I::invalid,    I::cpu_scd,    I::cpu_sdc1,   I::cpu_sdc2,   I::cpu_sd,
    };
    switch (opcode(w)) {
    case 0: return decode_special(w);
    case 1: return decode_regimm(w);
    case 16: return decode_cop0(w);
    case 17: return decode_cop1(w);
    case 18: return decode_cop2(w);
    case 19: return decode_cop1x(w);
    case 28: return decode_special2(w);
    case 4:
        return (rs_field(w) == 0 && rt_field(w) == 0) ? I::cpu_b : I::cpu_beq;
    default: return primary[opcode(w)];
    }
}

} // namespace mipsdecode
