#include "mipsdecode/instruction.hpp"

#include <gtest/gtest.h>

#include <random>

namespace decoder_test {

using mipsdecode::InstrId;
using mipsdecode::Instruction;

constexpr uint32_t kVram = 0x80000400;

struct TextCase {
    uint32_t word;
    InstrId id;
    const char* text;
};

TEST(Decoder, PseudoFormsAreExactlyNopBAndNegu) {
    const TextCase cases[] = {
        {0x00000000, InstrId::cpu_nop, "nop"},
        {0x10000003, InstrId::cpu_b, "b          0x80000410"},
        {0x00051023, InstrId::cpu_negu, "negu       $v0, $a1"},
        // No beqz, bnez, move, not, bal: the instructions keep their own ids and operands.
        {0x10800003, InstrId::cpu_beq, "beq        $a0, $zero, 0x80000410"},
        {0x14800003, InstrId::cpu_bne, "bne        $a0, $zero, 0x80000410"},
        {0x00A01025, InstrId::cpu_or, "or         $v0, $a1, $zero"},
        {0x00A01021, InstrId::cpu_addu, "addu       $v0, $a1, $zero"},
        {0x00A01027, InstrId::cpu_nor, "nor        $v0, $a1, $zero"},
        {0x04110003, InstrId::cpu_bgezal, "bgezal     $zero, 0x80000410"},
        {0x00051022, InstrId::cpu_sub, "sub        $v0, $zero, $a1"},
        // sll with registers is not nop.
        {0x00000040, InstrId::cpu_sll, "sll        $zero, $zero, 1"},
    };
    for (const auto& c : cases) {
        const Instruction ins(c.word, kVram);
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ins.id(), c.id);
        EXPECT_EQ(ins.disassemble(), c.text);
    }
}

TEST(Decoder, OperandTextOfEachShape) {
    const TextCase cases[] = {
        {0x27BDFFE8, InstrId::cpu_addiu, "addiu      $sp, $sp, -0x18"},
        {0x3C028010, InstrId::cpu_lui, "lui        $v0, 0x8010"},
        {0x3042FFFF, InstrId::cpu_andi, "andi       $v0, $v0, 0xFFFF"},
        {0x8FBF0014, InstrId::cpu_lw, "lw         $ra, 0x14($sp)"},
        {0xE7A4FFF0, InstrId::cpu_swc1, "swc1       $f4, -0x10($sp)"},
        {0x0C000100, InstrId::cpu_jal, "jal        0x80000400"},
        {0x03E00008, InstrId::cpu_jr, "jr         $ra"},
        {0x0080F809, InstrId::cpu_jalr, "jalr       $a0"},
        {0x00802809, InstrId::cpu_jalr, "jalr       $a1, $a0"},
        {0x0085001A, InstrId::cpu_div, "div        $zero, $a0, $a1"},
        {0x000510C0, InstrId::cpu_sll, "sll        $v0, $a1, 3"},
        {0x0000000D, InstrId::cpu_break, "break"},
        {0x000700CD, InstrId::cpu_break, "break      7, 3"},
        {0x0000014C, InstrId::cpu_syscall, "syscall    5"},
        {0x40826000, InstrId::cpu_mtc0, "mtc0       $v0, $12"},
        {0x4442F800, InstrId::cpu_cfc1, "cfc1       $v0, $31"},
        {0x44026000, InstrId::cpu_mfc1, "mfc1       $v0, $f12"},
        {0x46041080, InstrId::cpu_add_s, "add.s      $f2, $f2, $f4"},
        {0x4624103C, InstrId::cpu_c_lt_d, "c.lt.d     $f2, $f4"},
        {0x468010A0, InstrId::cpu_cvt_s_w, "cvt.s.w    $f2, $f2"},
        {0x45030003, InstrId::cpu_bc1tl, "bc1tl      0x80000410"},
        {0x42000018, InstrId::cpu_eret, "eret"},
        {0xBC820010, InstrId::cpu_cache, "cache      0x2, 0x10($a0)"},
        {0x0085100B, InstrId::cpu_movn, "movn       $v0, $a0, $a1"},
        {0x70851002, InstrId::cpu_mul, "mul        $v0, $a0, $a1"},
        {0x4C8520A0, InstrId::cpu_madd_s, "madd.s     $f2, $f4, $f4, $f5"},
    };
    for (const auto& c : cases) {
        const Instruction ins(c.word, kVram);
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ins.id(), c.id);
        EXPECT_EQ(ins.disassemble(), c.text);
    }
}

