// Sprint: the multiplier curve, the per-frame update on a synthetic first player, the mode step
// (hold, toggle, a mode change) through the action step, the operand hook and the trace line.

#include <gtest/gtest.h>

#include "enhancements/modern_control_readings.hpp"
#include "enhancements/modern_controls.hpp"
#include "exit_paths.hpp"
#include "guest_context.hpp"
#include "modernization/options.hpp"
#include "modernization/quick_actions.hpp"
#include "modernization/sprint.hpp"
#include "player_world.hpp"

#include <bit>
#include <cmath>
#include <functional>
#include <cstdlib>
#include <limits>
#include <vector>

namespace sprint_test {

using namespace dwg::modernization;
using namespace player_world;
using hook_harness::GuestContext;

constexpr float nan_value = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

TEST(SprintCurve, RampsWithinItsBounds) {
    struct Case {
        const char* what;
        float current;
        bool requested;
        float ticks, result;
    };
    const Case cases[] = {
        {"10 ticks count as 4", 1.0f, true, 10.0f, 1.4f},
        {"negative ticks keep the value", 1.3f, true, -1.0f, 1.3f},
        {"negative ticks clamp", 2.0f, false, -1.0f, 1.5f},
        {"NaN multiplier", nan_value, true, 2.0f, 1.0f},
        {"NaN ticks", 1.3f, true, nan_value, 1.0f},
        {"infinite ticks", 1.3f, false, infinity, 1.0f},
        {"below the bounds", 0.2f, false, 0.0f, 1.0f},
        {"from rest to top in 5 ticks", 1.0f, true, 5.0f, 1.4f},
        {"down from top", 1.5f, false, 4.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FLOAT_EQ(advance_sprint_multiplier(c.current, c.requested, c.ticks), c.result);
    }
    float value = 1.0f;
    std::vector<float> held;
    for (int frame = 0; frame < 4; ++frame) held.push_back(value = advance_sprint_multiplier(value, true, 2.0f));
    EXPECT_FLOAT_EQ(held[0], 1.2f);
    EXPECT_FLOAT_EQ(held[1], 1.4f);
    EXPECT_FLOAT_EQ(held[2], 1.5f);
    EXPECT_FLOAT_EQ(held[3], 1.5f);
    value = advance_sprint_multiplier(value, false, 2.0f);
    EXPECT_FLOAT_EQ(value, 1.18f);
    EXPECT_FLOAT_EQ(advance_sprint_multiplier(value, false, 2.0f), 1.0f);
}

class Sprint : public testing::Test {
protected:
    void SetUp() override {
        lend_control_readings(dwg::enhancements::modern_control_readings());
        lay_out(0, 4, 6000);
        dwg::enhancements::physical_aim_buttons[0].store(0);
        sample_actions(false, false);
        set_sprint_mode(SprintMode::hold);
        sprint_state() = SprintState{};
        quick_action_state() = QuickActionState{};
        action_step(); // the first call only remembers the samples
    }
    void TearDown() override {
        set_sprint_mode(SprintMode::off);
        sample_actions(false, false);
        dwg::enhancements::physical_aim_buttons[0].store(0);
    }
    uint8_t* rdram() { return memory().rdram(); }
    void action_step() {
        GuestContext ctx;
        dwg_prepare_quick_character_switch(rdram(), ctx.get());
    }
    // One control frame of `ticks` ticks: the action step, then the player-control hook.
    float control_frame(int32_t ticks) {
        action_step();
        memory().store_word(stack + 0x94, static_cast<uint32_t>(ticks));
        GuestContext ctx;
        ctx.set("s0", player).set("sp", stack);
        dwg_begin_sprint_control(rdram(), ctx.get());
        return sprint_state().multiplier;
    }
};

TEST_F(Sprint, HoldRampsUpAndDownFrameByFrame) {
    sample_actions(true, false);
    EXPECT_FLOAT_EQ(control_frame(2), 1.2f);
    EXPECT_FLOAT_EQ(control_frame(2), 1.4f);
    EXPECT_FLOAT_EQ(control_frame(2), 1.5f);
    EXPECT_FLOAT_EQ(control_frame(2), 1.5f);
    EXPECT_FLOAT_EQ(dwg_sprint_speed_operand(rdram(), player, 2.0f), 3.0f);
    EXPECT_EQ(dwg_sprint_speed_operand(rdram(), player, infinity), infinity);
    EXPECT_EQ(dwg_sprint_speed_operand(rdram(), player + 4, 2.0f), 2.0f) << "another player";
    sample_actions(false, false);
    EXPECT_FLOAT_EQ(control_frame(2), 1.18f);
    EXPECT_FLOAT_EQ(control_frame(2), 1.0f);
    EXPECT_EQ(dwg_sprint_speed_operand(rdram(), player, 2.0f), 2.0f);
}

// Without the modern controls' readings lent, sprint never applies: the operand stays the game's.
TEST_F(Sprint, NothingIsScaledUntilTheModernControlsAreLent) {
    const NoModernControls none;
    lend_control_readings(none);
    sample_actions(true, false);
    EXPECT_FLOAT_EQ(control_frame(2), 1.0f);
    EXPECT_FLOAT_EQ(control_frame(2), 1.0f);
    EXPECT_EQ(dwg_sprint_speed_operand(rdram(), player, 2.0f), 2.0f);
    lend_control_readings(dwg::enhancements::modern_control_readings());
    EXPECT_FLOAT_EQ(control_frame(2), 1.2f);
}

TEST_F(Sprint, ToggleFlipsOnAPressEdge) {
    set_sprint_mode(SprintMode::toggle);
    control_frame(1); // the mode change resets
    sample_actions(true, false);
    EXPECT_FLOAT_EQ(control_frame(1), 1.1f);
    sample_actions(false, false);
    EXPECT_FLOAT_EQ(control_frame(1), 1.2f) << "released: sprinting continues";
    EXPECT_FLOAT_EQ(control_frame(1), 1.3f);
    sample_actions(true, false);
    EXPECT_FLOAT_EQ(control_frame(1), 1.14f) << "the next press stops it";
    EXPECT_FLOAT_EQ(control_frame(1), 1.0f) << "held: no new edge";
    EXPECT_FALSE(sprint_state().toggled);
}

TEST_F(Sprint, AModeChangeOrSprintOffResetsEverything) {
    sample_actions(true, false);
    control_frame(4);
    ASSERT_FLOAT_EQ(sprint_state().multiplier, 1.4f);
    set_sprint_mode(SprintMode::toggle);
    action_step();
    EXPECT_EQ(sprint_state().multiplier, 1.0f);
    EXPECT_EQ(sprint_state().player, 0u);
    EXPECT_EQ(sprint_state().previous_mode, 2);
    set_sprint_mode(SprintMode::off);
    EXPECT_EQ(control_frame(4), 1.0f);
    EXPECT_EQ(sprint_state().player, player) << "off: remembered but not scaled";
}

TEST_F(Sprint, AimPauseOrCinematicReturnTheOperandUnscaledAtOnce) {
    sample_actions(true, false);
    control_frame(4);
    struct Case {
        const char* what;
        void (*set)(bool);
    };
    const Case cases[] = {
        {"physical aim", [](bool on) { dwg::enhancements::physical_aim_buttons[0].store(on ? 1 : 0); }},
        {"pause", [](bool on) { memory().store_byte(pause_byte, on ? 1 : 0); }},
        {"idle guard", [](bool on) { memory().store_byte(idle_guard_byte, on ? 1 : 0); }},
        {"gameplay mode", [](bool on) { memory().store_word(gameplay_mode_word, on ? 2 : 0); }},
        {"cinematic", [](bool on) { memory().store_word(cinematic_word, on ? 1 : 0); }},
        {"robot", [](bool on) { memory().store_byte(player + 0x10D, on ? 1 : 0); }},
        {"special movement", [](bool on) { memory().store_byte(player + 0x19F, on ? 1 : 0); }},
        {"not grounded", [](bool on) { memory().store_byte(player + 0x13E, on ? 1 : 0); }},
        {"another state", [](bool on) { memory().store_byte(player + 0x568, on ? 3 : 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FLOAT_EQ(dwg_sprint_speed_operand(rdram(), player, 2.0f), 2.8f);
        c.set(true);
        EXPECT_EQ(dwg_sprint_speed_operand(rdram(), player, 2.0f), 2.0f);
        EXPECT_FLOAT_EQ(sprint_state().multiplier, 1.4f) << "kept until the next control frame";
        c.set(false);
    }
}

TEST_F(Sprint, ANewObjectStartsFromRestAndBadRecordsReset) {
    sample_actions(true, false);
    control_frame(3);
    constexpr uint32_t respawned = 0x80321000u;
    memory().store_word(respawned + 0x68, player);
    memory().store_word(stack + 0x90, respawned);
    EXPECT_FLOAT_EQ(control_frame(1), 1.1f);
    EXPECT_EQ(sprint_state().object, respawned);
    const std::pair<const char*, std::function<void()>> spoiled[] = {
        {"controller of another player", [] { memory().store_word(0x80321000u + 0x68, player + 8); }},
        {"object outside memory", [] { memory().store_word(stack + 0x90, 0x807FFFF0u); }},
    };
    for (const auto& [what, spoil] : spoiled) {
        SCOPED_TRACE(what);
        control_frame(1);
        spoil();
        EXPECT_EQ(control_frame(1), 1.0f);
        EXPECT_EQ(sprint_state().object, 0u);
        EXPECT_EQ(sprint_state().player, 0u);
        memory().store_word(respawned + 0x68, player);
        memory().store_word(stack + 0x90, respawned);
    }
    GuestContext ctx;
    ctx.set("s0", player).set("sp", 0x807FFFA0u);
    control_frame(1);
    dwg_begin_sprint_control(rdram(), ctx.get());
    EXPECT_EQ(sprint_state().player, 0u) << "a stack frame past the end of memory";
    EXPECT_TRUE(memory().stray_bytes().empty());
}

TEST_F(Sprint, TheTraceLineNamesTheComposition) {
    sample_actions(true, false);
    control_frame(2);
    constexpr uint32_t trace_object = 0x80360000u;
    memory().store_word(player + 0x04, std::bit_cast<uint32_t>(0.5f));
    memory().store_word(player + 0x10, std::bit_cast<uint32_t>(-1.25f));
    memory().store_word(trace_object + 0x1C, std::bit_cast<uint32_t>(10.0f));
    memory().store_word(trace_object + 0x24, std::bit_cast<uint32_t>(-20.0f));
    memory().store_word(stack + 0x68, std::bit_cast<uint32_t>(0.016f));
    const auto trace = [&] {
        setenv("DWG_CONTROL_TRACE", "", 1);
        GuestContext ctx;
        ctx.set("s0", player).set("s1", trace_object).set("sp", stack);
        dwg_trace_movement_composition(rdram(), ctx.get());
        std::fflush(stderr);
    };
    EXPECT_EXIT({ trace(); std::exit(0); }, testing::ExitedWithCode(0),
                "DWG_SPRINT_COMPOSE player=80340000 object=80360000 state=0 compatible=1 requested=1 dt=0.016000 "
                "scale=1.200000 local=\\(0.500000,-1.250000\\) world=\\(10.000000,-20.000000\\)->\\(10.000000,-20.000000\\)\n");
}

} // namespace sprint_test
