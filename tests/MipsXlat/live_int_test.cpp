// The live generator's integer operations driven through the Generator interface: every integer
// two-operand, one-operand and store type, odd float registers through f_odd in both float modes,
// the unaligned loads and stores against the C form's helpers, multiply and divide with their zero
// and overflow paths, relocated immediates, the constructs it refuses, and the batch rules.

#include "MipsXlat/live_generator.hpp"
#include "MipsXlat/operations.hpp"
#include "mips_asm.hpp"
#include "recomp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <sstream>

namespace live_int_test {

using MipsXlat::BinaryOp;
using MipsXlat::BinaryOpType;
using MipsXlat::InstructionContext;
using MipsXlat::LiveGenerator;
using MipsXlat::LiveGeneratorInputs;
using MipsXlat::LiveGeneratorOutput;
using MipsXlat::Operand;
using MipsXlat::RelocType;
using MipsXlat::UnaryOpType;
using mipsdecode::InstrId;
using mipsxlat_test::empty_context;
using Body = std::function<void(const LiveGenerator&)>;

constexpr uint64_t sext(uint32_t v) { return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(v))); }

LiveGeneratorOutput build(const Body& body, const LiveGeneratorInputs& inputs = {}) {
    LiveGenerator generator(1, inputs);
    generator.emit_function_start("func", 0);
    body(generator);
    generator.emit_return(empty_context(), 0);
    generator.emit_function_end();
    return generator.finish();
}

// 256 KB of guest memory from 0x80000000, in host-order words.
struct Memory {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(0x40000);
    uint8_t* rdram() { return bytes.data(); }
    uint32_t& word(uint32_t address) { return *reinterpret_cast<uint32_t*>(bytes.data() + (address - 0x80000000u)); }
};

void run(const LiveGeneratorOutput& out, Memory& memory, recomp_context& ctx) {
    ASSERT_TRUE(out.good);
    out.function_entries.at(0)(memory.rdram(), reinterpret_cast<void*>(&ctx));
}

InstructionContext regs(int rd, int rs, int rt, int sa = 0, uint16_t imm = 0) {
    InstructionContext c;
    c.rd = rd;
    c.rs = rs;
    c.rt = rt;
    c.sa = sa;
    c.imm16 = imm;
    return c;
}


// ---- two-operand integer rows ------------------------------------------------------------------

struct BinaryCase {
    InstrId id;
    uint64_t rs, rt;
    int sa;
    uint16_t imm;
    uint64_t expected;
};

