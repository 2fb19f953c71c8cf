// The live generator's float operations: hand-encoded MIPS functions translated by the driver,
// compiled as one batch and run on a register file in either float register mode; and the float
// constructs the generator refuses.

#include "MipsXlat/live_generator.hpp"
#include "MipsXlat/operations.hpp"
#include "live_float_support.hpp"
#include "test_support/child_process.hpp"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <functional>
#include <limits>

namespace live_float_test {

using namespace mipsxlat_test;
using namespace mipsxlat_test::fenc;
using MipsXlat::BinaryOp;
using MipsXlat::InstructionContext;
using MipsXlat::LiveGenerator;
using MipsXlat::Operand;
using MipsXlat::UnaryOp;
using B = MipsXlat::BinaryOpType;
using U = MipsXlat::UnaryOpType;

constexpr uint32_t kSentinel = 0xDEADBEEF;
const float kNanF = std::numeric_limits<float>::quiet_NaN();
const double kNan = std::numeric_limits<double>::quiet_NaN();

// Every test leaves the thread in the default rounding mode.
class LiveFloat : public testing::Test {
protected:
    ~LiveFloat() override { std::fesetround(FE_TONEAREST); }
};

int64_t sext(uint32_t v) { return static_cast<int32_t>(v); }

template <typename T>
T host_op(int op, T a, T b) {
    volatile T x = a, y = b; // computed at run time, in the current rounding mode
    switch (op) {
    case 0: return x + y;
    case 1: return x - y;
    case 2: return x * y;
    default: return x / y;
    }
}

TEST_F(LiveFloat, ArithmeticMatchesTheHostAndLeavesTheHighWordOfSingles) {
    using Encoder = uint32_t (*)(Fmt, int, int, int);
    const Encoder ops[] = {add, sub, mul, div};
    FloatBatch batch;
    for (Encoder e : ops) {
        batch.add({e(S, 4, 6, 8)});
        batch.add({e(D, 4, 6, 8)});
    }
    ASSERT_TRUE(batch.compile());
    const std::pair<double, double> values[] = {{1.5, 0.25}, {1.0, 3.0}, {-2.5, 1e-3}, {1e30, 1e30}, {3.0e38, 10.0},
                                                {0.0, 0.0},  {kNan, 1.0}, {-0.0, 0.0}};
    for (int mode = 0; mode < 4; ++mode) {
        for (int op = 0; op < 4; ++op) {
            for (auto [x, y] : values) {
                SCOPED_TRACE(testing::Message() << "mode " << mode << " op " << op << " " << x << ", " << y);
                static constexpr int host_modes[] = {FE_TONEAREST, FE_TOWARDZERO, FE_UPWARD, FE_DOWNWARD};
                std::fesetround(host_modes[mode]);
                recomp_context ctx{};
                set_float_mode(ctx, false);
                ctx.f4.u32h = kSentinel;
                ctx.f6.fl = static_cast<float>(x);
                ctx.f8.fl = static_cast<float>(y);
                batch.run(2 * op, ctx);
                const float want_s = host_op(op, static_cast<float>(x), static_cast<float>(y));
                EXPECT_EQ(ctx.f4.u32l, bits(want_s));
                EXPECT_EQ(ctx.f4.u32h, kSentinel) << "a single result writes only its word";
                ctx.f6.d = x;
                ctx.f8.d = y;
                batch.run(2 * op + 1, ctx);
                EXPECT_EQ(ctx.f4.u64, bits(host_op(op, x, y)));
            }
        }
    }
}

// The sixteen conditions fold onto four ordered relations (false, equal, less, less-or-equal): an
// unordered condition with a NaN operand is false here, where the processor answers true.
bool folded(uint32_t cond, double a, double b) {
    switch ((cond & 7) >> 1) {
    case 0: return false;
    case 1: return a == b;
    case 2: return a < b;
    default: return a <= b;
    }
}

TEST_F(LiveFloat, EveryCompareSetsTheFlagThatBc1tAndBc1fTest) {
    FloatBatch batch;
    // r2 bit 0: bc1t fell through; bit 1: bc1f fell through.
    for (Fmt f : {S, D}) {
        for (uint32_t cond = 0; cond < 16; ++cond) {
            batch.add({c(f, cond, 12, 14), bc1t(2), enc::nop, ori(2, 2, 1), bc1f(2), enc::nop, ori(2, 2, 2)});
        }
    }
    ASSERT_TRUE(batch.compile());
    const std::pair<double, double> values[] = {{1.0, 2.0}, {2.0, 1.0}, {2.0, 2.0}, {kNan, 1.0}, {-0.0, 0.0}};
    size_t index = 0;
    for (Fmt f : {S, D}) {
        for (uint32_t cond = 0; cond < 16; ++cond, ++index) {
            for (auto [x, y] : values) {
                SCOPED_TRACE(testing::Message() << (f == S ? "s" : "d") << " cond " << cond << " " << x << ", " << y);
                recomp_context ctx{};
                set_float_mode(ctx, false);
                if (f == S) {
                    ctx.f12.fl = static_cast<float>(x);
                    ctx.f14.fl = static_cast<float>(y);
                } else {
                    ctx.f12.d = x;
                    ctx.f14.d = y;
                }
                batch.run(index, ctx);
                EXPECT_EQ(ctx.r2, folded(cond, x, y) ? 2u : 1u);
            }
        }
    }
}

struct Conversion {
    const char* name;
    uint32_t instr;  // reads f12, writes f2
    bool double_in;  // f12 holds a double (else a single)
    double value;
    uint32_t mode;   // guest rounding mode, set by ctc1 first
    bool wide_out;   // f2 holds 64 bits (else its low word)
    int64_t want;
};

TEST_F(LiveFloat, ConversionsToIntegersRoundAsEachInstructionAsks) {
    const uint32_t invalid32 = 0x80000000u;
    const Conversion cases[] = {
        {"round.w.s tie", round_w(S, 2, 12), false, 2.5, 0, false, 3},
        {"round.w.s negative tie", round_w(S, 2, 12), false, -2.5, 0, false, -3},
        {"round.w.s ignores the mode", round_w(S, 2, 12), false, 2.25, 2, false, 2},
        {"round.w.d tie", round_w(D, 2, 12), true, -3.5, 0, false, -4},
        {"cvt.w.s nearest even", cvt_w(S, 2, 12), false, 2.5, 0, false, 2},
        {"cvt.w.s toward zero", cvt_w(S, 2, 12), false, -2.75, 1, false, -2},
        {"cvt.w.s upward", cvt_w(S, 2, 12), false, 2.25, 2, false, 3},
        {"cvt.w.s downward", cvt_w(S, 2, 12), false, -2.25, 3, false, -3},
        {"cvt.w.d nearest", cvt_w(D, 2, 12), true, 3.5, 0, false, 4},
        {"cvt.w.d out of range", cvt_w(D, 2, 12), true, 1e30, 0, false, 0},
        {"cvt.l.s", cvt_l(S, 2, 12), false, -3.5, 0, true, -4},
        {"cvt.l.d", cvt_l(D, 2, 12), true, 6e12 + 0.5, 2, true, 6000000000001},
        {"ceil.w.s NaN", ceil_w(S, 2, 12), false, kNan, 0, false, sext(invalid32)},
        {"ceil.w.s", ceil_w(S, 2, 12), false, 2.1, 0, false, 3},
        {"ceil.w.d negative", ceil_w(D, 2, 12), true, -2.9, 0, false, -2},
        {"ceil.w.d out of range", ceil_w(D, 2, 12), true, 1e10, 0, false, sext(invalid32)},
        {"floor.w.s", floor_w(S, 2, 12), false, -2.1, 0, false, -3},
        {"floor.w.d NaN", floor_w(D, 2, 12), true, kNan, 0, false, sext(invalid32)},
        {"floor.w.d ignores the mode", floor_w(D, 2, 12), true, 7.9, 2, false, 7},
        {"trunc.w.s", trunc_w(S, 2, 12), false, -2.7, 2, false, -2},
        {"trunc.w.d NaN", trunc_w(D, 2, 12), true, kNan, 0, false, sext(invalid32)},
    };
    FloatBatch batch;
    for (const auto& cv : cases) {
        batch.add({enc::ctc1(4, 31), cv.instr});
    }
    ASSERT_TRUE(batch.compile());
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& cv = cases[i];
        SCOPED_TRACE(cv.name);
        recomp_context ctx{};
        set_float_mode(ctx, false);
        ctx.r4 = cv.mode;
        ctx.f2.u64 = 0x1111111122222222ull;
        if (cv.double_in) {
            ctx.f12.d = cv.value;
        } else {
            ctx.f12.fl = static_cast<float>(cv.value);
        }
        batch.run(i, ctx);
        std::fesetround(FE_TONEAREST);
        if (cv.wide_out) {
            EXPECT_EQ(static_cast<int64_t>(ctx.f2.u64), cv.want);
        } else {
            EXPECT_EQ(ctx.f2.u32l, static_cast<uint32_t>(cv.want));
            EXPECT_EQ(ctx.f2.u32h, 0x11111111u) << "a word result leaves the high word";
        }
    }
}

