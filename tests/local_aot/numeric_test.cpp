#include "local_aot/host_api.hpp"
#include "local_aot_numeric.h"

#include "game_profile/game_profile.hpp"

#include "test_modules.hpp"

#include <gtest/gtest.h>

#include <cfenv>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

class RoundingMode : public testing::Test {
protected:
    ~RoundingMode() override { std::fesetround(FE_TONEAREST); }
};

TEST_F(RoundingMode, OnlyTheTwoLowBitsSelectTheMode) {
    struct Case {
        uint32_t written;
        int mode;
        uint32_t read;
    };
    for (Case c : {Case{0, FE_TONEAREST, 0}, Case{1, FE_TOWARDZERO, 1}, Case{2, FE_UPWARD, 2},
                   Case{3, FE_DOWNWARD, 3}, Case{0x01000003, FE_DOWNWARD, 3}, Case{0xFFFFFFFC, FE_TONEAREST, 0},
                   Case{0x00000F81, FE_TOWARDZERO, 1}}) {
        set_cop1_cs(c.written);
        EXPECT_EQ(std::fegetround(), c.mode) << c.written;
        EXPECT_EQ(get_cop1_cs(), c.read) << c.written;
    }
}

struct Conversion {
    double value;
    uint32_t mode; // guest rounding mode
    int32_t word;
    int64_t doubleword;
};

constexpr int64_t invalid = std::numeric_limits<int64_t>::min();

// Values exact in both float and double.
const Conversion conversions[] = {
    {2.5, 0, 2, 2},
    {3.5, 0, 4, 4},
    {-2.5, 0, -2, -2},
    {2.75, 1, 2, 2},
    {-2.75, 1, -2, -2},
    {2.25, 2, 3, 3},
    {-2.25, 3, -3, -3},
    {3e9, 0, -1294967296, 3000000000},
    {-3e9, 0, 1294967296, -3000000000},
    {1e30, 0, 0, invalid},
    {-1e30, 0, 0, invalid},
    {9223372036854775808.0, 0, 0, invalid},
    {-9223372036854775808.0, 0, 0, invalid},
    {std::numeric_limits<double>::quiet_NaN(), 0, 0, invalid},
    {std::numeric_limits<double>::infinity(), 0, 0, invalid},
};

TEST_F(RoundingMode, HostHelpersRoundAndGiveTheX86AnswersAtTheEdges) {
    for (const Conversion& c : conversions) {
        set_cop1_cs(c.mode);
        float single = static_cast<float>(c.value);
        EXPECT_EQ(do_cvt_w_d(c.value), c.word) << c.value;
        EXPECT_EQ(do_cvt_l_d(c.value), c.doubleword) << c.value;
        EXPECT_EQ(do_cvt_w_s(single), c.word) << c.value;
        EXPECT_EQ(do_cvt_l_s(single), c.doubleword) << c.value;
    }
}

TEST_F(RoundingMode, InlineConversionsAgreeWithTheHostHelpers) {
    const DwgAotHost& host = dwg::local_aot::host_api();
    for (const Conversion& c : conversions) {
        set_cop1_cs(c.mode);
        float single = static_cast<float>(c.value);
        EXPECT_EQ(dwg_local_cvt_w_d(&host, c.value), c.word) << c.value;
        EXPECT_EQ(dwg_local_cvt_l_d(&host, c.value), c.doubleword) << c.value;
        EXPECT_EQ(dwg_local_cvt_w_s(&host, single), c.word) << c.value;
        EXPECT_EQ(dwg_local_cvt_l_s(&host, single), c.doubleword) << c.value;
    }
}

// The same conversions compiled into a game module, reached through the host table the loader lends.
TEST_F(RoundingMode, GuestConversionsInAModuleFollowTheGuestMode) {
    dwg::test::OpenModule open("test_game");
    DwgAotModule out{};
    ASSERT_EQ(open.initialize(&dwg::local_aot::host_api(), &out), 1);
    auto names = dwg::profile::test_profile().require_guest_functions();
    recomp_func_t* convert = out.functions[std::find(names.begin(), names.end(), "convert_probe") - names.begin()];
    for (const Conversion& c : conversions) {
        set_cop1_cs(c.mode);
        recomp_context ctx{};
        ctx.f12.d = c.value;
        ctx.f14.fl = static_cast<float>(c.value);
        convert(nullptr, &ctx);
        EXPECT_EQ(ctx.r2, static_cast<gpr>(static_cast<int64_t>(c.word))) << c.value;
        EXPECT_EQ(ctx.r3, static_cast<gpr>(c.doubleword)) << c.value;
        EXPECT_EQ(ctx.r4, static_cast<gpr>(static_cast<int64_t>(c.word))) << c.value;
        EXPECT_EQ(ctx.r5, static_cast<gpr>(c.doubleword)) << c.value;
        EXPECT_EQ(ctx.r6, c.mode) << c.value;
    }
}

} // namespace
