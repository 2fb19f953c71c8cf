#include "recomp/arithmetic_helpers.h"
#include "recomp/thread_function.hpp"

#include "arithmetic_cases.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Helper = void (*)(uint8_t*, recomp_context*);

// Loads a 64-bit value into a register pair the way the game's code does: each half sign-extended.
void set_pair(gpr& high, gpr& low, uint64_t value) {
    high = static_cast<gpr>(static_cast<int64_t>(static_cast<int32_t>(value >> 32)));
    low = static_cast<gpr>(static_cast<int64_t>(static_cast<int32_t>(value)));
}

struct Outcome {
    recomp_context ctx;
    uint64_t result() const { return (ctx.r2 << 32) | static_cast<uint32_t>(ctx.r3); }
    bool halves_sign_extended() const {
        return ctx.r2 == static_cast<gpr>(static_cast<int64_t>(static_cast<int32_t>(ctx.r2))) &&
               ctx.r3 == static_cast<gpr>(static_cast<int64_t>(static_cast<int32_t>(ctx.r3)));
    }
    uint64_t f0_bits() const { return ctx.f0.u64; }
    uint32_t f0_low() const { return ctx.f0.u32l; }
};

Outcome run(Helper helper, uint64_t a, uint64_t b) {
    Outcome out;
    recomp::initialize_context(out.ctx);
    set_pair(out.ctx.r4, out.ctx.r5, a);
    set_pair(out.ctx.r6, out.ctx.r7, b);
    helper(nullptr, &out.ctx);
    return out;
}

std::vector<std::vector<std::string>> reference_lines() {
    std::ifstream file(ARITHMETIC_REFERENCE_PATH);
    std::vector<std::vector<std::string>> lines;
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        std::vector<std::string> row;
        std::string field;
        while (fields >> field) {
            row.push_back(field);
        }
        lines.push_back(row);
    }
    return lines;
}

uint64_t hex(const std::string& text) {
    return std::stoull(text, nullptr, 16);
}

struct IntegerHelper {
    const char* name;
    Helper helper;
    size_t column;
};

TEST(ArithmeticHelpers, MatchTheConsoleCompilersOwnResults) {
    auto lines = reference_lines();
    ASSERT_EQ(lines.size(), ARITHMETIC_PAIR_COUNT + FLOAT_INPUT_COUNT) << "reference file " << ARITHMETIC_REFERENCE_PATH;

    const IntegerHelper integer_helpers[] = {
        {"__udivdi3", __udivdi3_recomp, 0}, {"__ull_div", __ull_div_recomp, 0},
        {"__divdi3", __divdi3_recomp, 1},   {"__ll_div", __ll_div_recomp, 1},
        {"__umoddi3", __umoddi3_recomp, 2}, {"__ull_rem", __ull_rem_recomp, 2},
        {"__ll_mul", __ll_mul_recomp, 3},   {"__ll_lshift", __ll_lshift_recomp, 4},
        {"__ull_rshift", __ull_rshift_recomp, 5},
    };
    size_t compared = 0;
    for (size_t i = 0; i < ARITHMETIC_PAIR_COUNT; ++i) {
        uint64_t a = arithmetic_pairs[i][0];
        uint64_t b = arithmetic_pairs[i][1];
        const std::vector<std::string>& row = lines[i];
        ASSERT_EQ(row.size(), 9u) << "line " << i;
        SCOPED_TRACE(testing::Message() << std::hex << "a=" << a << " b=" << b);
        for (const IntegerHelper& h : integer_helpers) {
            if (row[h.column] == "-") {
                continue;
            }
            Outcome out = run(h.helper, a, b);
            EXPECT_EQ(out.result(), hex(row[h.column])) << h.name;
            EXPECT_TRUE(out.halves_sign_extended()) << h.name;
            ++compared;
        }
        EXPECT_EQ(run(__ull_to_d_recomp, a, b).f0_bits(), hex(row[6])) << "__ull_to_d";
        EXPECT_EQ(run(__ull_to_f_recomp, a, b).f0_low(), hex(row[7])) << "__ull_to_f";
        EXPECT_EQ(run(__ll_to_f_recomp, a, b).f0_low(), hex(row[8])) << "__ll_to_f";
    }
    EXPECT_EQ(compared, ARITHMETIC_PAIR_COUNT * std::size(integer_helpers));

    for (size_t i = 0; i < FLOAT_INPUT_COUNT; ++i) {
        recomp_context ctx;
        recomp::initialize_context(ctx);
        ctx.f12.u32l = float_inputs[i];
        __f_to_ll_recomp(nullptr, &ctx);
        uint64_t result = (ctx.r2 << 32) | static_cast<uint32_t>(ctx.r3);
        EXPECT_EQ(result, hex(lines[ARITHMETIC_PAIR_COUNT + i].at(0))) << std::hex << "float bits " << float_inputs[i];
    }
}