// The doubleword round, ceil and floor forms have no table rows; the generator still translates
// them, through the same support functions.
TEST_F(LiveFloat, DoublewordRoundCeilAndFloorThroughTheGenerator) {
    struct Case {
        U type;
        Operand input;
        double value;
        int64_t want;
    };
    const int64_t invalid64 = std::numeric_limits<int64_t>::min();
    const Case cases[] = {
        {U::RoundLS, Operand::Fs, -2.5, -3},          {U::RoundLD, Operand::FsDouble, 1e15 + 0.5, 1000000000000001},
        {U::CeilLS, Operand::Fs, -0.5, 0},            {U::CeilLD, Operand::FsDouble, 1e19, invalid64},
        {U::FloorLS, Operand::Fs, kNan, invalid64},   {U::FloorLD, Operand::FsDouble, -1e12 - 0.25, -1000000000001},
        {U::TruncLS, Operand::Fs, -7.75, -7},         {U::TruncLD, Operand::FsDouble, kNan, invalid64},
    };
    LiveGenerator generator(std::size(cases), {});
    InstructionContext ic;
    ic.fd = 2;
    ic.fs = 12;
    for (size_t i = 0; i < std::size(cases); ++i) {
        generator.emit_function_start("f" + std::to_string(i), i);
        generator.process_unary_op(UnaryOp{cases[i].type, Operand::FdU64, cases[i].input}, ic);
        generator.emit_return(MipsXlat::Context{}, i);
        generator.emit_function_end();
    }
    auto out = generator.finish();
    ASSERT_TRUE(out.good);
    std::vector<uint8_t> memory(64);
    for (size_t i = 0; i < std::size(cases); ++i) {
        recomp_context ctx{};
        if (cases[i].input == Operand::Fs) {
            ctx.f12.fl = static_cast<float>(cases[i].value);
        } else {
            ctx.f12.d = cases[i].value;
        }
        out.function_entries[i](memory.data(), &ctx);
        EXPECT_EQ(static_cast<int64_t>(ctx.f2.u64), cases[i].want) << i;
    }
}

