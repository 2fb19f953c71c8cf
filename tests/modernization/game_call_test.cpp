// Calling a game routine from a weapon hook: where each argument lands, the frame and its stack
// slots, the copy's odd-float pointer in both float modes, the caller's context left byte for byte,
// and the stack faults.

#include <gtest/gtest.h>

#include "exit_paths.hpp"
#include "fake_routine.hpp"
#include "guest_context.hpp"
#include "guest_memory.hpp"
#include "modernization/game_call.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <vector>

namespace game_call_test {

using namespace dwg::modernization::weapons;
using hook_harness::FakeRoutine;
using hook_harness::GuestContext;

hook_harness::GuestMemory& memory() { return hook_harness::shared_guest_memory(); }

constexpr uint32_t stack = 0x80180000u;

// What the routine found, read inside the call.
struct Seen {
    std::array<uint64_t, 4> a{};
    bool odd_floats_in_copy = false;
};

class GameCall : public testing::Test {
protected:
    void SetUp() override { memory().clear(); }
};

struct ArgumentCase {
    const char* what;
    std::vector<GameArgument> arguments;
};

uint64_t sign_extended(uint32_t word) { return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(word))); }

TEST_F(GameCall, ArgumentsFrameAndCallerUnchanged) {
    const std::vector<ArgumentCase> cases = {
        {"eight integers",
         {GameArgument::integer(1), GameArgument::integer(-2), GameArgument::address(0x80123456u),
          GameArgument::integer(0x7FFFFFFF), GameArgument::integer(-5), GameArgument::integer(6),
          GameArgument::address(0x80400000u), GameArgument::integer(-0x80000000)}},
        {"floats among integers",
         {GameArgument::real(1.5f), GameArgument::integer(-7), GameArgument::real(-0.25f),
          GameArgument::real(3.0e38f), GameArgument::real(-1.0f), GameArgument::integer(9),
          GameArgument::real(0.0f), GameArgument::real(-0.0f)}},
        {"two arguments", {GameArgument::integer(-1), GameArgument::real(2.0f)}},
    };
    for (const bool fr : {false, true}) {
        for (const ArgumentCase& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << (fr ? ", FR set" : ", FR clear"));
            GuestContext caller(fr);
            caller.set("sp", stack).set("a0", 0x11111111u).set("a3", 0x44444444u).set("v0", 0xDEADu).set("ra", 0x80001234u);
            caller.set_float("f0", 10.0f).set_float("f1", 11.0f).set_float("f12", 12.0f).set_float("f13", 13.0f);
            const GuestContext before = caller;
            recomp_context bytes_before;
            std::memcpy(&bytes_before, caller.get(), sizeof bytes_before);

            Seen seen;
            FakeRoutine routine;
            routine.runs([&seen](uint8_t*, recomp_context* ctx) {
                seen.a = {ctx->r4, ctx->r5, ctx->r6, ctx->r7};
                seen.odd_floats_in_copy =
                    ctx->f_odd == (ctx->mips3_float_mode ? &ctx->f1.u32l : &ctx->f0.u32h);
                // Game code scribbles on everything it may: none of it may reach the caller.
                *ctx->f_odd = 0xFFFFFFFFu;
                ctx->f0.u64 = 0;
                ctx->r16 = ctx->r4 = ctx->r31 = 0;
            });
            routine.returns(0xFFFFFFF0u);

            const uint32_t result =
                call_game(flame_call, routine.function(), memory().rdram(), *caller.get(), std::span(c.arguments));

            EXPECT_EQ(result, 0xFFFFFFF0u);
            ASSERT_EQ(routine.calls().size(), 1u);
            const auto& call = routine.calls()[0];
            EXPECT_EQ(call.sp, stack - 32);
            for (size_t i = 0; i < 4; ++i) {
                const uint32_t expected = i < c.arguments.size() ? c.arguments[i].bits : before.word(std::array{"a0", "a1", "a2", "a3"}[i]);
                EXPECT_EQ(seen.a[i], sign_extended(expected)) << "a" << i;
            }
            ASSERT_TRUE(call.stack.has_value());
            for (size_t i = 4; i < c.arguments.size(); ++i) EXPECT_EQ((*call.stack)[i - 4], c.arguments[i].bits) << "argument " << i;
            EXPECT_TRUE(seen.odd_floats_in_copy);
            EXPECT_EQ(std::memcmp(caller.get(), &bytes_before, sizeof bytes_before), 0);
            EXPECT_EQ(caller.get_float("f1"), 11.0f);
        }
    }
}

