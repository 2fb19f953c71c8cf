// The guest rounding mode belongs to the thread that runs the code: two threads that set different
// modes run the same generated code at the same time and each gets its own mode's results.

#include "live_float_support.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <cfenv>
#include <thread>

namespace {

using namespace mipsxlat_test;
using namespace mipsxlat_test::fenc;

struct Results {
    uint32_t fcsr = 0;
    int32_t converted = 0;
    uint32_t quotient = 0;
    uint64_t double_quotient = 0;
    int mismatches = 0;
};

TEST(LiveFloatThreads, EachThreadKeepsItsOwnRoundingMode) {
    FloatBatch batch;
    const size_t set_mode = batch.add({enc::ctc1(4, 31)});
    // cfc1 r5; cvt.w.s f2, f12; div.s f4, f6, f8; div.d f10, f14, f16
    const size_t work = batch.add({enc::cfc1(5, 31), cvt_w(S, 2, 12), div(S, 4, 6, 8), div(D, 10, 14, 16)});
    ASSERT_TRUE(batch.compile());

    constexpr int kRounds = 2000;
    const uint32_t modes[2] = {2, 3}; // upward and downward: every inexact result differs
    Results results[2];
    std::barrier start(2);
    auto body = [&](int t) {
        recomp_context ctx{};
        ctx.r4 = modes[t];
        batch.run(set_mode, ctx);
        start.arrive_and_wait(); // both modes are set before either thread computes
        Results& r = results[t];
        for (int round = 0; round < kRounds; ++round) {
            ctx.f12.fl = 2.5f;
            ctx.f6.fl = 1.0f;
            ctx.f8.fl = 3.0f;
            ctx.f14.d = 2.0;
            ctx.f16.d = 3.0;
            batch.run(work, ctx);
            const Results now{static_cast<uint32_t>(ctx.r5), static_cast<int32_t>(ctx.f2.u32l), ctx.f4.u32l,
                              ctx.f10.u64, 0};
            if (round == 0) {
                r = now;
            } else if (now.fcsr != r.fcsr || now.converted != r.converted || now.quotient != r.quotient ||
                       now.double_quotient != r.double_quotient) {
                ++r.mismatches;
            }
        }
        std::fesetround(FE_TONEAREST);
    };
    std::thread first(body, 0);
    std::thread second(body, 1);
    first.join();
    second.join();

    // The host's answers in each mode, computed here.
    volatile float one = 1.0f, three = 3.0f;
    volatile double two = 2.0, three_d = 3.0;
    std::fesetround(FE_UPWARD);
    const uint32_t up_quotient = bits(one / three);
    const uint64_t up_double = bits(two / three_d);
    std::fesetround(FE_DOWNWARD);
    const uint32_t down_quotient = bits(one / three);
    const uint64_t down_double = bits(two / three_d);
    std::fesetround(FE_TONEAREST);
    ASSERT_NE(up_quotient, down_quotient);

    EXPECT_EQ(results[0].fcsr, 2u);
    EXPECT_EQ(results[0].converted, 3);
    EXPECT_EQ(results[0].quotient, up_quotient);
    EXPECT_EQ(results[0].double_quotient, up_double);
    EXPECT_EQ(results[1].fcsr, 3u);
    EXPECT_EQ(results[1].converted, 2);
    EXPECT_EQ(results[1].quotient, down_quotient);
    EXPECT_EQ(results[1].double_quotient, down_double);
    EXPECT_EQ(results[0].mismatches, 0);
    EXPECT_EQ(results[1].mismatches, 0);
    EXPECT_EQ(std::fegetround(), FE_TONEAREST) << "the test thread's own mode never changed";
}

} // namespace