TEST_F(LiveFloat, ConversionsToFloatsFollowTheRoundingMode) {
    struct Case {
        const char* name;
        uint32_t instr; // reads f12, writes f2
        std::function<void(recomp_context&)> input;
        std::function<uint64_t()> want; // run on the host in the same mode
        bool wide_out;
    };
    volatile int32_t i32 = 16777217;
    volatile int64_t i64 = 9007199254740993;
    volatile double third = 1.0 / 3.0;
    volatile float tenth = 0.1f;
    const Case cases[] = {
        {"cvt.s.w", cvt_s(W, 2, 12), [&](auto& c) { c.f12.u32l = static_cast<uint32_t>(i32); },
         [&] { return uint64_t{bits(static_cast<float>(i32))}; }, false},
        {"cvt.d.w", cvt_d(W, 2, 12), [&](auto& c) { c.f12.u32l = static_cast<uint32_t>(-7); },
         [&] { return bits(-7.0); }, true},
        {"cvt.s.l", cvt_s(L, 2, 12), [&](auto& c) { c.f12.u64 = static_cast<uint64_t>(i64); },
         [&] { return uint64_t{bits(static_cast<float>(i64))}; }, false},
        {"cvt.d.l", cvt_d(L, 2, 12), [&](auto& c) { c.f12.u64 = static_cast<uint64_t>(i64); },
         [&] { return bits(static_cast<double>(i64)); }, true},
        {"cvt.s.d", cvt_s(D, 2, 12), [&](auto& c) { c.f12.d = third; },
         [&] { return uint64_t{bits(static_cast<float>(third))}; }, false},
        {"cvt.d.s", cvt_d(S, 2, 12), [&](auto& c) { c.f12.fl = tenth; },
         [&] { return bits(static_cast<double>(tenth)); }, true},
    };
    FloatBatch batch;
    for (const auto& cv : cases) {
        batch.add({enc::ctc1(4, 31), cv.instr});
    }
    ASSERT_TRUE(batch.compile());
    static constexpr int host_modes[] = {FE_TONEAREST, FE_TOWARDZERO, FE_UPWARD, FE_DOWNWARD};
    for (uint32_t mode = 0; mode < 4; ++mode) {
        for (size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE(testing::Message() << cases[i].name << " mode " << mode);
            recomp_context ctx{};
            set_float_mode(ctx, false);
            ctx.r4 = mode;
            ctx.f2.u64 = 0x1111111122222222ull;
            cases[i].input(ctx);
            batch.run(i, ctx);
            std::fesetround(host_modes[mode]);
            const uint64_t want = cases[i].want();
            std::fesetround(FE_TONEAREST);
            if (cases[i].wide_out) {
                EXPECT_EQ(ctx.f2.u64, want);
            } else {
                EXPECT_EQ(ctx.f2.u32l, static_cast<uint32_t>(want));
                EXPECT_EQ(ctx.f2.u32h, 0x11111111u);
            }
        }
    }
    // The mode matters for these values: nearest and downward give different singles.
    const uint32_t nearest = bits(static_cast<float>(third));
    std::fesetround(FE_DOWNWARD);
    const uint32_t downward = bits(static_cast<float>(third));
    std::fesetround(FE_TONEAREST);
    EXPECT_NE(nearest, downward);
}