TEST(Decoder, TargetOperandCanBeReplaced) {
    const Instruction beq(0x10850003, kVram);
    EXPECT_EQ(beq.disassemble("L_80000410"), "beq        $a0, $a1, L_80000410");
    const Instruction j(0x08000104, kVram);
    EXPECT_EQ(j.disassemble("L_80000410"), "j          L_80000410");
    // An instruction without a target ignores the replacement.
    const Instruction addu(0x00851021, kVram);
    EXPECT_EQ(addu.disassemble("L_80000410"), "addu       $v0, $a0, $a1");
}

TEST(Decoder, FieldGetters) {
    const Instruction add_s(0x46062100, kVram); // add.s $f4, $f4, $f6
    EXPECT_EQ(add_s.fd(), 4);
    EXPECT_EQ(add_s.fs(), 4);
    EXPECT_EQ(add_s.ft(), 6);
    const Instruction madd(0x4C8520A0, kVram);
    EXPECT_EQ(madd.fr(), 4);
    const Instruction ctc1(0x44C2F800, kVram);
    EXPECT_EQ(ctc1.rt(), 2);
    EXPECT_EQ(ctc1.fp_control_reg(), 31);
    const Instruction mfc0(0x40026800, kVram); // mfc0 $v0, $13
    EXPECT_EQ(mfc0.cop0_reg(), 13);
    const Instruction srl(0x00041842, kVram); // srl $v1, $a0, 1
    EXPECT_EQ(srl.rd(), 3);
    EXPECT_EQ(srl.rt(), 4);
    EXPECT_EQ(srl.sa(), 1);
    const Instruction addiu(0x2484FFFC, kVram);
    EXPECT_EQ(addiu.rs(), 4);
    EXPECT_EQ(addiu.immediate(), 0xFFFC);
    EXPECT_EQ(addiu.immediate_signed(), -4);
    const Instruction jal(0x0C123456, kVram);
    EXPECT_EQ(jal.jump_index(), 0x0123456u);
    EXPECT_EQ(jal.word(), 0x0C123456u);
    EXPECT_EQ(jal.vram(), kVram);
}

struct ClassCase {
    uint32_t word;
    bool branch, likely, jump, link, writes_rd, writes_rt;
};

TEST(Decoder, InstructionClasses) {
    const ClassCase cases[] = {
        {0x10850003, true, false, false, false, false, false},  // beq
        {0x10000003, true, false, false, false, false, false},  // b
        {0x50850003, true, true, false, false, false, false},   // beql
        {0x04910003, true, false, false, true, false, false},   // bgezal
        {0x04920003, true, true, false, true, false, false},    // bltzall
        {0x45010003, true, false, false, false, false, false},  // bc1t
        {0x45020003, true, true, false, false, false, false},   // bc1fl
        {0x08000100, false, false, true, false, false, false},  // j
        {0x0C000100, false, false, true, true, false, false},   // jal
        {0x03E00008, false, false, true, false, false, false},  // jr
        {0x0080F809, false, false, true, true, true, false},    // jalr
        {0x00851021, false, false, false, false, true, false},  // addu
        {0x0085001A, false, false, false, false, false, false}, // div
        {0x00001010, false, false, false, false, true, false},  // mfhi
        {0x27BDFFE8, false, false, false, false, false, true},  // addiu
        {0x8FBF0014, false, false, false, false, false, true},  // lw
        {0xAFBF0014, false, false, false, false, false, false}, // sw
        {0xE0820000, false, false, false, false, false, true},  // sc writes its success flag
        {0x44026000, false, false, false, false, false, true},  // mfc1
        {0x4442F800, false, false, false, false, false, true},  // cfc1
        {0x44826000, false, false, false, false, false, false}, // mtc1
        {0x40026000, false, false, false, false, false, true},  // mfc0
        {0xC7A40010, false, false, false, false, false, false}, // lwc1 writes an FPR only
        {0x0085100B, false, false, false, false, true, false},  // movn
    };
    for (const auto& c : cases) {
        const Instruction ins(c.word, kVram);
        SCOPED_TRACE(ins.disassemble());
        EXPECT_EQ(ins.is_branch(), c.branch);
        EXPECT_EQ(ins.is_likely(), c.likely);
        EXPECT_EQ(ins.is_jump(), c.jump);
        EXPECT_EQ(ins.is_link(), c.link);
        EXPECT_EQ(ins.modifies_rd(), c.writes_rd);
        EXPECT_EQ(ins.modifies_rt(), c.writes_rt);
        EXPECT_EQ(ins.has_delay_slot(), c.branch || c.jump);
    }
}