struct DefinedCase {
    const char* name;
    Helper helper;
    uint64_t a, b, expected;
};

// The cases C leaves undefined get what the processor's own divide leaves behind.
TEST(ArithmeticHelpers, DivisionNeverTraps) {
    const uint64_t most_negative = 0x8000000000000000ull;
    const DefinedCase cases[] = {
        {"unsigned by zero", __ull_div_recomp, 1234, 0, ~0ull},
        {"unsigned zero by zero", __udivdi3_recomp, 0, 0, ~0ull},
        {"unsigned remainder by zero", __ull_rem_recomp, 1234, 0, 1234},
        {"unsigned remainder by zero, high dividend", __umoddi3_recomp, most_negative + 5, 0, most_negative + 5},
        {"signed positive by zero", __ll_div_recomp, 1234, 0, ~0ull},
        {"signed zero by zero", __divdi3_recomp, 0, 0, ~0ull},
        {"signed negative by zero", __ll_div_recomp, static_cast<uint64_t>(-5ll), 0, 1},
        {"most negative by zero", __divdi3_recomp, most_negative, 0, 1},
        {"most negative by -1", __ll_div_recomp, most_negative, ~0ull, most_negative},
        {"most negative by -1 again", __divdi3_recomp, most_negative, ~0ull, most_negative},
    };
    for (const DefinedCase& c : cases) {
        Outcome out = run(c.helper, c.a, c.b);
        EXPECT_EQ(out.result(), c.expected) << c.name;
        EXPECT_TRUE(out.halves_sign_extended()) << c.name;
    }
}

TEST(ArithmeticHelpers, FloatToIntegerOutOfRangeGivesTheMostNegativeValue) {
    const uint32_t inputs[] = {
        0x7FC00000u, // NaN
        0xFFC00001u, // negative NaN
        0x7F800000u, // +infinity
        0xFF800000u, // -infinity
        0x5F000000u, // 2^63, one past the largest
        0xDF000001u, // just below -2^63
        0x7F7FFFFFu, // largest finite
    };
    for (uint32_t bits : inputs) {
        recomp_context ctx;
        recomp::initialize_context(ctx);
        ctx.f12.u32l = bits;
        __f_to_ll_recomp(nullptr, &ctx);
        EXPECT_EQ(ctx.r2, 0xFFFFFFFF80000000ull) << std::hex << bits;
        EXPECT_EQ(ctx.r3, 0u) << std::hex << bits;
    }
}

TEST(ArithmeticHelpers, OperandsTakeOnlyTheLowWordOfEachRegister) {
    recomp_context ctx;
    recomp::initialize_context(ctx);
    ctx.r4 = 0xAAAAAAAA00000001ull; // upper halves hold junk that must be ignored
    ctx.r5 = 0x5555555500000000ull;
    ctx.r6 = 0x1234567800000000ull;
    ctx.r7 = 0xFFFFFFFF00000010ull;
    __ll_mul_recomp(nullptr, &ctx);
    EXPECT_EQ(ctx.r2, 0x10u);
    EXPECT_EQ(ctx.r3, 0u);

    // Single-precision results go to the low word of f0 only.
    ctx.r4 = 0;
    ctx.r5 = 3;
    ctx.f0.u64 = 0x1122334455667788ull;
    __ll_to_f_recomp(nullptr, &ctx);
    EXPECT_EQ(ctx.f0.fl, 3.0f);
    EXPECT_EQ(ctx.f0.u32h, 0x11223344u);
}

} // namespace