TEST_F(LiveFloat, NegateAbsoluteAndSquareRoot) {
    FloatBatch batch;
    const uint32_t instrs[] = {neg(S, 2, 12),  neg(D, 2, 12),  abs(S, 2, 12),
                               abs(D, 2, 12),  sqrt(S, 2, 12), sqrt(D, 2, 12)};
    for (uint32_t instr : instrs) {
        batch.add({instr});
    }
    ASSERT_TRUE(batch.compile());
    for (double x : {2.0, -0.0, -3.25, kNan, -kNan, 1e-310, std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(x);
        for (size_t i = 0; i < std::size(instrs); ++i) {
            const bool dbl = i % 2 == 1;
            recomp_context ctx{};
            ctx.f2.u64 = 0x1111111122222222ull;
            if (dbl) {
                ctx.f12.d = x;
            } else {
                ctx.f12.fl = static_cast<float>(x);
            }
            batch.run(i, ctx);
            const float xs = static_cast<float>(x);
            if (dbl) {
                const double want = i == 1 ? -x : i == 3 ? std::fabs(x) : std::sqrt(x);
                if (std::isnan(want)) {
                    EXPECT_TRUE(std::isnan(ctx.f2.d)) << i;
                    if (i != 5) {
                        EXPECT_EQ(ctx.f2.u64 >> 63, bits(want) >> 63) << "sign of NaN, " << i;
                    }
                } else {
                    EXPECT_EQ(ctx.f2.u64, bits(want)) << i;
                }
            } else {
                const float want = i == 0 ? -xs : i == 2 ? std::fabs(xs) : std::sqrt(xs);
                EXPECT_EQ(ctx.f2.u32h, 0x11111111u) << i;
                if (std::isnan(want)) {
                    EXPECT_TRUE(std::isnan(ctx.f2.fl)) << i;
                    if (i != 4) {
                        EXPECT_EQ(ctx.f2.u32l >> 31, bits(want) >> 31) << "sign of NaN, " << i;
                    }
                } else {
                    EXPECT_EQ(ctx.f2.u32l, bits(want)) << i;
                }
            }
        }
    }
}

// FR=0: an odd register is the high word of the even one below it, reached through f_odd; FR=1:
// it is its own register. The same generated code serves both modes.
TEST_F(LiveFloat, OddRegistersFollowTheFloatRegisterMode) {
    FloatBatch batch;
    const size_t load_odd = batch.add({lwc1(1, 8, 4)});
    const size_t load_even = batch.add({lwc1(2, 8, 4)});
    const size_t store_odd = batch.add({enc::swc1(3, 16, 4)});
    const size_t move_to_odd = batch.add({mtc1(5, 3)});
    const size_t move_from_odd = batch.add({mfc1(6, 5)});
    const size_t convert_odd = batch.add({cvt_s(W, 8, 7), trunc_w(S, 9, 8)});
    ASSERT_TRUE(batch.compile());
    for (bool fr : {false, true}) {
        SCOPED_TRACE(fr ? "FR=1" : "FR=0");
        // f_odd points into the record it is set in, so each record is filled in place.
        auto fresh = [&](recomp_context& ctx) {
            ctx = recomp_context{};
            set_float_mode(ctx, fr);
            for (int n = 0; n < 12; ++n) {
                (&ctx.f0)[n].u64 = 0x1000000000000000ull * static_cast<uint64_t>(n) + 0x0A0A0A0A0ull + n;
            }
            ctx.r4 = sext(0x80000000);
        };
        batch.word(8) = 0xCAFEF00D;

        recomp_context ctx, before;
        fresh(ctx);
        fresh(before);
        batch.run(load_odd, ctx);
        if (fr) {
            EXPECT_EQ(ctx.f1.u32l, 0xCAFEF00Du);
            EXPECT_EQ(ctx.f1.u32h, before.f1.u32h);
            EXPECT_EQ(ctx.f0.u64, before.f0.u64);
        } else {
            EXPECT_EQ(ctx.f0.u32h, 0xCAFEF00Du) << "lwc1 $f1 writes the high word of $f0";
            EXPECT_EQ(ctx.f0.u32l, before.f0.u32l);
            EXPECT_EQ(ctx.f1.u64, before.f1.u64);
        }

        fresh(ctx);
        batch.run(load_even, ctx);
        EXPECT_EQ(ctx.f2.u32l, 0xCAFEF00Du);
        EXPECT_EQ(ctx.f2.u32h, before.f2.u32h) << "an even register takes the low word only";

        fresh(ctx);
        batch.run(store_odd, ctx);
        EXPECT_EQ(batch.word(16), fr ? before.f3.u32l : before.f2.u32h);

        fresh(ctx);
        ctx.r5 = 0xFFFFFFFF87654321ull;
        batch.run(move_to_odd, ctx);
        EXPECT_EQ(fr ? ctx.f3.u32l : ctx.f2.u32h, 0x87654321u);
        EXPECT_EQ(fr ? ctx.f2.u64 : ctx.f3.u64, fr ? before.f2.u64 : before.f3.u64);

        fresh(ctx);
        (fr ? ctx.f5.u32l : ctx.f4.u32h) = 0x80000001u;
        batch.run(move_from_odd, ctx);
        EXPECT_EQ(ctx.r6, 0xFFFFFFFF80000001ull) << "mfc1 sign-extends";

        if (fr) { // with FR=0 conversions of odd registers stop (below)
            fresh(ctx);
            ctx.f7.u32l = static_cast<uint32_t>(-12345);
            batch.run(convert_odd, ctx);
            EXPECT_EQ(ctx.f8.fl, -12345.0f);
            EXPECT_EQ(ctx.f9.u32l, static_cast<uint32_t>(-12345)) << "trunc.w.s into an odd register";
        }
    }
}

// With the FR bit clear an odd register used in arithmetic, a compare, a conversion or a double
// load stops the game with the C form's report; the same code runs with the bit set.
TEST_F(LiveFloat, OddRegistersInArithmeticStopWhileTheFrBitIsClear) {
    struct Case {
        const char* name;
        std::vector<uint32_t> body;
        int reg;
    };
    const Case cases[] = {
        {"add.s odd result", {add(S, 3, 2, 4)}, 3},
        {"mul.s odd operand", {mul(S, 2, 4, 5)}, 5},
        {"c.eq.s odd operand", {c(S, 2, 7, 4)}, 7},
        {"cvt.s.w odd source", {cvt_s(W, 8, 9)}, 9},
        {"mov.s odd source", {mov(S, 2, 11)}, 11},
        {"ldc1 odd target", {ldc1(13, 8, 4)}, 13},
        {"add.d odd operand", {add(D, 2, 4, 15)}, 15},
    };
    FloatBatch batch;
    for (const Case& c : cases) {
        batch.add(c.body);
    }
    ASSERT_TRUE(batch.compile());
    for (size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE(cases[k].name);
        auto run = [&](bool fr) {
            recomp_context ctx{};
            set_float_mode(ctx, fr);
            ctx.r4 = sext(0x80000000);
            batch.run(k, ctx);
        };
        const auto stopped = dwg::test::run_in_child([&] { run(false); });
        EXPECT_TRUE(stopped.exited);
        EXPECT_EQ(stopped.status, 1);
        EXPECT_EQ(stopped.out, "Odd float register " + std::to_string(cases[k].reg) + " used with the FR bit clear\n");
        const auto ran = dwg::test::run_in_child([&] { run(true); });
        EXPECT_TRUE(ran.exited);
        EXPECT_EQ(ran.status, 0);
        EXPECT_EQ(ran.out, "");
    }
}

TEST_F(LiveFloat, MovCopiesAllEightBytes) {
    FloatBatch batch;
    const size_t mov_s = batch.add({mov(S, 4, 2)});
    const size_t mov_d = batch.add({mov(D, 6, 2)});
    ASSERT_TRUE(batch.compile());
    for (bool fr : {false, true}) {
        recomp_context ctx{};
        set_float_mode(ctx, fr);
        ctx.f2.u64 = 0x3FF0000012345678ull;
        ctx.f4.u64 = 0;
        batch.run(mov_s, ctx);
        EXPECT_EQ(ctx.f4.u64, 0x3FF0000012345678ull) << "mov.s carries the high word (FR=0: the odd register above)";
        batch.run(mov_d, ctx);
        EXPECT_EQ(ctx.f6.u64, 0x3FF0000012345678ull);
    }
}

TEST_F(LiveFloat, Fcsr) {
    FloatBatch batch;
    // ctc1 r4; cfc1 r5; cvt.w.s f2, f12
    const size_t write_read = batch.add({enc::ctc1(4, 31), enc::cfc1(5, 31), cvt_w(S, 2, 12)});
    const size_t read_to_zero = batch.add({enc::cfc1(0, 31)});
    const size_t write_zero = batch.add({enc::ctc1(0, 31), enc::cfc1(5, 31)});
    ASSERT_TRUE(batch.compile());
    struct Case {
        uint32_t written;
        uint32_t read;
        int host_mode;
        int32_t converted; // cvt.w.s of 2.5
    };
    const Case cases[] = {
        {0x00000000, 0, FE_TONEAREST, 2},  {0x00000001, 1, FE_TOWARDZERO, 2}, {0x00000002, 2, FE_UPWARD, 3},
        {0x01000003, 3, FE_DOWNWARD, 2},   {0xFFFFFFFC, 0, FE_TONEAREST, 2},  {0x00000F82, 2, FE_UPWARD, 3},
        {0x0003F07D, 1, FE_TOWARDZERO, 2},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << cs.written);
        recomp_context ctx{};
        ctx.r4 = sext(cs.written);
        ctx.r5 = 0xAAAA;
        ctx.f12.fl = 2.5f;
        batch.run(write_read, ctx);
        const int mode = std::fegetround();
        std::fesetround(FE_TONEAREST);
        EXPECT_EQ(ctx.r5, cs.read) << "cfc1 returns the rounding field only";
        EXPECT_EQ(mode, cs.host_mode) << "ctc1 changes only the rounding mode";
        EXPECT_EQ(static_cast<int32_t>(ctx.f2.u32l), cs.converted);
    }
    recomp_context ctx{};
    ctx.r0 = 0x5555;
    std::fesetround(FE_UPWARD);
    batch.run(read_to_zero, ctx);
    EXPECT_EQ(ctx.r0, 0x5555u) << "cfc1 into $zero emits nothing";
    batch.run(write_zero, ctx);
    EXPECT_EQ(std::fegetround(), FE_TONEAREST) << "ctc1 of $zero selects nearest";
    EXPECT_EQ(ctx.r5, 0u);
}