TEST(Decoder, BranchAndJumpTargets) {
    EXPECT_EQ(Instruction(0x1000FFFF, kVram).branch_target(), kVram);          // b to itself
    EXPECT_EQ(Instruction(0x1000FFFE, kVram).branch_target(), kVram - 4);      // backwards
    EXPECT_EQ(Instruction(0x10000000, 0xFFFFFFFC).branch_target(), 0u);       // wraps
    EXPECT_EQ(Instruction(0x0BFFFFFF, 0x8FFFFFFC).branch_target(), 0x9FFFFFFCu); // region of the delay slot
    EXPECT_EQ(Instruction(0x0C000100, 0x80001000).branch_target(), 0x80000400u);
    EXPECT_EQ(Instruction(0x00851021, kVram).branch_target(), 0u);
}

TEST(Decoder, UnhandledEncodingsHaveTheirOwnMnemonics) {
    const TextCase cases[] = {
        {0x00850034, InstrId::cpu_teq, "teq        $a0, $a1"},
        {0xC0820010, InstrId::cpu_ll, "ll         $v0, 0x10($a0)"},
        {0xE0820010, InstrId::cpu_sc, "sc         $v0, 0x10($a0)"},
        {0x0000000F, InstrId::cpu_sync, "sync"},
        {0x42000002, InstrId::cpu_tlbwi, "tlbwi"},
        {0x48021800, InstrId::cpu_mfc2, "mfc2       $v0, $3"},
        {0xC8620010, InstrId::cpu_lwc2, "lwc2       $2, 0x10($v1)"},
        {0xCC820010, InstrId::cpu_pref, "pref       0x2, 0x10($a0)"},
        {0x70A01020, InstrId::cpu_clz, "clz        $v0, $a1"},
        {0x7C000000, InstrId::invalid, "invalid"},
        {0x45040004, InstrId::invalid, "invalid"}, // bc1f on condition code 1
    };
    for (const auto& c : cases) {
        const Instruction ins(c.word, kVram);
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ins.id(), c.id);
        EXPECT_EQ(ins.disassemble(), c.text);
        EXPECT_EQ(ins.mnemonic(), mipsdecode::mnemonic(c.id));
    }
}

TEST(Decoder, AnyWordDecodes) {
    std::mt19937 rng(1);
    size_t valid = 0;
    for (int i = 0; i < 200000; ++i) {
        const Instruction ins(rng(), rng() & ~3u);
        ASSERT_LT(static_cast<size_t>(ins.id()), static_cast<size_t>(InstrId::count));
        const std::string text = ins.disassemble();
        ASSERT_EQ(text.compare(0, ins.mnemonic().size(), ins.mnemonic()), 0) << text;
        valid += ins.is_valid();
    }
    EXPECT_GT(valid, 100000u);
    EXPECT_EQ(mipsdecode::mnemonic(InstrId::count), "invalid");
}

} // namespace decoder_test
