// Cutscene and travel skipping and the instant pause menu: which presses become skips and are
// consumed, the one-shot application in the two sequence routines, the travel screen's A press, the
// pause captures' limit and the accelerated menu tick. Both trace variables are set before the
// program's first hook call, since the hooks read them once.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "enhancements/cutscene_skip_hooks.hpp"
#include "enhancements/options.hpp"
#include "guest_context.hpp"
#include "guest_memory.hpp"

namespace cutscene_skip_hooks_test {

using namespace dwg::enhancements;
using hook_harness::GuestContext;

const bool environment_set = [] {
    return setenv("DWG_CUTSCENE_SKIP_TRACE", "1", 1) == 0 && setenv("DWG_PAUSE_CAPTURE", "", 1) == 0;
}();

hook_harness::GuestMemory& memory() { return hook_harness::shared_guest_memory(); }

constexpr uint32_t gameplay_mode_word = 0x800FD7C4u;
constexpr uint32_t level_half = 0x800A323Cu;

// An animation sequence plays: a cinematic word and both sequence words set.
void sequence_playing(bool on) {
    memory().store_word(0x801045C0u, on ? 1 : 0);
    memory().store_word(0x800A74BCu, on ? 1 : 0);
    memory().store_word(0x800A74D4u, on ? 1 : 0);
}

class CutsceneSkipHooks : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(environment_set);
        memory().clear();
        set_cutscene_skipping(true);
        sequence_skip_pending = false;
        object_skip_pending = false;
        instant_pause_menu_tick_requested = false;
        reset_pause_captures_for_testing();
    }
    void TearDown() override { set_cutscene_skipping(true); }
};

struct RequestCase {
    const char* name;
    bool option;
    uint32_t gameplay_mode;
    bool playing;
    uint32_t v0;
    uint64_t s1;
    uint64_t s1_after;
    bool sequence_pending;
    bool object_pending;
};

TEST_F(CutsceneSkipHooks, RequestTurnsAPressIntoOnePendingSkip) {
    constexpr uint64_t high = 0xFFFFFFFF00000000ull;
    const RequestCase cases[] = {
        {"option off: Start reaches the game", false, 0, true, 0, 0x1000, 0x1000, false, false},
        {"outside gameplay: not consumed", true, 1, true, 0, 0x1000, 0x1000, false, false},
        {"no sequence and v0 = 0: not consumed", true, 0, false, 0, 0x1000, 0x1000, false, false},
        {"no skip button", true, 0, true, 0, 0x0004, 0x0004, false, false},
        {"sequence skip keeps the other bits", true, 0, true, 0, high | 0x1084, high | 0x0004, true, false},
        {"object skip while a sequence plays", true, 0, true, 1, 0x0080, 0, false, true},
        {"object skip without a sequence", true, 0, false, 0x80000000u, 0x1000, 0, false, true},
    };
    for (const RequestCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        set_cutscene_skipping(c.option);
        memory().store_word(gameplay_mode_word, c.gameplay_mode);
        sequence_playing(c.playing);
        GuestContext ctx;
        ctx.set("v0", c.v0).set64("s1", c.s1);
        testing::internal::CaptureStderr();
        dwg_request_cutscene_skip(memory().rdram(), ctx.get());
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(ctx.get("s1"), c.s1_after);
        EXPECT_EQ(sequence_skip_pending.load(), c.sequence_pending);
        EXPECT_EQ(object_skip_pending.load(), c.object_pending);
    }
}

TEST_F(CutsceneSkipHooks, RequestTraceNamesOwnerLevelAndPress) {
    memory().store_half(level_half, 12);
    sequence_playing(true);
    GuestContext ctx;
    ctx.set("v0", 0).set("s1", 0x1084);
    testing::internal::CaptureStderr();
    dwg_request_cutscene_skip(memory().rdram(), ctx.get());
    ctx.set("v0", 1).set("s1", 0x80);
    dwg_request_cutscene_skip(memory().rdram(), ctx.get());
    GuestContext travel;
    travel.set("v0", 0x1000);
    dwg_request_travel_skip(memory().rdram(), travel.get());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "DWG_CUTSCENE_SKIP owner=sequence level=12 pressed=1084\n"
                                                      "DWG_CUTSCENE_SKIP owner=object level=12 pressed=0080\n"
                                                      "DWG_CUTSCENE_SKIP owner=travel level=12 pressed=1000\n");
}