// Each construct is compiled alone after a function start; the batch's output must not be good.
TEST(LiveFloatRefusals, LeaveTheOutputNotGood) {
    using O = Operand;
    InstructionContext plain;
    plain.fd = 2;
    plain.fs = 3;
    plain.ft = 4;
    plain.rt = 5;
    InstructionContext relocated = plain;
    relocated.reloc_type = MipsXlat::RelocType::R_MIPS_LO16;
    const auto ops = [](O a, O b) { return MipsXlat::BinaryOperands{{U::None, U::None}, {a, b}}; };
    using Emit = std::function<void(const LiveGenerator&)>;
    const auto binary = [](BinaryOp op, const InstructionContext& c) -> Emit {
        return [op, c](const LiveGenerator& g) { g.process_binary_op(op, c); };
    };
    const auto unary = [](UnaryOp op, const InstructionContext& c) -> Emit {
        return [op, c](const LiveGenerator& g) { g.process_unary_op(op, c); };
    };
    const std::pair<const char*, Emit> cases[] = {
        {"AlwaysTrue", binary({B::AlwaysTrue, O::Cop1cs, ops(O::Fs, O::Ft)}, plain)},
        {"low-word input", binary({B::AddS, O::Fd, ops(O::FsU32L, O::Ft)}, plain)},
        {"low-word second input", binary({B::EqualS, O::Cop1cs, ops(O::Fs, O::FtU32L)}, plain)},
        {"low-word output of an add", binary({B::AddS, O::FdU32L, ops(O::Fs, O::Ft)}, plain)},
        {"high-word input", binary({B::AddS, O::Fd, ops(O::FsU32H, O::Ft)}, plain)},
        {"high-word output", unary({U::None, O::FdU32H, O::Rt}, plain)},
        {"high-word source", unary({U::ToInt32, O::Rt, O::FsU32H}, plain)},
        {"low words on both sides", unary({U::None, O::FdU32L, O::FsU32L}, plain)},
        {"relocated float add", binary({B::AddS, O::Fd, ops(O::Fs, O::Ft)}, relocated)},
        {"relocated negate", unary({U::NegateS, O::Fd, O::Fs}, relocated)},
        {"double add of singles", binary({B::AddD, O::FdDouble, ops(O::Fs, O::Ft)}, plain)},
    };
    for (const auto& [name, emit] : cases) {
        LiveGenerator generator(1, {});
        generator.emit_function_start("f", 0);
        emit(generator);
        EXPECT_TRUE(generator.has_failed()) << name;
        generator.emit_return(MipsXlat::Context{}, 0);
        generator.emit_function_end();
        EXPECT_FALSE(generator.finish().good) << name;
    }
    // The same shapes in their accepted forms compile.
    LiveGenerator generator(1, {});
    generator.emit_function_start("f", 0);
    for (const Emit& emit : {binary({B::AddS, O::Fd, ops(O::Fs, O::Ft)}, plain),
                             binary({B::AlwaysFalse, O::Cop1cs, ops(O::Fs, O::Ft)}, plain),
                             binary(MipsXlat::binary_ops.at(mipsdecode::InstrId::cpu_lwc1), plain),
                             unary({U::None, O::FdU32L, O::Rt}, plain), unary({U::NegateS, O::Fd, O::Fs}, plain)}) {
        emit(generator);
    }
    EXPECT_FALSE(generator.has_failed());
    generator.emit_return(MipsXlat::Context{}, 0);
    generator.emit_function_end();
    EXPECT_TRUE(generator.finish().good);
}

} // namespace live_float_test