TEST(LiveInt, TwoOperandRows) {
    const uint64_t big = 0x123456789ABCDEF0ull;
    const BinaryCase cases[] = {
        {InstrId::cpu_addu, 0x7FFFFFFF, 1, 0, 0, sext(0x80000000)},
        {InstrId::cpu_add, 0xFFFFFFFFFFFFFFFFull, 2, 0, 0, 1},
        {InstrId::cpu_subu, 0, 1, 0, 0, ~0ull},
        {InstrId::cpu_sub, 0x100000000ull, 1, 0, 0, ~0ull}, // 32-bit: the upper half does not borrow
        {InstrId::cpu_negu, 0, 5, 0, 0, sext(0xFFFFFFFB)},
        {InstrId::cpu_daddu, 0xFFFFFFFFull, 1, 0, 0, 0x100000000ull},
        {InstrId::cpu_dadd, big, big, 0, 0, big + big},
        {InstrId::cpu_dsubu, 0, 1, 0, 0, ~0ull},
        {InstrId::cpu_dsub, big, 0xF0, 0, 0, big - 0xF0},
        {InstrId::cpu_addiu, 0x10, 0, 0, 0xFFF0, 0},
        {InstrId::cpu_addi, 0x7FFFFFF0, 0, 0, 0x0010, sext(0x80000000)},
        {InstrId::cpu_daddiu, 0x80000000ull, 0, 0, 0xFFFF, 0x7FFFFFFFull},
        {InstrId::cpu_daddi, 0, 0, 0, 0x8000, ~0ull - 0x7FFF},
        {InstrId::cpu_and, big, 0xFF00FF00FF00FF00ull, 0, 0, big & 0xFF00FF00FF00FF00ull},
        {InstrId::cpu_or, big, 0xF, 0, 0, big | 0xF},
        {InstrId::cpu_xor, big, ~0ull, 0, 0, ~big},
        {InstrId::cpu_nor, big, 0xF, 0, 0, ~(big | 0xF)},
        {InstrId::cpu_andi, ~0ull, 0, 0, 0x8001, 0x8001}, // zero-extended immediate
        {InstrId::cpu_ori, sext(0x80000000), 0, 0, 0xFFFF, sext(0x8000FFFF)},
        {InstrId::cpu_xori, 0xFFFF, 0, 0, 0xFFFF, 0},
        {InstrId::cpu_sll, 0, 0xFFFFFFFF00000001ull, 31, 0, sext(0x80000000)},
        {InstrId::cpu_srl, 0, 0xFFFFFFFF80000000ull, 4, 0, 0x08000000},
        {InstrId::cpu_sra, 0, 0x0000000180000000ull, 0, 0, sext(0x80000000)}, // sra by 0: sign-extended low word
        {InstrId::cpu_sra, 0, 0xFFFFFFFF7FFFFFFFull, 0, 0, 0x7FFFFFFF},
        {InstrId::cpu_sra, 0, sext(0x80000000), 31, 0, ~0ull},
        {InstrId::cpu_sllv, 33, 1, 0, 0, 2},  // count modulo 32
        {InstrId::cpu_srlv, 36, 0xF0000000, 0, 0, 0x0F000000},
        {InstrId::cpu_srav, 4, sext(0xF0000000), 0, 0, sext(0xFF000000)},
        {InstrId::cpu_dsll, 0, 1, 4, 0, 16},
        {InstrId::cpu_dsll32, 0, 1, 31, 0, 0x8000000000000000ull},
        {InstrId::cpu_dsrl, 0, ~0ull, 4, 0, ~0ull >> 4},
        {InstrId::cpu_dsrl32, 0, ~0ull, 0, 0, 0xFFFFFFFFull},
        {InstrId::cpu_dsra, 0, 0x8000000000000000ull, 4, 0, 0xF800000000000000ull},
        {InstrId::cpu_dsra32, 0, 0x8000000000000000ull, 31, 0, ~0ull},
        {InstrId::cpu_dsllv, 65, 1, 0, 0, 2}, // count modulo 64
        {InstrId::cpu_dsrlv, 64 + 63, ~0ull, 0, 0, 1},
        {InstrId::cpu_dsrav, 60, 0x8000000000000000ull, 0, 0, ~0ull << 3},
        {InstrId::cpu_slt, ~0ull, 0, 0, 0, 1},
        {InstrId::cpu_slt, 0x100000000ull, 1, 0, 0, 0}, // full 64-bit compare
        {InstrId::cpu_sltu, ~0ull, 0, 0, 0, 0},
        {InstrId::cpu_sltu, 0, ~0ull, 0, 0, 1},
        {InstrId::cpu_slti, ~0ull, 0, 0, 0x0000, 1},
        {InstrId::cpu_slti, 5, 0, 0, 0xFFFF, 0},
        {InstrId::cpu_sltiu, 5, 0, 0, 0xFFFF, 1}, // the immediate sign-extended, then unsigned
        {InstrId::cpu_sltiu, ~0ull, 0, 0, 0xFFFF, 0},
    };
    for (const auto& bc : cases) {
        SCOPED_TRACE(std::string(mipsdecode::mnemonic(bc.id)) + " rs=" + std::to_string(bc.rs) +
                     " rt=" + std::to_string(bc.rt));
        const BinaryOp& op = MipsXlat::binary_ops.at(bc.id);
        const auto ic = regs(2, 4, 5, bc.sa, bc.imm);
        const auto out = build([&](const LiveGenerator& g) { g.process_binary_op(op, ic); });
        Memory memory;
        recomp_context ctx{};
        ctx.r4 = bc.rs;
        ctx.r5 = bc.rt;
        run(out, memory, ctx);
        EXPECT_EQ(op.output == Operand::Rt ? ctx.r5 : ctx.r2, bc.expected);
    }
}

TEST(LiveInt, LoadsAndStoresEveryWidth) {
    Memory memory;
    memory.word(0x80000100) = 0x89ABCDEF;
    memory.word(0x80000104) = 0x01234567;
    struct Case {
        InstrId id;
        int16_t offset;
        uint64_t expected;
    };
    const Case loads[] = {
        {InstrId::cpu_lw, 0x100, sext(0x89ABCDEF)}, {InstrId::cpu_lwu, 0x100, 0x89ABCDEF},
        {InstrId::cpu_ld, 0x100, 0x89ABCDEF01234567ull}, {InstrId::cpu_lh, 0x100, sext(0xFFFF89AB)},
        {InstrId::cpu_lhu, 0x102, 0xCDEF},           {InstrId::cpu_lb, 0x101, sext(0xFFFFFFAB)},
        {InstrId::cpu_lbu, 0x103, 0xEF},             {InstrId::cpu_lb, 0x104, 0x01},
    };
    for (const auto& l : loads) {
        SCOPED_TRACE(mipsdecode::mnemonic(l.id));
        // The base is 0x80000000 - 0x10 as a negative 64-bit value, the offset adds the rest back.
        const auto ic = regs(0, 4, 2, 0, uint16_t(l.offset + 0x10));
        const auto out = build([&](const LiveGenerator& g) { g.process_binary_op(MipsXlat::binary_ops.at(l.id), ic); });
        recomp_context ctx{};
        ctx.r4 = sext(0x80000000u) - 0x10;
        run(out, memory, ctx);
        EXPECT_EQ(ctx.r2, l.expected);
    }
    struct Store {
        InstrId id;
        int16_t offset;
        uint32_t word0, word1;
    };
    const Store stores[] = {
        {InstrId::cpu_sw, 0x200, 0x9ABCDEF0, 0},
        {InstrId::cpu_sd, 0x200, 0x12345678, 0x9ABCDEF0},
        {InstrId::cpu_sh, 0x202, 0x0000DEF0, 0},
        {InstrId::cpu_sh, 0x200, 0xDEF00000, 0},
        {InstrId::cpu_sb, 0x201, 0x00F00000, 0},
        {InstrId::cpu_sb, 0x207, 0, 0x000000F0},
    };
    for (const auto& st : stores) {
        SCOPED_TRACE(mipsdecode::mnemonic(st.id));
        Memory m;
        const auto ic = regs(0, 4, 5, 0, uint16_t(st.offset));
        const auto out = build([&](const LiveGenerator& g) { g.process_store_op(MipsXlat::store_ops.at(st.id), ic); });
        recomp_context ctx{};
        ctx.r4 = sext(0x80000000u);
        ctx.r5 = 0x123456789ABCDEF0ull;
        run(out, m, ctx);
        EXPECT_EQ(m.word(0x80000200), st.word0);
        EXPECT_EQ(m.word(0x80000204), st.word1);
    }
}