TEST_F(GameCall, ChainCallsOpenTheLargeFrame) {
    GuestContext caller;
    caller.set("sp", stack);
    FakeRoutine routine;
    call_game(chain_call, routine.function(), memory().rdram(), *caller.get(),
              {GameArgument::integer(0), GameArgument::integer(0), GameArgument::integer(0), GameArgument::integer(0),
               GameArgument::integer(5), GameArgument::real(6.0f)});
    ASSERT_EQ(routine.calls().size(), 1u);
    EXPECT_EQ(routine.calls()[0].sp, stack - 128);
    EXPECT_EQ(memory().load_word(stack - 128 + 0x10), 5u);
    EXPECT_EQ(memory().load_word(stack - 128 + 0x14), std::bit_cast<uint32_t>(6.0f));
}

TEST_F(GameCall, MoreArgumentsThanTheFrameHoldsAreRefused) {
    GuestContext caller;
    caller.set("sp", stack);
    FakeRoutine routine;
    const auto nine = GameArgument::integer(9);
    EXPECT_THROW(call_game(projectile_call, routine.function(), memory().rdram(), *caller.get(),
                           {nine, nine, nine, nine, nine, nine, nine, nine, nine}),
                 std::logic_error);
    EXPECT_TRUE(routine.calls().empty());
}

struct StackCase {
    const char* what;
    const CallFrame* frame;
    uint32_t sp;
    const char* line; // nullptr: the call goes ahead
};

TEST_F(GameCall, StackFaults) {
    const std::vector<StackCase> cases = {
        {"flame below 0x100", &flame_call, 0x800000F8u, "DWG weapon enhancement: insufficient flame call stack\n"},
        {"flame at 0x100", &flame_call, 0x80000100u, nullptr},
        {"projectile below 0x80", &projectile_call, 0xA0000078u, "DWG weapon enhancement: insufficient projectile call stack\n"},
        {"projectile at 0x80", &projectile_call, 0x80000080u, nullptr},
        {"chain at 0x478", &chain_call, 0x80000478u, "DWG weapon enhancement: insufficient chain call stack\n"},
        {"chain at 0x480", &chain_call, 0x80000480u, nullptr},
        {"stack outside the window", &flame_call, 0x00180000u, "DWG weapon enhancement: invalid native operand span\n"},
        {"stack not 8-aligned", &flame_call, stack + 4, "DWG weapon enhancement: invalid native operand span\n"},
        {"stack at the top of guest memory", &chain_call, 0x80800000u, nullptr},
        {"stack past guest memory", &flame_call, 0x80800008u, "DWG weapon enhancement: invalid native operand span\n"},
        {"stack far past guest memory", &flame_call, 0x9F000000u, "DWG weapon enhancement: invalid native operand span\n"},
    };
    for (const StackCase& c : cases) {
        SCOPED_TRACE(c.what);
        const auto body = [&c] {
            GuestContext caller;
            caller.set("sp", c.sp);
            FakeRoutine routine;
            call_game(*c.frame, routine.function(), memory().rdram(), *caller.get(), {GameArgument::integer(1)});
            if (routine.calls().size() != 1) throw std::runtime_error("the routine was not called");
        };
        if (c.line != nullptr)
            EXPECT_TRUE(hook_harness::exits_with_line(body, c.line));
        else
            EXPECT_TRUE(hook_harness::returns_quietly(body));
    }
}

} // namespace game_call_test