TEST_F(CutsceneSkipHooks, SequenceSkipEndsTheNextUpdateOnly) {
    sequence_playing(true);
    GuestContext request;
    request.set("v0", 0).set("s1", 0x1000);
    testing::internal::CaptureStderr();
    dwg_request_cutscene_skip(memory().rdram(), request.get());
    testing::internal::GetCapturedStderr();

    GuestContext object;
    object.set("a1", 3);
    dwg_apply_object_cutscene_skip(object.get());
    EXPECT_EQ(object.get("a1"), 3u); // not the object cutscene's skip

    for (int update = 0; update < 2; ++update) {
        SCOPED_TRACE(update);
        GuestContext ctx;
        ctx.set("a0", 2);
        dwg_apply_cutscene_skip(memory().rdram(), ctx.get());
        EXPECT_EQ(ctx.get("a0"), update == 0 ? 0x7FFFu : 2u);
    }
    EXPECT_FALSE(sequence_skip_pending.load());
}

TEST_F(CutsceneSkipHooks, ObjectSkipEndsTheNextCutCameraCallOnly) {
    object_skip_pending = true;
    for (int call = 0; call < 2; ++call) {
        SCOPED_TRACE(call);
        GuestContext ctx;
        ctx.set("a1", 5);
        dwg_apply_object_cutscene_skip(ctx.get());
        EXPECT_EQ(ctx.get("a1"), call == 0 ? 0x7FFFu : 5u);
    }
    // Turning the option off drops a skip asked for before.
    object_skip_pending = true;
    set_cutscene_skipping(false);
    GuestContext ctx;
    ctx.set("a1", 5);
    dwg_apply_object_cutscene_skip(ctx.get());
    EXPECT_EQ(ctx.get("a1"), 5u);
}

struct TravelCase {
    const char* name;
    bool option;
    uint32_t v0;
    uint64_t v0_after;
};

TEST_F(CutsceneSkipHooks, TravelSkipPressesA) {
    const TravelCase cases[] = {
        {"Start", true, 0x00001000u, 0x00009000u},
        {"the other skip bit", true, 0x00000080u, 0x00008080u},
        {"high bit set, result zero-extended", true, 0x80001000u, 0x80009000u},
        {"no skip bit", true, 0x00000004u, 0x00000004u},
        {"option off", false, 0x00001000u, 0x00001000u},
    };
    for (const TravelCase& c : cases) {
        SCOPED_TRACE(c.name);
        set_cutscene_skipping(c.option);
        GuestContext ctx;
        ctx.set("v0", c.v0);
        testing::internal::CaptureStderr();
        dwg_request_travel_skip(memory().rdram(), ctx.get());
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(ctx.get("v0"), c.v0_after);
    }
}

int captures = 0;
void count_capture() { ++captures; }

TEST_F(CutsceneSkipHooks, PauseCapturesStopAfter64) {
    const CaptureRequest previous = diagnostic_capture_request.load();
    set_diagnostic_capture_request(count_capture);
    captures = 0;
    for (uint32_t pause = 1; pause <= max_pause_captures + 1; ++pause) {
        instant_pause_menu_tick_requested = false;
        dwg_request_instant_pause_menu_tick(memory().rdram(), GuestContext().get());
        ASSERT_TRUE(instant_pause_menu_tick_requested.load()) << pause;
        ASSERT_EQ(captures, static_cast<int>(std::min(pause, max_pause_captures))) << pause;
    }
    set_diagnostic_capture_request(previous);
}

struct TickCase {
    const char* name;
    bool requested;
    uint64_t a0;
    uint64_t a0_after;
};

TEST_F(CutsceneSkipHooks, RequestedMenuTickStepsAtLeast120) {
    const TickCase cases[] = {
        {"small step raised", true, 5, 120},
        {"large step kept", true, 200, 200},
        {"zero left alone", true, 0, 0},
        {"negative left alone", true, 0xFFFFFFFFFFFFFFFBull, 0xFFFFFFFFFFFFFFFBull},
        {"positive with a negative low word", true, 0x0000000180000000ull, 120},
        {"no request", false, 5, 5},
    };
    for (const TickCase& c : cases) {
        SCOPED_TRACE(c.name);
        instant_pause_menu_tick_requested = c.requested;
        GuestContext ctx;
        ctx.set64("a0", c.a0);
        dwg_apply_instant_pause_menu_tick(memory().rdram(), ctx.get());
        EXPECT_EQ(ctx.get("a0"), c.a0_after);
        EXPECT_FALSE(instant_pause_menu_tick_requested.load()); // consumed either way
    }
}

} // namespace cutscene_skip_hooks_test