TEST(LiveInt, OneOperandRows) {
    struct Case {
        InstrId id;
        uint64_t input;
        uint64_t expected;
        bool through_hi_lo; // mthi/mtlo then mfhi/mflo
    };
    const Case cases[] = {
        {InstrId::cpu_mthi, 0x123456789ABCDEF0ull, 0x123456789ABCDEF0ull, true},
        {InstrId::cpu_mtlo, 0xFFFFFFFF00000001ull, 0xFFFFFFFF00000001ull, true},
        {InstrId::cpu_dmtc1, 0x0123456789ABCDEFull, 0x0123456789ABCDEFull, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(mipsdecode::mnemonic(c.id));
        const auto ic = regs(2, 4, 4, 0, 0);
        InstructionContext fc = regs(2, 4, 4);
        fc.fs = 6;
        const auto out = build([&](const LiveGenerator& g) {
            if (c.through_hi_lo) {
                g.process_unary_op(MipsXlat::unary_ops.at(c.id), ic);
                const InstrId back = c.id == InstrId::cpu_mthi ? InstrId::cpu_mfhi : InstrId::cpu_mflo;
                g.process_unary_op(MipsXlat::unary_ops.at(back), ic);
            } else {
                InstructionContext back = fc;
                back.rt = 2;
                g.process_unary_op(MipsXlat::unary_ops.at(c.id), fc);
                g.process_unary_op(MipsXlat::unary_ops.at(InstrId::cpu_dmfc1), back);
            }
        });
        Memory memory;
        recomp_context ctx{};
        ctx.r4 = c.input;
        run(out, memory, ctx);
        EXPECT_EQ(ctx.r2, c.expected);
    }
    // lui forms its constant when the code is generated.
    for (uint16_t imm : {uint16_t{0x8000}, uint16_t{0x7FFF}, uint16_t{0x0001}}) {
        const auto out = build([&](const LiveGenerator& g) {
            g.process_unary_op(MipsXlat::unary_ops.at(InstrId::cpu_lui), regs(0, 0, 2, 0, imm));
        });
        Memory memory;
        recomp_context ctx{};
        run(out, memory, ctx);
        EXPECT_EQ(ctx.r2, sext(uint32_t{imm} << 16));
    }
}

// ---- odd float registers -----------------------------------------------------------------------

struct FloatMode {
    bool fr;
    void point(recomp_context& ctx) const { ctx.f_odd = fr ? &ctx.f1.u32l : &ctx.f0.u32h; }
};

TEST(LiveInt, OddFloatRegistersGoThroughFOdd) {
    Memory memory;
    memory.word(0x80000100) = 0xCAFEF00D;
    for (const FloatMode mode : {FloatMode{false}, FloatMode{true}}) {
        SCOPED_TRACE(mode.fr ? "FR=1" : "FR=0");
        InstructionContext lwc1 = regs(0, 4, 0, 0, 0x100);
        lwc1.ft = 5;
        InstructionContext swc1 = regs(0, 4, 0, 0, 0x104);
        swc1.ft = 3;
        InstructionContext mfc1 = regs(0, 0, 2);
        mfc1.fs = 7;
        InstructionContext mtc1 = regs(0, 0, 6);
        mtc1.fs = 9;
        const auto out = build([&](const LiveGenerator& g) {
            g.process_binary_op(MipsXlat::binary_ops.at(InstrId::cpu_lwc1), lwc1);
            g.process_store_op(MipsXlat::store_ops.at(InstrId::cpu_swc1), swc1);
            g.process_unary_op(MipsXlat::unary_ops.at(InstrId::cpu_mfc1), mfc1);
            g.process_unary_op(MipsXlat::unary_ops.at(InstrId::cpu_mtc1), mtc1);
        });
        recomp_context ctx{};
        mode.point(ctx);
        ctx.r4 = sext(0x80000000);
        ctx.r6 = 0x1111111122222222ull;
        ctx.f4.u64 = 0x4444444400000004ull;
        ctx.f2.u32h = 0xAAAA0002; // odd 3 in FR=0
        ctx.f3.u32l = 0xBBBB0003; // odd 3 in FR=1
        ctx.f6.u32h = 0x80000006; // odd 7 in FR=0
        ctx.f7.u32l = 0x80000007; // odd 7 in FR=1
        run(out, memory, ctx);
        if (!mode.fr) {
            EXPECT_EQ(ctx.f4.u64, 0xCAFEF00D00000004ull) << "lwc1 $f5 writes the high word of $f4";
            EXPECT_EQ(ctx.f5.u64, 0u);
            EXPECT_EQ(memory.word(0x80000104), 0xAAAA0002u);
            EXPECT_EQ(ctx.r2, sext(0x80000006));
            EXPECT_EQ(ctx.f8.u32h, 0x22222222u);
            EXPECT_EQ(ctx.f9.u64, 0u);
        } else {
            EXPECT_EQ(ctx.f5.u32l, 0xCAFEF00Du);
            EXPECT_EQ(ctx.f4.u64, 0x4444444400000004ull);
            EXPECT_EQ(memory.word(0x80000104), 0xBBBB0003u);
            EXPECT_EQ(ctx.r2, sext(0x80000007));
            EXPECT_EQ(ctx.f9.u32l, 0x22222222u);
            EXPECT_EQ(ctx.f8.u64, 0u);
        }
    }
}

TEST(LiveInt, EvenLowWordsAndWholeRegisterMoves) {
    Memory memory;
    memory.word(0x80000100) = 0x3F800000;
    InstructionContext lwc1 = regs(0, 4, 0, 0, 0x100);
    lwc1.ft = 2;
    InstructionContext movs;
    movs.fd = 10;
    movs.fs = 12;
    InstructionContext movd;
    movd.fd = 14;
    movd.fs = 12;
    const auto out = build([&](const LiveGenerator& g) {
        g.process_binary_op(MipsXlat::binary_ops.at(InstrId::cpu_lwc1), lwc1);
        g.process_unary_op(MipsXlat::unary_ops.at(InstrId::cpu_mov_s), movs);
        g.process_unary_op(MipsXlat::unary_ops.at(InstrId::cpu_mov_d), movd);
    });
    recomp_context ctx{};
    FloatMode{false}.point(ctx);
    ctx.r4 = sext(0x80000000);
    ctx.f2.u64 = 0x9999999900000000ull;
    ctx.f12.u64 = 0x4000000041200000ull; // high word: odd register 13 in FR=0
    run(out, memory, ctx);
    EXPECT_EQ(ctx.f2.u64, 0x999999993F800000ull) << "lwc1 into an even register writes its low word only";
    EXPECT_EQ(ctx.f10.u64, 0x4000000041200000ull) << "mov.s copies all 8 bytes";
    EXPECT_EQ(ctx.f14.u64, 0x4000000041200000ull);
}

// ---- unaligned loads and stores against the C form ---------------------------------------------

TEST(LiveInt, UnalignedLoadsMatchTheCForm) {
    std::mt19937_64 random(23);
    struct Case {
        InstrId id;
        int units;
    };
    for (const Case c : {Case{InstrId::cpu_lwl, 4}, Case{InstrId::cpu_lwr, 4}, Case{InstrId::cpu_ldl, 8},
                         Case{InstrId::cpu_ldr, 8}}) {
        for (int m = 0; m < c.units; ++m) {
            SCOPED_TRACE(std::string(mipsdecode::mnemonic(c.id)) + " misalignment " + std::to_string(m));
            Memory memory;
            for (uint32_t a = 0x80000100; a < 0x80000120; a += 4) {
                memory.word(a) = static_cast<uint32_t>(random());
            }
            const uint64_t initial = random();
            const auto ic = regs(0, 4, 2, 0, uint16_t(0x108 + m));
            const auto out = build([&](const LiveGenerator& g) { g.process_binary_op(MipsXlat::binary_ops.at(c.id), ic); });
            recomp_context ctx{};
            ctx.r4 = sext(0x80000000);
            ctx.r2 = initial;
            run(out, memory, ctx);
            uint8_t* rdram = memory.rdram();
            const gpr base = ctx.r4;
            const gpr offset = 0x108 + m;
            gpr expected = 0;
            switch (c.id) {
            case InstrId::cpu_lwl: expected = do_lwl(rdram, initial, base, offset); break;
            case InstrId::cpu_lwr: expected = do_lwr(rdram, initial, base, offset); break;
            case InstrId::cpu_ldl: expected = do_ldl(rdram, initial, base, offset); break;
            default: expected = do_ldr(rdram, initial, base, offset); break;
            }
            if (c.id == InstrId::cpu_lwr && m < 3) {
                // A partial lwr keeps bits 63..32 of the register; the low word is the C form's.
                EXPECT_EQ(ctx.r2 & 0xFFFFFFFFu, expected & 0xFFFFFFFFu);
                EXPECT_EQ(ctx.r2 >> 32, initial >> 32);
            } else {
                EXPECT_EQ(ctx.r2, expected);
            }
        }
    }
}

TEST(LiveInt, UnalignedStoresMatchTheCForm) {
    std::mt19937_64 random(24);
    struct Case {
        InstrId id;
        int units;
    };
    for (const Case c : {Case{InstrId::cpu_swl, 4}, Case{InstrId::cpu_swr, 4}, Case{InstrId::cpu_sdl, 8},
                         Case{InstrId::cpu_sdr, 8}}) {
        for (int m = 0; m < c.units; ++m) {
            SCOPED_TRACE(std::string(mipsdecode::mnemonic(c.id)) + " misalignment " + std::to_string(m));
            Memory live;
            for (uint32_t a = 0x80000100; a < 0x80000120; a += 4) {
                live.word(a) = static_cast<uint32_t>(random());
            }
            Memory reference = live;
            const uint64_t value = random();
            const auto ic = regs(0, 4, 5, 0, uint16_t(0x108 + m));
            const auto out = build([&](const LiveGenerator& g) { g.process_store_op(MipsXlat::store_ops.at(c.id), ic); });
            recomp_context ctx{};
            ctx.r4 = sext(0x80000000);
            ctx.r5 = value;
            run(out, live, ctx);
            uint8_t* rdram = reference.rdram();
            const gpr offset = 0x108 + m;
            switch (c.id) {
            case InstrId::cpu_swl: do_swl(rdram, offset, ctx.r4, value); break;
            case InstrId::cpu_swr: do_swr(rdram, offset, ctx.r4, value); break;
            case InstrId::cpu_sdl: do_sdl(rdram, offset, ctx.r4, value); break;
            default: do_sdr(rdram, offset, ctx.r4, value); break;
            }
            EXPECT_EQ(live.bytes, reference.bytes);
        }
    }
}

// ---- multiply and divide -----------------------------------------------------------------------

struct MulDivCase {
    InstrId id;
    uint64_t a, b;
    uint64_t hi, lo;
};

TEST(LiveInt, MultiplyAndDivide) {
    const uint64_t min64 = 0x8000000000000000ull;
    const MulDivCase cases[] = {
        {InstrId::cpu_mult, sext(0x80000000), 2, ~0ull, 0},
        {InstrId::cpu_mult, 0xFFFFFFFF00000003ull, sext(0xFFFFFFFE), ~0ull, sext(0xFFFFFFFA)}, // upper halves ignored
        {InstrId::cpu_multu, 0xFFFFFFFF, 0xFFFFFFFF, sext(0xFFFFFFFE), 1},
        {InstrId::cpu_multu, 0x80000000, 2, 1, 0},
        {InstrId::cpu_dmult, ~0ull, ~0ull, 0, 1},
        {InstrId::cpu_dmult, min64, 2, ~0ull, 0},
        {InstrId::cpu_dmultu, ~0ull, ~0ull, ~0ull - 1, 1},
        {InstrId::cpu_div, 7, sext(0xFFFFFFFE), 1, sext(0xFFFFFFFD)},
        {InstrId::cpu_div, sext(0x80000000), ~0ull, 0, sext(0x80000000)},  // the 32-bit overflow
        {InstrId::cpu_div, 5, 0, 5, ~0ull},                                  // by 0, non-negative
        {InstrId::cpu_div, 0, 0, 0, ~0ull},
        {InstrId::cpu_div, sext(0xFFFFFFF0), 0, sext(0xFFFFFFF0), 1},       // by 0, negative
        {InstrId::cpu_divu, 0xFFFFFFFF, 2, 1, sext(0x7FFFFFFF)},
        {InstrId::cpu_divu, 0x80000000, 1, 0, sext(0x80000000)},
        {InstrId::cpu_divu, 0x80000005, 0, sext(0x80000005), ~0ull},
        {InstrId::cpu_ddiv, min64, ~0ull, 0, min64},                          // no trap
        {InstrId::cpu_ddiv, ~0ull - 6, 2, ~0ull, ~0ull - 2},
        {InstrId::cpu_ddiv, min64, 0, min64, 1},
        {InstrId::cpu_ddiv, 9, 0, 9, ~0ull},
        {InstrId::cpu_ddivu, ~0ull, 0x10, 0xF, ~0ull >> 4},
        {InstrId::cpu_ddivu, 77, 0, 77, ~0ull},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(mipsdecode::mnemonic(c.id)) + " " + std::to_string(c.a) + " " + std::to_string(c.b));
        const auto out = build([&](const LiveGenerator& g) {
            g.emit_muldiv(c.id, 4, 5);
            g.process_unary_op(MipsXlat::unary_ops.at(InstrId::cpu_mfhi), regs(2, 0, 0));
            g.process_unary_op(MipsXlat::unary_ops.at(InstrId::cpu_mflo), regs(3, 0, 0));
        });
        Memory memory;
        recomp_context ctx{};
        ctx.r4 = c.a;
        ctx.r5 = c.b;
        run(out, memory, ctx);
        EXPECT_EQ(ctx.r2, c.hi);
        EXPECT_EQ(ctx.r3, c.lo);
        // The C form's helpers agree on every case.
        uint64_t lo = 0, hi = 0;
        switch (c.id) {
        case InstrId::cpu_div: DIV32(int32_t(c.a), int32_t(c.b), &lo, &hi); break;
        case InstrId::cpu_divu: DIVU32(uint32_t(c.a), uint32_t(c.b), &lo, &hi); break;
        case InstrId::cpu_ddiv: DDIV(int64_t(c.a), int64_t(c.b), &lo, &hi); break;
        case InstrId::cpu_ddivu: DDIVU(c.a, c.b, &lo, &hi); break;
        case InstrId::cpu_dmult: DMULT(int64_t(c.a), int64_t(c.b), &lo, &hi); break;
        case InstrId::cpu_dmultu: DMULTU(c.a, c.b, &lo, &hi); break;
        default: lo = c.lo; hi = c.hi; break;
        }
        EXPECT_EQ(hi, c.hi);
        EXPECT_EQ(lo, c.lo);
    }
    // Register 0 reads as 0 and an id that is no multiply or divide emits nothing.
    const auto zero = build([](const LiveGenerator& g) {
        g.emit_muldiv(InstrId::cpu_ddivu, 4, 0);
        g.process_unary_op(MipsXlat::unary_ops.at(InstrId::cpu_mflo), regs(3, 0, 0));
    });
    const auto plain = build([](const LiveGenerator&) {});
    const auto other = build([](const LiveGenerator& g) { g.emit_muldiv(InstrId::cpu_addu, 4, 5); });
    ASSERT_TRUE(other.good);
    EXPECT_EQ(other.code_size, plain.code_size);
    Memory memory;
    recomp_context ctx{};
    ctx.r4 = 3;
    run(zero, memory, ctx);
    EXPECT_EQ(ctx.r3, ~0ull);
}

