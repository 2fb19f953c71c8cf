// The harness itself: contexts set up by register name, fake game routines, the guest memory
// window and the exit-path helpers do what the hook tests rely on.

#include <gtest/gtest.h>

#include "exit_paths.hpp"
#include "fake_routine.hpp"
#include "guest_context.hpp"
#include "guest_memory.hpp"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace hook_harness_test {

using namespace hook_harness;

hook_harness::GuestMemory& memory() { return hook_harness::shared_guest_memory(); }

TEST(HookHarness, RegistersAreSetByNameAndSignExtended) {
    GuestContext context;
    context.set("a0", 0x80100000).set("sp", 0x801FFF00).set("t0", 7).set("ra", 0x7FFFFFFF).set("s8", 1);
    context.set64("hi", 0x123456789ull);
    EXPECT_EQ(context.get()->r4, 0xFFFFFFFF80100000ull);
    EXPECT_EQ(context.get()->r29, 0xFFFFFFFF801FFF00ull);
    EXPECT_EQ(context.get()->r8, 7u);
    EXPECT_EQ(context.get()->r31, 0x7FFFFFFFu);
    EXPECT_EQ(context.get()->r30, 1u);
    EXPECT_EQ(context.get("fp"), 1u);
    EXPECT_EQ(context.get()->hi, 0x123456789ull);
    EXPECT_EQ(context.word("a0"), 0x80100000u);
    EXPECT_EQ(context.get("r4"), context.get("a0"));
    context.set("zero", 5);
    EXPECT_EQ(context.get()->r0, 0u) << "r0 stays zero";
    EXPECT_THROW(context.set("a4", 0), std::invalid_argument);
    EXPECT_THROW(context.set("r32", 0), std::invalid_argument);
}

TEST(HookHarness, OddFloatsFollowTheFloatModeAndCopiesAimAtThemselves) {
    GuestContext fr(true);
    fr.set_float("f12", 1.5f).set_float("f13", -2.0f);
    EXPECT_EQ(fr.get()->status_reg & RECOMP_STATUS_FR, RECOMP_STATUS_FR);
    EXPECT_EQ(fr.get()->f12.fl, 1.5f);
    EXPECT_EQ(fr.get()->f13.fl, -2.0f) << "with FR set an odd register is a register of its own";

    GuestContext legacy(false);
    legacy.set_float("f12", 1.5f).set_float("f13", -2.0f);
    EXPECT_EQ(legacy.get()->status_reg & RECOMP_STATUS_FR, 0u);
    EXPECT_EQ(legacy.get()->f12.fl, 1.5f);
    EXPECT_EQ(legacy.get()->f12.fh, -2.0f) << "with FR clear f13 is f12's high word";
    EXPECT_EQ(legacy.get()->f13.u64, 0u);

    GuestContext copy = fr;
    EXPECT_EQ(copy.get()->f_odd, &copy.get()->f1.u32l);
    copy.set_float("f13", 4.0f);
    EXPECT_EQ(copy.get_float("f13"), 4.0f);
    EXPECT_EQ(fr.get_float("f13"), -2.0f) << "the copy's odd floats are its own";
    copy = legacy;
    EXPECT_EQ(copy.get()->f_odd, &copy.get()->f0.u32h);
    EXPECT_EQ(copy.get_float("f13"), -2.0f);
}

TEST(HookHarness, AFakeRoutineRecordsItsCallsAndDoesWhatItWasTold) {
    memory().clear();
    FakeRoutine routine;
    FakeRoutine nested;
    routine.writes(0x80100000, 0xCAFEF00D).returns(0xFFFFFFFE).runs([&](uint8_t* rdram, recomp_context* ctx) {
        nested.function()(rdram, ctx); // a hook re-entered from inside the routine
    });
    GuestContext context;
    context.set("a0", 1).set("a1", 2).set("a2", 3).set("a3", 0x80000004).set("sp", 0x80200000).set("t0", 9);
    memory().store_word(0x80200010, 5);
    memory().store_word(0x8020001C, 8);
    routine.function()(memory().rdram(), context.get());

    ASSERT_EQ(routine.calls().size(), 1u);
    const RoutineCall& call = routine.calls()[0];
    EXPECT_EQ(call.a, (std::array<uint32_t, 4>{1, 2, 3, 0x80000004}));
    EXPECT_EQ(call.sp, 0x80200000u);
    EXPECT_EQ(call.t0, 9u);
    ASSERT_TRUE(call.stack.has_value());
    EXPECT_EQ(*call.stack, (std::array<uint32_t, 4>{5, 0, 0, 8}));
    EXPECT_EQ(memory().load_word(0x80100000), 0xCAFEF00Du);
    EXPECT_EQ(context.get()->r2, 0xFFFFFFFFFFFFFFFEull);
    EXPECT_EQ(nested.calls().size(), 1u);
    EXPECT_NE(routine.function(), nested.function());

    FakeRoutine failing;
    failing.throws("routine failed");
    context.set("sp", 0x807FFFF0); // no room for the stack words
    try {
        failing.function()(memory().rdram(), context.get());
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "routine failed");
    }
    ASSERT_EQ(failing.calls().size(), 1u);
    EXPECT_FALSE(failing.calls()[0].stack.has_value());
}

TEST(HookHarness, WritesPastTheEightMiBLandInTheWindowAndAreFound) {
    memory().clear();
    EXPECT_TRUE(memory().stray_bytes().empty());
    const auto before = memory().snapshot();
    memory().rdram()[0x1FFFFFFF] = 1; // the last byte a masked address reaches
    memory().rdram()[0x00800000] = 2;
    memory().store_word(0xA0000100, 0x01020304);
    EXPECT_EQ(memory().stray_bytes(), (std::vector<uint32_t>{0x00800000, 0x1FFFFFFF}));
    EXPECT_EQ(memory().changes_since(before), (std::vector<ByteRange>{{0x100, 0x104}}));
    EXPECT_EQ(memory().load_word(0x80000100), 0x01020304u);
    EXPECT_THROW(memory().store_word(0x807FFFFE, 0), std::out_of_range);
    memory().clear();
    EXPECT_TRUE(memory().stray_bytes().empty());
    EXPECT_EQ(memory().load_word(0x80000100), 0u);
}

TEST(HookHarness, ExitPathsAreComparedExactly) {
    EXPECT_TRUE(exits_with_line([] {
        std::fprintf(stderr, "DWG something: failed\n");
        std::fflush(stderr);
        std::_Exit(1);
    }, "DWG something: failed\n"));
    EXPECT_FALSE(exits_with_line([] {
        std::fprintf(stderr, "DWG something: failed\n");
        std::fflush(stderr);
        std::_Exit(2);
    }, "DWG something: failed\n"));
    EXPECT_FALSE(exits_with_line([] {}, ""));
    EXPECT_TRUE(returns_quietly([] {}));
    EXPECT_FALSE(returns_quietly([] { std::fprintf(stderr, "noise\n"); }));
}

} // namespace hook_harness_test
