#include "recomp/runtime_support.h"
#include "recomp/thread_function.hpp"

#include "test_support/child_process.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace {

float odd_register(const recomp_context& ctx, int n) {
    float value;
    std::memcpy(&value, ctx.f_odd + (n - 1) * 2, sizeof(value));
    return value;
}

TEST(RuntimeSupport, FreshContextMapsOddRegistersOntoEvenUpperHalves) {
    recomp_context ctx;
    recomp::initialize_context(ctx);
    EXPECT_EQ(ctx.mips3_float_mode, 0);
    ctx.f4.fh = 2.5f;
    ctx.f5.fl = -7.0f;
    EXPECT_EQ(odd_register(ctx, 5), 2.5f);
}

TEST(RuntimeSupport, FrSwitchMapsOddRegistersBothWaysWithoutMovingValues) {
    recomp_context ctx;
    recomp::initialize_context(ctx);
    ctx.f2.fh = 1.0f;  // odd register 3 while FR is clear
    ctx.f3.fl = 3.0f;  // odd register 3 while FR is set
    ctx.f30.fh = 30.5f;
    ctx.f31.fl = 31.5f;

    cop0_status_write(&ctx, RECOMP_STATUS_FR);
    EXPECT_EQ(ctx.status_reg, RECOMP_STATUS_FR);
    EXPECT_EQ(ctx.mips3_float_mode, 1);
    EXPECT_EQ(odd_register(ctx, 3), 3.0f);
    EXPECT_EQ(odd_register(ctx, 31), 31.5f);

    cop0_status_write(&ctx, 0);
    EXPECT_EQ(ctx.mips3_float_mode, 0);
    EXPECT_EQ(odd_register(ctx, 3), 1.0f);
    EXPECT_EQ(odd_register(ctx, 31), 30.5f);
    EXPECT_EQ(ctx.f3.fl, 3.0f);
    EXPECT_EQ(ctx.f2.fh, 1.0f);
}

TEST(RuntimeSupport, RewritingTheSameStatusChangesNothing) {
    recomp_context ctx;
    recomp::initialize_context(ctx);
    cop0_status_write(&ctx, RECOMP_STATUS_FR);
    uint32_t* odd = ctx.f_odd;
    cop0_status_write(&ctx, RECOMP_STATUS_FR);
    EXPECT_EQ(ctx.f_odd, odd);
    EXPECT_EQ(ctx.status_reg, RECOMP_STATUS_FR);
}

TEST(RuntimeSupport, StatusReadSignExtends) {
    recomp_context ctx;
    recomp::initialize_context(ctx);
    ctx.status_reg = 0x80000001u;
    EXPECT_EQ(cop0_status_read(&ctx), 0xFFFFFFFF80000001ull);
    ctx.status_reg = 0x04000000u;
    EXPECT_EQ(cop0_status_read(&ctx), 0x04000000ull);
}

struct FatalCase {
    const char* name;
    void (*call)();
    const char* line;
};

TEST(RuntimeSupport, FatalPathsPrintOneLineAndExitWithOne) {
    const FatalCase cases[] = {
        {"other status bits",
         [] {
             recomp_context ctx;
             recomp::initialize_context(ctx);
             cop0_status_write(&ctx, RECOMP_STATUS_FR | 0x1 | 0x80000000ull); // FR itself is allowed
         },
         "Unhandled status register bits changed: 0x80000001\n"},
        {"switch error", [] { switch_error("func_80001234", 0x80001240, 0x80010000); },
         "Switch-case out of bounds in func_80001234 at 0x80001240 for jump table at 0x80010000\n"},
        {"break", [] { do_break(0x80000ABC); }, "Encountered break at original vram 0x80000ABC\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = dwg::test::run_in_child(c.call);
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, c.line);
    }
}

TEST(RuntimeSupport, MemSizeIsEightMebibytes) {
    recomp_context ctx;
    recomp::initialize_context(ctx);
    osGetMemSize_recomp(nullptr, &ctx);
    EXPECT_EQ(ctx.r2, 0x800000u);
}

} // namespace