// ---- relocated immediates ----------------------------------------------------------------------

TEST(LiveInt, RelocatedHalvesRebuildTheAddress) {
    // Bit 15 of the placed address is set, so %hi rounds up and %lo is negative.
    std::vector<int32_t> local = {int32_t(0x80028000), int32_t(0x80030000)};
    std::vector<int32_t> game = {int32_t(0x8001F000)};
    LiveGeneratorInputs inputs;
    inputs.local_section_addresses = local.data();
    inputs.reference_section_addresses = game.data();
    struct Case {
        uint16_t section;
        uint32_t offset;
        bool reference;
        uint32_t expected;
    };
    const Case cases[] = {
        {0, 0x0, false, 0x80028000}, {0, 0x7FF8, false, 0x8002FFF8}, {1, 0x8010, false, 0x80038010},
        {0, 0x8000, true, 0x80027000},
    };
    Memory memory;
    memory.word(0x80027000) = 0x5555AAAA;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        auto reloc = [&](RelocType type, InstructionContext ic) {
            ic.reloc_type = type;
            ic.reloc_section_index = c.section;
            ic.reloc_target_section_offset = c.offset;
            ic.reloc_tag_as_reference = c.reference;
            return ic;
        };
        const auto out = build(
            [&](const LiveGenerator& g) {
                g.process_unary_op(MipsXlat::unary_ops.at(InstrId::cpu_lui), reloc(RelocType::R_MIPS_HI16, regs(0, 0, 2)));
                g.process_binary_op(MipsXlat::binary_ops.at(InstrId::cpu_addiu), reloc(RelocType::R_MIPS_LO16, regs(0, 2, 3)));
                g.process_unary_op(MipsXlat::unary_ops.at(InstrId::cpu_lui), reloc(RelocType::R_MIPS_HI16, regs(0, 0, 6)));
                g.process_store_op(MipsXlat::store_ops.at(InstrId::cpu_sw), reloc(RelocType::R_MIPS_LO16, regs(0, 6, 7)));
                g.process_binary_op(MipsXlat::binary_ops.at(InstrId::cpu_lw), reloc(RelocType::R_MIPS_LO16, regs(0, 6, 8)));
            },
            inputs);
        recomp_context ctx{};
        ctx.r7 = 0x1234;
        run(out, memory, ctx);
        EXPECT_EQ(ctx.r3, sext(c.expected));
        EXPECT_EQ(ctx.r8, 0x1234u) << "the store and load reach the relocated address";
        EXPECT_EQ(memory.word(c.expected), 0x1234u);
    }
}

// ---- refusals ----------------------------------------------------------------------------------

TEST(LiveInt, RefusedConstructsLeaveTheOutputNotGood) {
    using B = BinaryOpType;
    using U = UnaryOpType;
    using O = Operand;
    const auto binary = [](BinaryOp op, InstructionContext ic = regs(2, 4, 5)) -> Body {
        return [=](const LiveGenerator& g) { g.process_binary_op(op, ic); };
    };
    const auto unary = [](MipsXlat::UnaryOp op, InstructionContext ic = regs(2, 4, 5)) -> Body {
        return [=](const LiveGenerator& g) { g.process_unary_op(op, ic); };
    };
    const auto relocated = [](RelocType type, InstructionContext ic) {
        ic.reloc_type = type;
        return ic;
    };
    std::vector<int32_t> sections = {int32_t(0x80100000)};
    LiveGeneratorInputs inputs;
    inputs.local_section_addresses = sections.data();
    const auto plain_ops = [](O a, O b) { return MipsXlat::BinaryOperands{{U::None, U::None}, {a, b}}; };
    struct Case {
        const char* what;
        Body body;
    };
    const Case cases[] = {
        {"AlwaysTrue", binary({B::AlwaysTrue, O::Cop1cs, plain_ops(O::Rs, O::Rt)})},
        {"low-word input", binary({B::Add32, O::Rd, plain_ops(O::FsU32L, O::Rt)})},
        {"low-word output of an add", binary({B::Add32, O::FdU32L, plain_ops(O::Rs, O::Rt)})},
        {"high-word operand", binary({B::Add64, O::Rd, plain_ops(O::FsU32H, O::Rt)})},
        {"high-word output", unary({U::None, O::FdU32H, O::Rt})},
        {"input 0 masked", binary({B::Sll32, O::Rd, {{U::Mask5, U::None}, {O::Rs, O::Rt}}})},
        {"input 1 as ToU32", binary({B::Sll32, O::Rd, {{U::None, U::ToU32}, {O::Rs, O::Rt}}})},
        {"ToU32 as a one-operand type", unary({U::ToU32, O::Rd, O::Rs})},
        {"ToS64 as a one-operand type", unary({U::ToS64, O::Rd, O::Rs})},
        {"ToU64 as a one-operand type", unary({U::ToU64, O::Rd, O::Rs})},
        {"Mask5 as a one-operand type", unary({U::Mask5, O::Rd, O::Rs})},
        {"Mask6 as a one-operand type", unary({U::Mask6, O::Rd, O::Rs})},
        {"low words on both sides", unary({U::None, O::FdU32L, O::FsU32L})},
        {"lui of a register", unary({U::Lui, O::Rd, O::Rs})},
        {"LO16 on an or", binary(MipsXlat::binary_ops.at(InstrId::cpu_ori), relocated(RelocType::R_MIPS_LO16, regs(0, 4, 2)))},
        {"LO16 on a shift", binary(MipsXlat::binary_ops.at(InstrId::cpu_sllv), relocated(RelocType::R_MIPS_LO16, regs(2, 4, 5)))},
        {"LO16 on an add of two registers", binary(MipsXlat::binary_ops.at(InstrId::cpu_addu), relocated(RelocType::R_MIPS_LO16, regs(2, 4, 5)))},
        {"HI16 on an add", binary(MipsXlat::binary_ops.at(InstrId::cpu_addiu), relocated(RelocType::R_MIPS_HI16, regs(0, 4, 2)))},
        {"LO16 on lui", unary(MipsXlat::unary_ops.at(InstrId::cpu_lui), relocated(RelocType::R_MIPS_LO16, regs(0, 0, 2)))},
        {"26-bit relocation on lui", unary(MipsXlat::unary_ops.at(InstrId::cpu_lui), relocated(RelocType::R_MIPS_26, regs(0, 0, 2)))},
        {"HI16 on a store",
         [&](const LiveGenerator& g) {
             g.process_store_op(MipsXlat::store_ops.at(InstrId::cpu_sw), relocated(RelocType::R_MIPS_HI16, regs(0, 4, 5)));
         }},
        {"26-bit relocation on a store",
         [&](const LiveGenerator& g) {
             g.process_store_op(MipsXlat::store_ops.at(InstrId::cpu_sb), relocated(RelocType::R_MIPS_26, regs(0, 4, 5)));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LiveGenerator generator(1, inputs);
        generator.emit_function_start("func", 0);
        c.body(generator);
        EXPECT_TRUE(generator.has_failed());
        generator.emit_return(empty_context(), 0);
        generator.emit_function_end();
        const auto out = generator.finish();
        EXPECT_FALSE(out.good);
        EXPECT_EQ(out.code, nullptr);
    }
    // The relocations the Part allows translate.
    const auto allowed = build(
        [&](const LiveGenerator& g) {
            g.process_binary_op(MipsXlat::binary_ops.at(InstrId::cpu_daddiu), relocated(RelocType::R_MIPS_LO16, regs(0, 4, 2)));
            g.process_binary_op(MipsXlat::binary_ops.at(InstrId::cpu_lbu), relocated(RelocType::R_MIPS_LO16, regs(0, 4, 3)));
            g.process_store_op(MipsXlat::store_ops.at(InstrId::cpu_sh), relocated(RelocType::R_MIPS_LO16, regs(0, 4, 5)));
        },
        inputs);
    EXPECT_TRUE(allowed.good);
}

// ---- the batch rules ---------------------------------------------------------------------------

using namespace mipsxlat_test::enc;

TEST(LiveInt, BatchStopsAtTheFirstFunctionThatFails) {
    MipsXlat::Context context;
    using mipsxlat_test::add_function;
    using mipsxlat_test::kBase;
    add_function(context, "first", kBase + 0x100, {addiu(2, 0, 1), jr(31), nop});
    // ori with a %lo relocation: the C form takes it, the live generator does not.
    const uint32_t ori = i(0x0D, 2, 2, 0);
    add_function(context, "refused", kBase + 0x200, {lui(2, 0), ori, jr(31), nop});
    add_function(context, "third", kBase + 0x300, {addiu(2, 0, 3), jr(31), nop});
    MipsXlat::Reloc lo;
    lo.address = kBase + 0x204;
    lo.type = RelocType::R_MIPS_LO16;
    lo.target_section = 0;
    lo.target_section_offset = 0x10;
    context.sections[0].relocs = {lo};

    std::vector<int32_t> local = {int32_t(kBase)};
    LiveGeneratorInputs inputs;
    inputs.local_section_addresses = local.data();
    LiveGenerator generator(context.functions.size(), inputs);
    std::vector<size_t> compiled;
    std::ostringstream scratch;
    for (size_t k = 0; k < context.functions.size(); ++k) {
        if (!MipsXlat::recompile_function_live(generator, context, k, scratch, {}, true)) {
            break; // as the code handle does
        }
        compiled.push_back(k);
    }
    EXPECT_EQ(compiled, std::vector<size_t>{0});
    EXPECT_FALSE(generator.finish().good);

    // Without the refused function the same batch compiles and runs.
    LiveGenerator good_generator(context.functions.size(), inputs);
    ASSERT_TRUE(MipsXlat::recompile_function_live(good_generator, context, 0, scratch, {}, true));
    ASSERT_TRUE(MipsXlat::recompile_function_live(good_generator, context, 2, scratch, {}, true));
    const auto out = good_generator.finish();
    ASSERT_TRUE(out.good);
    EXPECT_EQ(out.function_entries[1], nullptr);
    Memory memory;
    recomp_context ctx{};
    out.function_entries[2](memory.rdram(), &ctx);
    EXPECT_EQ(ctx.r2, 3u);
}

TEST(LiveInt, JumpTablesOfRelocatableSectionsUseTheGameSectionIndex) {
    // The Context's section 0 stands at index 2 of the local table.
    MipsXlat::Context context;
    context.sections.resize(1);
    context.sections[0].ram_addr = 0x80000000;
    context.sections[0].relocatable = true;
    std::vector<int32_t> local = {0, 0x7000, int32_t(0x80500000)};
    LiveGeneratorInputs inputs;
    inputs.local_section_addresses = local.data();
    inputs.game_section_indices = {0x10002}; // only the low 16 bits count
    MipsXlat::JumpTable table;
    table.vram = 0x80000400;
    table.jr_vram = 0x80000040;
    table.section_index = 0;
    table.entries = {0x80000010, 0x80000020};
    const auto body = [&](const LiveGenerator& g) {
        g.emit_switch(context, table, 4);
        g.emit_label("L_80000010");
        g.process_binary_op(MipsXlat::binary_ops.at(InstrId::cpu_addiu), regs(0, 0, 2, 0, 10));
        g.emit_return(context, 0);
        g.emit_label("L_80000020");
        g.process_binary_op(MipsXlat::binary_ops.at(InstrId::cpu_addiu), regs(0, 0, 2, 0, 20));
    };
    const auto out = build(body, inputs);
    ASSERT_TRUE(out.good);
    for (const auto& [value, expected] : {std::pair{0x80500404u, 20u}, std::pair{0x80500400u, 10u}}) {
        Memory memory;
        recomp_context ctx{};
        ctx.r4 = sext(value);
        run(out, memory, ctx);
        EXPECT_EQ(ctx.r2, expected);
    }
    // An index list that does not cover the table's section is refused, not read past its end.
    MipsXlat::Context two = context;
    two.sections.resize(2, context.sections[0]);
    MipsXlat::JumpTable far = table;
    far.section_index = 1;
    LiveGeneratorInputs short_inputs = inputs;
    short_inputs.game_section_indices = {2};
    const auto refused = build(
        [&](const LiveGenerator& g) {
            g.emit_switch(two, far, 4);
            g.emit_label("L_80000010");
            g.emit_label("L_80000020");
        },
        short_inputs);
    EXPECT_FALSE(refused.good);
}

} // namespace live_int_test
