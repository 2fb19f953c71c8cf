// The HUD and control diagnostics: every variable read through the test's own environment reader,
// the exact lines each one prints over a synthetic game state, the caps of the capped traces, the
// injections and the capture requests, and silence (no line, no capture, no changed byte) with no
// variable set.

#include <gtest/gtest.h>

#include "enhancements/diagnostic_hooks.hpp"
#include "enhancements/diagnostics.hpp"
#include "enhancements/display_list_cursor.hpp"
#include "enhancements/layout_scope_hooks.hpp"
#include "enhancements/modern_controls.hpp"
#include "enhancements/modern_player_hooks.hpp"
#include "enhancements/options.hpp"
#include "guest_context.hpp"
#include "guest_memory.hpp"
#include "modern_transaction.hpp"

#include <cstring>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace diagnostics_test {

using namespace dwg::enhancements;
using hook_harness::GuestContext;

constexpr uint32_t kPlayer = 0x80200000u;
constexpr uint32_t kObject = 0x80210000u;
constexpr uint32_t kCommand = 0x80220000u;
constexpr uint32_t kStack = 0x80300000u;
constexpr uint32_t kTable = 0x80230000u;

std::map<std::string, std::string> variables;
std::optional<std::string> test_environment(const char* name) {
    const auto found = variables.find(name);
    if (found == variables.end()) return std::nullopt;
    return found->second;
}

int captures = 0;
void count_capture() { ++captures; }

hook_harness::GuestMemory& memory() { return hook_harness::shared_guest_memory(); }
void store_float(uint32_t address, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    memory().store_word(address, bits);
}
float float_at(uint32_t address) {
    float value;
    std::memcpy(&value, memory().rdram() + (address & 0x1FFFFFFFu), 4);
    return value;
}
uint32_t bits_of(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

class Diagnostics : public testing::Test {
protected:
    void SetUp() override {
        memory().clear();
        variables.clear();
        captures = 0;
        set_diagnostic_capture_request(nullptr);
        set_modern_controls(true);
        modern_action_travel = {};
        modern_player_scopes = {};
        // The game state the hooks read: a player driven by controller 0, its object, a sprite command.
        memory().store_byte(kPlayer, 0);
        memory().store_byte(kPlayer + player_state, 3);
        store_float(kPlayer + player_velocity_forward, -2.5f);
        store_float(kPlayer + player_velocity_lateral, 0.5f);
        memory().store_half(kObject + object_facing, 0x4000);
        store_float(kObject + 0x0C, 10.0f);
        store_float(kObject + 0x10, 20.0f);
        store_float(kObject + 0x14, -30.0f);
        memory().store_half(kObject + 0x48, 7);
        memory().store_word(kObject + 0x68, kPlayer);
        memory().store_byte(sprite_trace_mode_byte, 16);
        memory().store_half(current_level_half, 0xFFFE);
        memory().store_word(sprite_matrix_word, 0x80123457u);
        memory().store_word(kCommand, 0xDA380007u);
        memory().store_word(kCommand + 4, 0x80456789u);
        memory().store_word(animation_active_word, 3);
        memory().store_word(animation_groups_word, 5);
        memory().store_word(animation_script_clock_word, 700);
        memory().store_word(refraction_table_word, kTable);
        memory().store_word(kTable + 0x40, 0x80400000u);
        memory().store_word(refraction_framebuffer_word, 0x80380000u);
        ctx.set("s0", kObject).set("s1", kObject).set("v1", kCommand).set("a0", kObject).set("a1", kPlayer);
        ctx.set("ra", 0x84800470u).set("sp", kStack).set("t4", 0x80500000u).set("t9", 0x80510000u);
        use({});
    }
    void TearDown() override {
        set_diagnostic_capture_request(nullptr);
        set_diagnostic_environment_reader(nullptr);
    }

    void use(std::map<std::string, std::string> set) {
        variables = std::move(set);
        set_diagnostic_environment_reader(test_environment);
    }
public: // the table rows drive the fixture through a reference
    // A travel in progress for the player: controller 0, state 1.
    void start_travel(int16_t movement_heading) {
        memory().store_byte(kPlayer + player_state, 1);
        modern_action_travel[0] = {kPlayer, kObject, movement_heading, 0x4000, 0, true};
    }

    // Every diagnostic hook once, over the fixture.
    void run_every_hook() {
        for (uint32_t phase : {0u, 1u}) {
            dwg_trace_sprite_producer(memory().rdram(), ctx.get(), phase);
            dwg_trace_animation_clock(memory().rdram(), ctx.get(), phase);
            dwg_trace_refraction(memory().rdram(), ctx.get(), phase);
        }
        for (uint32_t kind = 1; kind <= 6; ++kind) dwg_trace_pickup_object(memory().rdram(), ctx.get(), kind);
        for (uint32_t character : {0u, 1u}) {
            for (uint32_t phase = 0; phase <= 3; ++phase) {
                dwg_trace_character_landing(memory().rdram(), ctx.get(), character, phase);
            }
        }
        dwg_trace_modern_action_target(memory().rdram(), ctx.get(), kPlayer, bits_of(6.0f), bits_of(2.0f));
        dwg_trace_modern_action_move(memory().rdram(), ctx.get(), kPlayer);
        dwg_trace_health_pickup_gate(memory().rdram(), ctx.get());
        dwg_prepare_weapon_panel_test(memory().rdram(), ctx.get());
        dwg_trace_queued_message_draw(memory().rdram(), ctx.get());
    }

    GuestContext ctx;
};

uint32_t lookups = 0;
void look_up_character(uint8_t*, recomp_context* ctx);

TEST_F(Diagnostics, WithNoVariableSetNothingIsPrintedAskedOrChanged) {
    set_diagnostic_capture_request(count_capture);
    set_game_character_lookup(look_up_character);
    lookups = 0;
    start_travel(0x2000);
    memory().store_word(kStack + 0x58, kObject);
    memory().store_word(kStack + 0x20, kObject);
    memory().store_word(kStack + 0x44, kObject); // the health gate's candidate, next to the pickup
    ctx.set("t0", kObject);
    const std::vector<uint8_t> before = memory().snapshot();
    testing::internal::CaptureStderr();
    run_every_hook();
    memory().store_byte(kPlayer + player_state, 0); // landed: the capture's condition
    run_every_hook();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(captures, 0);
    EXPECT_EQ(lookups, 0u);
    set_game_character_lookup(nullptr);
    memory().store_byte(kPlayer + player_state, 1);
    EXPECT_TRUE(memory().changes_since(before).empty());
    EXPECT_TRUE(memory().stray_bytes().empty());
    for (int i = 0; i < diagnostic_variable_count; ++i) {
        EXPECT_FALSE(diagnostic_enabled(static_cast<DiagnosticVariable>(i)));
    }
}

TEST_F(Diagnostics, EachVariableIsReadOnceThroughTheReader) {
    use({{"DWG_SPRITE_TRACE", "0"}, {"DWG_WEAPON_PANEL_CAPTURE_LABEL", "Blaster"}});
    EXPECT_TRUE(diagnostic_enabled(DiagnosticVariable::sprite_trace)); // set means present, even "0"
    EXPECT_EQ(diagnostic_value(DiagnosticVariable::weapon_panel_capture_label), "Blaster");
    variables.clear(); // a later change of the environment is not seen
    EXPECT_TRUE(diagnostic_enabled(DiagnosticVariable::sprite_trace));
    EXPECT_EQ(diagnostic_value(DiagnosticVariable::weapon_panel_capture_label), "Blaster");
    EXPECT_FALSE(diagnostic_enabled(DiagnosticVariable::refraction_trace));
    EXPECT_STREQ(diagnostic_variable_name(DiagnosticVariable::weapon_selection_capture_sequence),
                 "DWG_WEAPON_SELECTION_CAPTURE_SEQUENCE");
}

// One row per variable of the diagnostic-only hooks: set it, drive its hooks, compare the lines.
TEST_F(Diagnostics, EachVariablePrintsItsLines) {
    struct Row {
        const char* variable;
        std::function<void(Diagnostics&)> drive;
        std::vector<std::string> lines; // regular expressions where a value is a time
    };
    const std::vector<Row> rows = {
        {"DWG_SPRITE_TRACE",
         [](Diagnostics& t) {
             dwg_trace_sprite_producer(memory().rdram(), t.ctx.get(), 0);
             dwg_trace_sprite_producer(memory().rdram(), t.ctx.get(), 1);
             memory().store_byte(sprite_trace_mode_byte, 15); // only while the mode byte is 16
             dwg_trace_sprite_producer(memory().rdram(), t.ctx.get(), 1);
         },
         {R"(DWG_A189_PRODUCER ordinal=0 phase=0 level=-2 object=80210000 kind=7 model=-1 matrix=4548488 )"
          R"(command=80220000 w0=DA380007 position=10\.000000,20\.000000,-30\.000000)",
          R"(DWG_A189_PRODUCER ordinal=1 phase=1 level=-2 object=80210000 kind=7 model=-1 matrix=1193040 )"
          R"(command=00000000 w0=00000000 position=10\.000000,20\.000000,-30\.000000)"}},
        {"DWG_ANIMATION_CLOCK_TRACE",
         [](Diagnostics& t) {
             t.ctx.set("a0", 2);
             dwg_trace_animation_clock(memory().rdram(), t.ctx.get(), 0);
             dwg_trace_animation_clock(memory().rdram(), t.ctx.get(), 1);
         },
         {R"(DWG_A10_ANIMATION ordinal=0 wall_us=[0-9]+ duration_us=[0-9]+ level=-2 step=2 active=3 groups=5 )"
          R"(script_clock=700)"}},
        {"DWG_REFRACTION_TRACE",
         [](Diagnostics& t) {
             dwg_trace_refraction(memory().rdram(), t.ctx.get(), 0);
             dwg_trace_refraction(memory().rdram(), t.ctx.get(), 1);
         },
         {R"(DWG_A8_REFRACTION phase=0 scratch=00000000 module_base=80400000 buffer=00000000 )"
          R"(framebuffer=80380000 table=80230000)",
          R"(DWG_A8_REFRACTION phase=1 scratch=80500000 module_base=80400000 buffer=80510000 )"
          R"(framebuffer=80380000 table=80230000)"}},
        {"DWG_SHARD_TRACE",
         [](Diagnostics& t) {
             dwg_trace_pickup_object(memory().rdram(), t.ctx.get(), 1);
             dwg_trace_pickup_object(memory().rdram(), t.ctx.get(), 1); // seen already
             t.ctx.set("a0", 0x80FFFFF0u);                              // not in guest memory
             dwg_trace_pickup_object(memory().rdram(), t.ctx.get(), 2);
         },
         {R"(DWG_PICKUP_OBJECT controller_kind=1 controller_ra=84800470 object=80210000 )"
          R"(position=\(10\.000,20\.000,-30\.000\))"}},
        {"DWG_HIGH_FALL_TEST",
         [](Diagnostics& t) {
             for (uint32_t character : {0u, 1u, 0u}) {
                 dwg_trace_character_landing(memory().rdram(), t.ctx.get(), character, 0);
             }
         },
         {R"(DWG_HIGH_FALL_TEST character=0 object=80210000 player=80200000 object_y=20\.000 )"
          R"(fall_reference=1020\.000 separation=1000\.000)",
          R"(DWG_HIGH_FALL_TEST character=1 object=80210000 player=80200000 object_y=20\.000 )"
          R"(fall_reference=1020\.000 separation=1000\.000)"}},
        {"DWG_LANDING_TRACE",
         [](Diagnostics& t) {
             // Phase 1: object in the frame at sp + 0x58, player s0.
             memory().store_word(kStack + 0x58, kObject);
             memory().store_word(kStack + 0x28, 0xABu); // the animation requested
             t.ctx.set("s0", kPlayer);
             dwg_trace_character_landing(memory().rdram(), t.ctx.get(), 1, 1);
             // Phase 2: object t0, player s1, mapped a3, transition the low byte of s0.
             t.ctx.set("t0", kObject).set("s1", kPlayer).set("a3", 0x12340007u).set("s0", 0x80200105u);
             dwg_trace_character_landing(memory().rdram(), t.ctx.get(), 1, 2);
             // Phase 3: object at sp + 0x20, no mapped animation; phase 0 never prints.
             memory().store_word(kStack + 0x20, kObject);
             dwg_trace_character_landing(memory().rdram(), t.ctx.get(), 0, 3);
             dwg_trace_character_landing(memory().rdram(), t.ctx.get(), 0, 0);
         },
         {"DWG_LANDING character=1 phase=1 object=80210000 player=80200000 state=3 substate=0 contact=-1 "
          "fall_timer=-1 lockout_56b=0 lockout_577=0 requested=00000000 mapped=00000000 transition=00000000 "
          "object_anim=-1 model=-1 controller=00000000 controller_anim=-1 previous_anim=-1 frame=00000000 "
          "previous_frame=00000000 stream=00000000 position_y=41A00000 vertical=00000000 forward=C0200000 "
          "lateral=3F000000",
          "DWG_LANDING character=1 phase=2 object=80210000 player=80200000 state=3 substate=0 contact=-1 "
          "fall_timer=-1 lockout_56b=0 lockout_577=0 requested=000000AB mapped=00000007 transition=00000005 "
          "object_anim=-1 model=-1 controller=00000000 controller_anim=-1 previous_anim=-1 frame=00000000 "
          "previous_frame=00000000 stream=00000000 position_y=41A00000 vertical=00000000 forward=C0200000 "
          "lateral=3F000000",
          "DWG_LANDING character=0 phase=3 object=80210000 player=80200000 state=3 substate=0 contact=-1 "
          "fall_timer=-1 lockout_56b=0 lockout_577=0 requested=000000AB mapped=00000000 transition=00000005 "
          "object_anim=-1 model=-1 controller=00000000 controller_anim=-1 previous_anim=-1 frame=00000000 "
          "previous_frame=00000000 stream=00000000 position_y=41A00000 vertical=00000000 forward=C0200000 "
          "lateral=3F000000"}},
        {"DWG_ACTION_TRACE",
         [](Diagnostics& t) {
             t.start_travel(0x2000);
             modern_player_scopes[0].player = kPlayer;
             modern_player_scopes[0].recorded_timestep = 1.5f;
             // The jump target (6.0) with the handler's own timestep (2.0), then the move.
             dwg_trace_modern_action_target(memory().rdram(), t.ctx.get(), kPlayer, bits_of(6.0f), bits_of(2.0f));
             t.ctx.set("a1", 0x3F800000u).set("a2", 0).set("a3", 0xBF800000u);
             dwg_trace_modern_action_move(memory().rdram(), t.ctx.get(), kPlayer);
         },
         {R"(DWG_ACTION_TARGET player=80200000 object=80210000 state=1 movement_heading=8192 )"
          R"(actor_heading=16384 target=40C00000 current=00000000 blend=00000000 lateral=3F000000 )"
          R"(timestep=40000000)",
          R"(DWG_ACTION_MOVE player=80200000 object=80210000 state=1 movement_heading=8192 actor_heading=16384 )"
          R"(forward=C0200000 lateral=3F000000 timestep=3FC00000 move_x=3F800000 move_y=00000000 )"
          R"(move_z=BF800000)"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.variable);
        SetUp();
        use({{row.variable, "1"}});
        testing::internal::CaptureStderr();
        row.drive(*this);
        const std::vector<std::string> printed = lines_of(testing::internal::GetCapturedStderr());
        ASSERT_EQ(printed.size(), row.lines.size());
        for (size_t i = 0; i < printed.size(); ++i) {
            EXPECT_TRUE(std::regex_match(printed[i], std::regex(row.lines[i]))) << printed[i];
        }
    }
}

TEST_F(Diagnostics, ControlTraceLinesHaveTheirFormats) {
    InputRouteValues route;
    route.controller = 2;
    route.modern = true;
    route.gameplay_mode = 0;
    route.player = kPlayer;
    route.state = 4;
    route.timer_56b = 9;
    route.timer_577 = 1;
    route.sampled = 0x8040;
    route.suppressed = 0x0040;
    route.actions = 0x8000;
    route.previous = 0x0001;
    route.physical = 0x8010;
    route.held = 0x10010;
    route.pressed = 0x10000;
    route.released = 0x4000;
    route.movement = 0x000F;
    ActionTravelValues action;
    action.player = kPlayer;
    action.object = kObject;
    action.state = 1;
    action.before = {kPlayer, kObject, -100, 5, 6, false};
    action.after = {kPlayer, kObject, 0x2000, 0x4000, 7, true};
    action.forward = -2.0f;
    action.lateral = 0.25f;
    action.before_forward = 1.0f;
    action.before_lateral = -1.0f;
    action.timestep = 2.0f;
    action.buttons = 0x8000;
    action.heading = -16384;
    action.movement_delta = -3;
    action.outer_heading = 1234;
    action.isolated_move = 0x0005;
    action.from = 0;
    action.local_forward = -4.5f;
    action.local_lateral = 0.125f;
    action.canonical = 4.501736f;
    action.composition_heading = -32768;
    action.actor_heading = 0x4000;
    action.native_projection = 100;
    action.travel_projection = -32768;

    testing::internal::CaptureStderr();
    write_input_route_line(InputRoutePoint::route, route);
    write_input_route_line(InputRoutePoint::player_input, route);
    write_input_route_line(InputRoutePoint::native_lockout, route);
    for (ActionTravelPoint point : {ActionTravelPoint::restore, ActionTravelPoint::reject,
                                    ActionTravelPoint::grounded_heading, ActionTravelPoint::airborne_adopt,
                                    ActionTravelPoint::basis, ActionTravelPoint::projection_basis}) {
        write_action_travel_line(point, action);
    }
    const std::vector<std::string> expected = {
        "DWG_INPUT_ROUTE controller=2 modern=1 gameplay_mode=0 actions=8000 previous=0001 physical=8010 "
        "held=10010 pressed=10000 released=4000",
        "DWG_PLAYER_INPUT controller=2 state=4 sampled=8040 suppressed=0040 direct=8000 previous=0001 held=00010010 "
        "pressed=00010000 released=00004000 movement=000F",
        "DWG_NATIVE_INPUT_LOCKOUT controller=2 player=80200000 timer_56b=9 timer_577=1 sampled=8040 held=00010010",
        "DWG_ACTION_RESTORE player=80200000 object=80210000 state=1 before_forward=3F800000 before_lateral=BF800000 "
        "forward=C0000000 lateral=3E800000 timestep=40000000 buttons=8000 heading=-16384",
        "DWG_ACTION_REJECT player=80200000 object=80210000 state=1 forward=C0000000 lateral=3E800000 "
        "timestep=40000000 buttons=8000 heading=-16384",
        "DWG_GROUNDED_ACTION_HEADING player=80200000 object=80210000 state=1 movement_delta=FFFFFFFD "
        "outer_heading=1234 isolated_move=0005 travel_before=0 prior_heading=-100 travel_after=1 travel_heading=8192 "
        "actor_heading=16384 forward=C0000000 lateral=3E800000",
        "DWG_ACTION_AIRBORNE_ADOPT player=80200000 from=0 local=(-4.500000,0.125000) canonical=4.501736 travel=8192 "
        "facing=16384",
        "DWG_ACTION_BASIS player=80200000 object=80210000 state=1 movement_heading=8192 composition_heading=-32768 "
        "actor_heading=16384 forward=C0000000 lateral=3E800000",
        "DWG_ACTION_PROJECTION_BASIS player=80200000 object=80210000 state=1 movement_heading=8192 "
        "composition_heading=-32768 actor_heading=16384 native_projection=100 travel_projection=-32768 "
        "forward=C0000000 lateral=3E800000",
    };
    EXPECT_EQ(lines_of(testing::internal::GetCapturedStderr()), expected);
}

TEST_F(Diagnostics, TheActionMoveHookEndsATravelWhoseActionIsOver) {
    struct Case {
        const char* name;
        bool scheme;
        uint8_t state;
        uint32_t travel_player;
        bool kept;
    };
    for (const Case& c : {Case{"in progress", true, 2, kPlayer, true}, Case{"scheme off", false, 2, kPlayer, false},
                          Case{"state 0", true, 0, kPlayer, false}, Case{"state 4", true, 4, kPlayer, false},
                          Case{"another player", true, 2, 0x80250000u, false}}) {
        SCOPED_TRACE(c.name);
        start_travel(0x1000);
        modern_action_travel[0].player = c.travel_player;
        memory().store_byte(kPlayer + player_state, c.state);
        set_modern_controls(c.scheme); // off zeroes every travel on its own; set it again below
        modern_action_travel[0] = {c.travel_player, kObject, 0x1000, 0x4000, 0, true};
        testing::internal::CaptureStderr();
        dwg_trace_modern_action_move(memory().rdram(), ctx.get(), kPlayer);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), ""); // no variable: no line either way
        EXPECT_EQ(modern_action_travel[0].valid, c.kept);
        set_modern_controls(true);
    }
}

// The target hook prints only while the action is in progress, as the move hook does, but never ends
// the travel itself.
TEST_F(Diagnostics, TheActionTargetHookOnlyLooks) {
    use({{"DWG_ACTION_TRACE", "1"}});
    struct Case {
        const char* name;
        bool scheme;
        uint8_t state;
        uint32_t travel_player;
        bool printed;
    };
    for (const Case& c : {Case{"in progress", true, 3, kPlayer, true}, Case{"scheme off", false, 3, kPlayer, false},
                          Case{"state 0", true, 0, kPlayer, false}, Case{"state 4", true, 4, kPlayer, false},
                          Case{"another player", true, 3, 0x80250000u, false}}) {
        SCOPED_TRACE(c.name);
        memory().store_byte(kPlayer + player_state, c.state);
        set_modern_controls(c.scheme); // off zeroes every travel on its own; set it again below
        const ModernActionTravel travel{c.travel_player, kObject, 0x1000, 0x4000, 0, true};
        modern_action_travel[0] = travel;
        testing::internal::CaptureStderr();
        dwg_trace_modern_action_target(memory().rdram(), ctx.get(), kPlayer, bits_of(6.0f), bits_of(2.0f));
        EXPECT_EQ(!testing::internal::GetCapturedStderr().empty(), c.printed);
        EXPECT_TRUE(modern_action_travel[0].valid);
        EXPECT_EQ(modern_action_travel[0].player, c.travel_player);
        set_modern_controls(true);
    }
}

TEST_F(Diagnostics, CappedTracesStopAtTheirCaps) {
    use({{"DWG_SPRITE_TRACE", ""}, {"DWG_ANIMATION_CLOCK_TRACE", ""}, {"DWG_REFRACTION_TRACE", ""}});
    struct Cap {
        const char* prefix;
        uint32_t cap;
        std::function<void()> line;
    };
    const std::vector<Cap> caps = {
        {"DWG_A189_PRODUCER", sprite_trace_line_cap,
         [this] { dwg_trace_sprite_producer(memory().rdram(), ctx.get(), 1); }},
        {"DWG_A10_ANIMATION", animation_trace_line_cap,
         [this] { dwg_trace_animation_clock(memory().rdram(), ctx.get(), 1); }},
        {"DWG_A8_REFRACTION", refraction_trace_line_cap,
         [this] { dwg_trace_refraction(memory().rdram(), ctx.get(), 1); }},
    };
    for (const Cap& c : caps) {
        SCOPED_TRACE(c.prefix);
        testing::internal::CaptureStderr();
        for (uint32_t i = 0; i <= c.cap; ++i) c.line();
        const std::vector<std::string> printed = lines_of(testing::internal::GetCapturedStderr());
        ASSERT_EQ(printed.size(), c.cap);
        // The refraction line carries no ordinal.
        const std::string last = c.cap == refraction_trace_line_cap
                                     ? std::string(c.prefix) + " phase=1 "
                                     : std::string(c.prefix) + " ordinal=" + std::to_string(c.cap - 1) + " ";
        EXPECT_EQ(printed.back().rfind(last, 0), 0u) << printed.back();
    }
}

TEST_F(Diagnostics, PickupObjectsAreReportedOnceAndAtMostSixtyFour) {
    use({{"DWG_SHARD_TRACE", "1"}});
    testing::internal::CaptureStderr();
    for (uint32_t i = 0; i <= traced_pickup_object_cap; ++i) {
        ctx.set("a0", kObject + 0x100 * i);
        dwg_trace_pickup_object(memory().rdram(), ctx.get(), 3);
        dwg_trace_pickup_object(memory().rdram(), ctx.get(), 3);
    }
    ctx.set("a0", kObject); // the first again
    dwg_trace_pickup_object(memory().rdram(), ctx.get(), 3);
    const std::vector<std::string> printed = lines_of(testing::internal::GetCapturedStderr());
    ASSERT_EQ(printed.size(), traced_pickup_object_cap);
    EXPECT_NE(printed.back().find("object=80213F00"), std::string::npos) << printed.back();
}

TEST_F(Diagnostics, HighFallWritesTheFallReferenceAtEveryAirborneEntry) {
    use({{"DWG_HIGH_FALL_TEST", "1"}});
    testing::internal::CaptureStderr();
    for (float y : {20.0f, 35.5f}) {
        store_float(kObject + 0x10, y);
        dwg_trace_character_landing(memory().rdram(), ctx.get(), 1, 0);
        EXPECT_EQ(float_at(kPlayer + 0x57C), y + 1000.0f);
    }
    memory().store_byte(kPlayer + player_state, 0); // not airborne: left alone
    store_float(kObject + 0x10, 90.0f);
    dwg_trace_character_landing(memory().rdram(), ctx.get(), 1, 0);
    EXPECT_EQ(float_at(kPlayer + 0x57C), 1035.5f);
    EXPECT_EQ(lines_of(testing::internal::GetCapturedStderr()).size(), 1u);
}

TEST_F(Diagnostics, TheLandingCaptureIsAskedOnceAfterTheLanding) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> set;
        bool stored;
        int expected;
    };
    for (const Case& c : {Case{"no callback stored", {{"DWG_LANDING_CAPTURE", "1"}}, false, 0},
                          Case{"landing", {{"DWG_LANDING_CAPTURE", "1"}}, true, 1},
                          Case{"with high fall, after the lockout clears",
                               {{"DWG_LANDING_CAPTURE", "1"}, {"DWG_HIGH_FALL_TEST", "1"}},
                               true,
                               1}}) {
        SCOPED_TRACE(c.name);
        SetUp();
        use(c.set);
        if (c.stored) set_diagnostic_capture_request(count_capture);
        const bool high_fall = c.set.count("DWG_HIGH_FALL_TEST") != 0;
        testing::internal::CaptureStderr();
        dwg_trace_character_landing(memory().rdram(), ctx.get(), 0, 0); // airborne
        memory().store_byte(kPlayer + player_state, 0);
        memory().store_byte(kPlayer + player_lockout_56b, 4); // landed, locked out
        dwg_trace_character_landing(memory().rdram(), ctx.get(), 0, 0);
        EXPECT_EQ(captures, high_fall ? 0 : c.expected);
        memory().store_byte(kPlayer + player_lockout_56b, 0); // the lockout over
        dwg_trace_character_landing(memory().rdram(), ctx.get(), 0, 0);
        dwg_trace_character_landing(memory().rdram(), ctx.get(), 0, 0);
        EXPECT_EQ(captures, c.expected);
        const std::string printed = testing::internal::GetCapturedStderr();
        const size_t first = printed.find("DWG_LANDING_CAPTURE_REQUEST player=80200000\n");
        EXPECT_NE(first, std::string::npos);
        EXPECT_EQ(printed.find("DWG_LANDING_CAPTURE_REQUEST", first + 1), std::string::npos);
    }
}

TEST_F(Diagnostics, PhaseOneOfTheLandingTracePrintsOnAChangeOrEverySixtiethUnchangedCall) {
    for (const char* variable : {"DWG_LANDING_TRACE", "DWG_LANDING_CAPTURE"}) {
        SCOPED_TRACE(variable);
        SetUp();
        use({{variable, "1"}});
        memory().store_word(kStack + 0x58, kObject);
        ctx.set("s0", kPlayer);
        // The landing lines among what `calls` calls of the phase print.
        const auto landing_lines = [this](uint32_t phase, int calls) {
            testing::internal::CaptureStderr();
            for (int i = 0; i < calls; ++i) dwg_trace_character_landing(memory().rdram(), ctx.get(), 0, phase);
            size_t count = 0;
            for (const std::string& line : lines_of(testing::internal::GetCapturedStderr())) {
                if (line.rfind("DWG_LANDING character=0 phase=", 0) == 0) ++count;
            }
            return count;
        };
        EXPECT_EQ(landing_lines(1, 1), 1u) << "the first call differs from the empty snapshot";
        EXPECT_EQ(landing_lines(1, 59), 0u);
        EXPECT_EQ(landing_lines(1, 1), 1u) << "the 60th unchanged call";
        EXPECT_EQ(landing_lines(1, 59), 0u);
        memory().store_byte(kPlayer + player_state, 0); // landed
        EXPECT_EQ(landing_lines(1, 1), 1u) << "a change";
        EXPECT_EQ(landing_lines(1, 1), 0u) << "the count starts again after a change";
        memory().store_byte(kPlayer + player_state, 3);
        EXPECT_EQ(landing_lines(0, 1), 0u) << "phase 0 never prints";
        EXPECT_EQ(landing_lines(1, 1), 0u) << "but the snapshot follows it";
        ctx.set("s0", kPlayer + 0x1000); // another player record
        EXPECT_EQ(landing_lines(1, 1), 1u);
        ctx.set("t0", 0);
        EXPECT_EQ(landing_lines(2, 2), 0u) << "phase 2 reads its object from t0: unusable here";
        ctx.set("t0", kObject).set("s1", kPlayer);
        EXPECT_EQ(landing_lines(2, 2), 2u) << "phases 2 and 3 always print";
    }
}

TEST_F(Diagnostics, TheHealthPickupGateReportsACandidateWithinSixtyFour) {
    constexpr uint32_t kPickup = 0x80270000u;
    constexpr uint32_t kStats = 0x80280000u;
    struct Case {
        const char* name;
        float pickup_z;
        uint32_t pickup, record, stats;
        std::string line; // empty: none
    };
    // The candidate (the fixture's object) stands at (10, 20, -30); the pickup at (10, 20, z).
    const std::string within = "DWG_HEALTH_PICKUP_GATE object=80270000 player=80210000 distance=37.500 candidate=1 "
                               "part_result=-1 type=3 timer=-5 health=1280";
    for (const Case& c :
         {Case{"within", 7.5f, kPickup, kObject, kStats, within},
          Case{"at 64", 34.0f, kPickup, kObject, kStats,
               "DWG_HEALTH_PICKUP_GATE object=80270000 player=80210000 distance=64.000 candidate=1 part_result=-1 "
               "type=3 timer=-5 health=1280"},
          Case{"beyond 64", 34.01f, kPickup, kObject, kStats, ""},
          Case{"stats unusable", 7.5f, kPickup, kObject, 0x80280001u,
               "DWG_HEALTH_PICKUP_GATE object=80270000 player=80210000 distance=37.500 candidate=1 part_result=-1 "
               "type=3 timer=-5 health=-1"},
          Case{"candidate record unusable", 7.5f, kPickup, 0x00210000u, kStats, ""},
          Case{"pickup outside guest memory", 7.5f, 0x807FFFC0u, kObject, kStats, ""}}) {
        SCOPED_TRACE(c.name);
        SetUp();
        use({{"DWG_SHARD_TRACE", "1"}});
        store_float(kPickup + 0x0C, 10.0f);
        store_float(kPickup + 0x10, 20.0f);
        store_float(kPickup + 0x14, c.pickup_z);
        memory().store_word(kPickup + 0x88, 3);
        memory().store_word(kPickup + 0x8C, static_cast<uint32_t>(-5));
        memory().store_word(kObject + 0x4C, c.stats);
        memory().store_half(kStats + 6, 1280);
        memory().store_word(kStack + 0x44, c.record);
        ctx.set("s0", c.pickup).set("a2", 1).set("v0", static_cast<uint32_t>(-1));
        const std::vector<uint8_t> before = memory().snapshot();
        testing::internal::CaptureStderr();
        dwg_trace_health_pickup_gate(memory().rdram(), ctx.get());
        const std::vector<std::string> printed = lines_of(testing::internal::GetCapturedStderr());
        EXPECT_EQ(printed, c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line});
        EXPECT_TRUE(memory().changes_since(before).empty());
        EXPECT_TRUE(memory().stray_bytes().empty());
    }
}

TEST_F(Diagnostics, LabelsAreShortPrintableAndInsideGuestMemory) {
    const auto store_text = [](uint32_t address, const std::string& text) {
        for (size_t i = 0; i <= text.size(); ++i) {
            memory().store_byte(address + static_cast<uint32_t>(i), i < text.size() ? text[i] : 0);
        }
    };
    store_text(0x80240000u, "AMMO\x01 x\x7F\xC3!");
    EXPECT_EQ(diagnostic_label(memory().rdram(), 0x80240000u), "AMMO? x?" "?!");
    store_text(0x80240100u, std::string(60, 'W'));
    EXPECT_EQ(diagnostic_label(memory().rdram(), 0x80240100u), std::string(48, 'W'));
    store_text(0x807FFFFCu, "EN"); // stops at the end of guest memory without a zero
    memory().store_byte(0x807FFFFEu, 'D');
    memory().store_byte(0x807FFFFFu, 'S');
    EXPECT_EQ(diagnostic_label(memory().rdram(), 0xA07FFFFCu), "ENDS");
    EXPECT_EQ(diagnostic_label(memory().rdram(), 0x00240000u), "");
    EXPECT_TRUE(memory().stray_bytes().empty());
    const long long first = diagnostic_elapsed_ms();
    EXPECT_GE(first, 0);
    EXPECT_GE(diagnostic_elapsed_ms(), first);
}

constexpr uint32_t kCharacter = 0x80260000u;
constexpr uint32_t kList = 0x80600000u;
constexpr uint32_t kText = 0x80240000u;

void look_up_character(uint8_t*, recomp_context* ctx) {
    ++lookups;
    // The player's index and character bytes, sign-extended.
    EXPECT_EQ(ctx->r4, 0u);
    EXPECT_EQ(ctx->r5, static_cast<gpr>(-2));
    ctx->r2 = static_cast<gpr>(static_cast<int64_t>(static_cast<int32_t>(kCharacter)));
}

std::string format(const char* format, auto... values) {
    char line[512];
    std::snprintf(line, sizeof line, format, values...);
    return line;
}

// The HUD: the layout scopes' points with the weapon panel's recorded state, the transitions and
// the all-weapons test.
class HudDiagnostics : public Diagnostics {
protected:
    void SetUp() override {
        Diagnostics::SetUp();
        restore_layout_scope_state({});
        memory().store_word(display_list_cursor_word, kList);
        memory().store_word(viewport_index_word, 2);
        memory().store_byte(video_mode_byte, 2);
        memory().store_word(video_modes_word + 40 * 2, 240);
        memory().store_byte(kPlayer + 1, 0xFE);
        memory().store_half(kPlayer + 0x592, 30); // the panel's timer
        memory().store_word(0x800A51C8u, 0x80250000u);
        memory().store_word(0x80250000u + 0x724, kText);
        const std::string text = "Blaster\x01";
        for (size_t i = 0; i <= text.size(); ++i) {
            memory().store_byte(kText + static_cast<uint32_t>(i), i < text.size() ? text[i] : 0);
        }
        ctx.set("s1", kPlayer).set("v1", 0xABCD00FFu); // alpha 255
    }
    void TearDown() override {
        restore_layout_scope_state({});
        set_game_character_lookup(nullptr);
        Diagnostics::TearDown();
    }
    uint32_t cursor() { return memory().load_word(display_list_cursor_word); }

public:
    // One weapon panel; the cursors at its begin, its split (the projected part closed) and its end.
    std::array<uint32_t, 3> panel() {
        dwg_begin_single_player_weapon_panel(memory().rdram(), ctx.get());
        dwg_begin_single_player_weapon_panel_content(memory().rdram(), ctx.get());
        const uint32_t split = layout_scope_state().weapon_panel_content_display_list_start;
        dwg_end_single_player_weapon_panel(memory().rdram(), ctx.get());
        return {kList, split, cursor()};
    }
};

TEST_F(HudDiagnostics, TheWeaponPanelAndTransitionLines) {
    use({{"DWG_WEAPON_PANEL_TRACE", "1"}, {"DWG_TRANSITION_TRACE", "1"}});
    testing::internal::CaptureStderr();
    const auto [start, split, end] = panel();
    memory().store_word(0x80310000u, 0x80700000u);
    dwg_begin_transition_mask_kind(memory().rdram(), 0x80310000u, 6);
    memory().store_word(0x80310000u, 0x80700038u); // the game drew 16 bytes inside the mask
    dwg_end_transition_mask(memory().rdram(), 0x80310000u);
    const std::vector<std::string> printed = lines_of(testing::internal::GetCapturedStderr());
    ASSERT_EQ(printed.size(), 5u);
    EXPECT_TRUE(std::regex_match(printed[0], std::regex(R"(DWG_WEAPON_PANEL_PROJECTED_BEGIN elapsed_ms=[0-9]+ timer=30 )"
                                                        R"(alpha=255 player=80200000 text=80240000 dl_start=80600000 )"
                                                        R"(label="Blaster\?")")))
        << printed[0];
    EXPECT_EQ(printed[1], format("DWG_WEAPON_PANEL_ABSOLUTE_BEGIN projected_bytes=%u dl_split=%08X", split - start, split));
    EXPECT_EQ(printed[2],
              format("DWG_WEAPON_PANEL_END total_bytes=%u absolute_bytes=%u dl_end=%08X", end - start, end - split, end));
    EXPECT_EQ(printed[3], "DWG_TRANSITION_BEGIN kind=6 cursor_pointer=80310000 native_start=80700028");
    EXPECT_EQ(printed[4], "DWG_TRANSITION_END kind=6 cursor_pointer=80310000 native_start=80700028 "
                          "native_end=80700038 bytes=16");
}

TEST_F(HudDiagnostics, TheWeaponPanelCaptureComparesItsLabelIgnoringCase) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> set;
        uint16_t alpha;
        int16_t timer;
        bool stored;
        int expected; // over two panels with the same text
    };
    const std::vector<Case> cases = {
        {"any label", {{"DWG_WEAPON_PANEL_CAPTURE", ""}}, 255, 30, true, 1},
        {"label in another case",
         {{"DWG_WEAPON_PANEL_CAPTURE", ""}, {"DWG_WEAPON_PANEL_CAPTURE_LABEL", "bLASTER?"}}, 255, 30, true, 1},
        {"part of the label", {{"DWG_WEAPON_PANEL_CAPTURE", ""}, {"DWG_WEAPON_PANEL_CAPTURE_LABEL", "Blast"}}, 255, 30,
         true, 0},
        {"not fully shown", {{"DWG_WEAPON_PANEL_CAPTURE", ""}}, 254, 30, true, 0},
        {"timer run out", {{"DWG_WEAPON_PANEL_CAPTURE", ""}}, 255, 0, true, 0},
        {"no callback stored", {{"DWG_WEAPON_PANEL_CAPTURE", ""}}, 255, 30, false, 0},
        {"only the trace", {{"DWG_PICKUP_TRACE", ""}}, 255, 30, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        use(c.set);
        if (c.stored) set_diagnostic_capture_request(count_capture);
        ctx.set("v1", c.alpha);
        memory().store_half(kPlayer + 0x592, static_cast<uint16_t>(c.timer));
        testing::internal::CaptureStderr();
        panel();
        memory().store_word(display_list_cursor_word, kList);
        panel();
        const std::vector<std::string> printed = lines_of(testing::internal::GetCapturedStderr());
        EXPECT_EQ(captures, c.expected);
        EXPECT_EQ(printed.size(), 2u); // the projected begin of each panel
    }
}

TEST_F(HudDiagnostics, TheWeaponSelectionSequenceAsksOncePerStageAndDumpsItsRange) {
    use({{"DWG_HUD_ALL_WEAPONS_TEST", ""}, {"DWG_WEAPON_SELECTION_TRACE", ""},
         {"DWG_WEAPON_SELECTION_CAPTURE_SEQUENCE", ""}, {"DWG_WEAPON_SELECTION_CAPTURE", ""}});
    set_diagnostic_capture_request(count_capture);
    dwg_prepare_weapon_panel_test(memory().rdram(), ctx.get()); // records the test player (no lookup)
    memory().store_byte(kPlayer + 0x585, 1);
    memory().store_byte(kCharacter + 0x70, 1);
    const auto observe = [this](float x) {
        dwg_observe_weapon_selection_overlay(memory().rdram(), ctx.get(), kCharacter, bits_of(x));
    };
    testing::internal::CaptureStderr();
    std::vector<std::string> expected;
    const auto overlay = [&](float x, uint32_t draw) {
        expected.push_back(format("DWG_WEAPON_SELECTION_OVERLAY character=80260000 player=80200000 selected=1 current=1 "
                                  "animation_x=%.3f draw=%u",
                                  x, draw));
    };
    observe(40.0f); // drawn, no stage yet
    overlay(40.0f, 1);
    observe(40.0f); // unchanged: no line
    observe(34.0f); // stage 0
    overlay(34.0f, 1);
    const uint32_t start = cursor();
    expected.push_back(format("DWG_WEAPON_SELECTION_SEQUENCE_CAPTURE_REQUEST stage=0 selected=1 current=1 "
                              "animation_x=34.000 display_list_start=%08X",
                              start));
    // The overlay's commands: scissor, texture, move-memory, extended, triangle.
    const uint32_t commands[5][2] = {{0xED000000u, 0x00500000u},
                                     {0xFD100000u, 0x80123000u},
                                     {0x03860010u, 0x80124000u},
                                     {0x64000033u, 0x00000002u},
                                     {0x05000000u, 0x00000000u}};
    for (uint32_t i = 0; i < 5; ++i) {
        memory().store_word(start + 8 * i, commands[i][0]);
        memory().store_word(start + 8 * i + 4, commands[i][1]);
    }
    memory().store_word(display_list_cursor_word, start + 40);
    dwg_finish_weapon_selection_overlay(memory().rdram(), ctx.get());
    expected.push_back(format("DWG_WEAPON_SELECTION_DISPLAY_LIST stage=0 start=%08X end=%08X bytes=40 valid=1", start,
                              start + 40));
    for (uint32_t i : {0u, 2u, 3u}) {
        expected.push_back(format("DWG_WEAPON_SELECTION_GFX stage=0 cursor=%08X w0=%08X w1=%08X", start + 8 * i,
                                  commands[i][0], commands[i][1]));
    }
    dwg_finish_weapon_selection_overlay(memory().rdram(), ctx.get()); // nothing pending: no dump
    observe(20.0f);
    overlay(20.0f, 1);
    observe(10.0f); // stage 1
    overlay(10.0f, 1);
    const uint32_t second = cursor();
    expected.push_back(format("DWG_WEAPON_SELECTION_SEQUENCE_CAPTURE_REQUEST stage=1 selected=1 current=1 "
                              "animation_x=10.000 display_list_start=%08X",
                              second));
    memory().store_word(display_list_cursor_word, second - 8); // the end before the start
    dwg_finish_weapon_selection_overlay(memory().rdram(), ctx.get());
    expected.push_back(format("DWG_WEAPON_SELECTION_DISPLAY_LIST stage=1 start=%08X end=%08X valid=0", second,
                              second - 8));
    observe(-14.0f); // stage 2
    overlay(-14.0f, 1);
    expected.push_back(format("DWG_WEAPON_SELECTION_SEQUENCE_CAPTURE_REQUEST stage=2 selected=1 current=1 "
                              "animation_x=-14.000 display_list_start=%08X",
                              cursor()));
    observe(-30.0f); // fully open: stage 3 and the single capture
    overlay(-30.0f, 1);
    expected.push_back("DWG_WEAPON_SELECTION_CAPTURE_REQUEST selected=1 current=1 animation_x=-30.000");
    expected.push_back(format("DWG_WEAPON_SELECTION_SEQUENCE_CAPTURE_REQUEST stage=3 selected=1 current=1 "
                              "animation_x=-30.000 display_list_start=%08X",
                              cursor()));
    observe(-40.0f); // every stage asked already
    overlay(-40.0f, 1);
    memory().store_byte(kCharacter + 0x70, 2); // another weapon: no capture
    observe(-40.0f);
    expected.push_back("DWG_WEAPON_SELECTION_OVERLAY character=80260000 player=80200000 selected=2 current=1 "
                       "animation_x=-40.000 draw=1");
    EXPECT_EQ(lines_of(testing::internal::GetCapturedStderr()), expected);
    EXPECT_EQ(captures, 5);
}

TEST_F(HudDiagnostics, AllWeaponsAtEveryFrameAndTheRoundsOnce) {
    use({{"DWG_HUD_ALL_WEAPONS_TEST", "1"}});
    lookups = 0;
    dwg_prepare_weapon_panel_test(memory().rdram(), ctx.get()); // no lookup yet: nothing
    EXPECT_EQ(memory().load_word(0x800A5078u & ~3u), 0u);

    set_game_character_lookup(look_up_character);
    memory().store_half(kCharacter + 0x0A, 0x0003);
    memory().store_byte(kCharacter + 0x6F, 2);
    memory().store_byte(kCharacter + 0x70, 1);
    memory().store_byte(kPlayer + 0x585, 4);
    memory().store_word(0x800A18B0u, 0x800A18D8u);
    memory().store_word(0x800A18D8u + 4, 0x00000020u);
    memory().store_word(0x800A18D8u + 8, 0x00002000u);
    memory().store_word(0x800F6DA4u, 0x10);
    const auto half = [](uint32_t address) {
        uint16_t value;
        std::memcpy(&value, memory().rdram() + ((address & 0x1FFFFFFFu) ^ 2u), 2);
        return value;
    };
    const auto byte = [](uint32_t address) { return memory().rdram()[(address & 0x1FFFFFFFu) ^ 3u]; };
    testing::internal::CaptureStderr();
    for (int frame = 0; frame < 4; ++frame) {
        SCOPED_TRACE(frame);
        if (frame == 2) memory().store_byte(kCharacter + 0x70, 3); // another weapon selected
        dwg_prepare_weapon_panel_test(memory().rdram(), ctx.get());
        EXPECT_EQ(byte(0x800A5078u), 1);
        EXPECT_EQ(byte(kCharacter + 0x6F), 15);
        EXPECT_EQ(half(kCharacter + 0x0A), 0x7FFF);
        for (uint32_t j = 0; j < 15; ++j) EXPECT_EQ(half(kCharacter + 0x14 + 2 * j), frame == 0 ? 750 : 10);
        // The game spends rounds and clears what it does not keep.
        for (uint32_t j = 0; j < 15; ++j) memory().store_half(kCharacter + 0x14 + 2 * j, 10);
        memory().store_byte(0x800A5078u, 0);
        memory().store_half(kCharacter + 0x0A, 0x0001);
    }
    EXPECT_EQ(lookups, 4u);
    EXPECT_EQ(lines_of(testing::internal::GetCapturedStderr()),
              (std::vector<std::string>{
                  "DWG_HUD_ALL_WEAPONS_TEST state player=80200000 character=80260000 prior_cheat=0 cheat=1 "
                  "prior_count=2 count=15 prior_mask=0003 mask=7FFF selected=1 next=00000020 current=4 "
                  "previous=00002000 pressed=00000010 ammo=750",
                  "DWG_HUD_ALL_WEAPONS_TEST state player=80200000 character=80260000 prior_cheat=0 cheat=1 "
                  "prior_count=15 count=15 prior_mask=0001 mask=7FFF selected=3 next=00000020 current=4 "
                  "previous=00002000 pressed=00000010 ammo=retained",
              }));
}

// The long text of the game definitions, as a test gives it.
std::string long_text;
std::string test_long_text() { return long_text; }

void store_text(uint32_t address, const std::string& text) {
    for (size_t i = 0; i <= text.size(); ++i) {
        memory().store_byte(address + static_cast<uint32_t>(i), i < text.size() ? text[i] : 0);
    }
}

class PickupDiagnostics : public Diagnostics {
protected:
    void SetUp() override {
        Diagnostics::SetUp();
        set_long_text_source(test_long_text);
        long_text = "YOU FOUND THE LONGEST MESSAGE";
        ctx.set("a1", 120).set("a2", 200).set("a3", kText);
        store_text(kText, "AMMO");
    }
    void TearDown() override {
        set_long_text_source(nullptr);
        Diagnostics::TearDown();
    }
};

TEST_F(PickupDiagnostics, TheLongTextReplacesEveryMessageOnceFound) {
    use({{"DWG_PICKUP_TRACE", ""}, {"DWG_PICKUP_LONG_TEXT_TEST", ""}, {"DWG_PICKUP_CAPTURE", ""}});
    set_diagnostic_capture_request(count_capture);
    store_text(kText - 0x9000, long_text.substr(0, 10)); // a prefix only: no copy
    store_text(kText + 0xF000, long_text);                // the copy
    store_text(kText + 0xF800, long_text);                // a later one
    testing::internal::CaptureStderr();
    for (int32_t x : {40, 95, 130}) {
        ctx.set("a1", static_cast<uint32_t>(x)).set("a3", kText);
        dwg_trace_queued_message_draw(memory().rdram(), ctx.get());
        EXPECT_EQ(ctx.word("a3"), kText + 0xF000);
        EXPECT_EQ(memory().load_word(kStack + 0xF8), kText + 0xF000);
    }
    EXPECT_EQ(captures, 1); // one per thread, for a message drawn right of x 89
    const std::vector<std::string> printed = lines_of(testing::internal::GetCapturedStderr());
    ASSERT_EQ(printed.size(), 3u);
    EXPECT_TRUE(std::regex_match(printed[1], std::regex(R"(DWG_QUEUED_MESSAGE_DRAW elapsed_ms=[0-9]+ x=95 y=200 )"
                                                        R"(text=8024F000 label="YOU FOUND THE LONGEST MESSAGE")")))
        << printed[1];
}

TEST_F(PickupDiagnostics, TheLongTextSearchStaysInsideItsWindow) {
    struct Case {
        const char* name;
        uint32_t text;       // the message's text address
        uint32_t copy;       // where the long text lies; 0 for nowhere
        uint32_t found;
    };
    const uint32_t edge = 0x807FFFFFu - static_cast<uint32_t>(long_text.size()); // the last possible start
    for (const Case& c : {Case{"64 KiB below", 0x80300000u, 0x802F0000u, 0x802F0000u},
                          Case{"past 64 KiB below", 0x80300000u, 0x802EFFFFu, 0},
                          Case{"64 KiB above", 0x80300000u, 0x80310000u, 0x80310000u},
                          Case{"past 64 KiB above", 0x80300000u, 0x80310001u, 0},
                          Case{"at the end of guest memory", 0xA07FF000u, edge, edge},
                          Case{"near the start", 0x80000100u, 0x80000000u, 0x80000000u},
                          Case{"text outside guest memory", 0x80900000u, 0x807F0000u, 0},
                          Case{"text not a guest address", 0x00300000u, 0x80300000u, 0}}) {
        SCOPED_TRACE(c.name);
        memory().clear();
        if (c.copy != 0) store_text(c.copy, long_text);
        EXPECT_EQ(find_guest_text_copy(memory().rdram(), c.text, long_text), c.found);
        EXPECT_TRUE(memory().stray_bytes().empty());
    }
    store_text(0x80300000u, "");
    EXPECT_EQ(find_guest_text_copy(memory().rdram(), 0x80300000u, ""), 0u) << "an empty text is never found";
}

TEST_F(PickupDiagnostics, WithoutTheTraceTheLongTextTestDoesNothing) {
    use({{"DWG_PICKUP_LONG_TEXT_TEST", ""}, {"DWG_PICKUP_CAPTURE", ""}});
    store_text(kText + 0x100, long_text);
    ctx.set("a1", 89);
    testing::internal::CaptureStderr();
    set_diagnostic_capture_request(count_capture);
    dwg_trace_queued_message_draw(memory().rdram(), ctx.get()); // x 89: no capture yet
    EXPECT_EQ(ctx.word("a3"), kText);
    EXPECT_EQ(captures, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

} // namespace diagnostics_test

// The control traces over whole player-control frames of the modern scheme, as the hooks run them
// in the game's order.
namespace control_diagnostics_test {

using namespace modern_transaction;

class ControlDiagnostics : public ModernTransaction {
protected:
    ControlDiagnostics() {
        // The game's state-11 update: the velocity doubles and the actor moves.
        handler.runs([](uint8_t*, recomp_context*) {
            store_float(kPlayer + player_velocity_forward, float_at(kPlayer + player_velocity_forward) * 2);
            store_float(kObject + object_position, 1.5f);
        });
    }
    void SetUp() override {
        ModernTransaction::SetUp();
        memory().store_half(kObject + object_facing, 0x100);
        memory().store_half(kPlayer + player_heading, 0x200);
        memory().store_half(kPlayer + player_pitch, 0x10);
        store_float(kObject + object_position, 1.0f);
        store_float(kObject + object_position + 4, 2.0f);
        store_float(kObject + object_position + 8, 3.0f);
        store_float(kObject + 0x1C, 1.25f); // the world velocity, x and z
        store_float(kObject + 0x24, -0.75f);
        store_float(field_of_view_word, 60.0f);
    }
    void TearDown() override {
        diagnostics_test::variables.clear();
        set_diagnostic_environment_reader(nullptr);
        ModernTransaction::TearDown();
    }

public: // the table rows drive the fixture through a reference
    // One ordinary frame: the left stick forward and the right stick half right and a quarter up,
    // the borrowed pass, the pose hook, the manual aim, the commit and the end.
    void ordinary_frame() {
        uint8_t* rdram = memory().rdram();
        store_float(kPlayer + player_velocity_forward, -3.0f);
        store_float(kPlayer + player_velocity_lateral, 1.5f);
        memory().store_word(kPlayer + player_pose_history, 0x1234);
        poll(false, false, 0.5f, -0.25f);
        begin();
        read(0x0020, 0, 0, 60);
        GuestContext dispatch;
        dispatch.set("sp", kDispatchStack);
        dwg_apply_modern_l2_movement_and_vertical_look(rdram, dispatch.get(), handler.function(), kObject, kPlayer,
                                                       0x140, -2, bits_of(2.0f));
        dwg_should_skip_borrowed_state_zero(rdram, kPlayer);
        dwg_modern_locomotion_pose_heading(rdram, kPlayer, 0x321);

        memory().store_word(kAimStack + 0x10, 0x11111111u);
        memory().store_word(kAimStack + 0x14, 0x22222222u);
        memory().store_word(kAimStack + 0x18, kFirstOutput);
        memory().store_word(kAimStack + 0x1C, kSecondOutput);
        store_float(kAimStack + 0x20, 1.0f);
        memory().store_half(kFirstOutput, 17);
        memory().store_half(kSecondOutput, 0xFFFE);
        memory().store_word(kPlayer + player_look_rate_1e4, 0x3E000000u);
        memory().store_word(kPlayer + player_look_rate_1e8, 0x3E800000u);
        GuestContext aim;
        aim.set("a0", 0x80123450u).set("a1", kPlayer).set("a2", 100).set("a3", 50).set("sp", kAimStack);
        dwg_adjust_modern_manual_aim_rate(rdram, aim.get());
        store_float(kPlayer + player_zoom, 1.0f);
        store_float(kPlayer + player_zoom + 4, 0.5f); // the zoom velocity
        aim.set("s0", kPlayer).set("v0", 1);
        dwg_finalize_modern_manual_aim(rdram, aim.get());

        dwg_finalize_modern_character_dispatch(rdram, kPlayer);
        // What the rest of the frame leaves in the look filter and the aim offsets.
        memory().store_word(kPlayer + player_look_rate_1e8, 0x3F000000u);
        memory().store_half(kPlayer + player_look_offset_1ce, 12);
        memory().store_half(kPlayer + player_look_offset_1e0, 0xFFF9);
        end();
    }

    // A frame that continues a roll along a quarter turn and ends it: the travel is kept at the
    // begin and released into the look's basis at the commit.
    void action_frame() {
        set_state(1);
        modern_action_travel[0] = {kPlayer, kObject, 0x4000, 0x100, 0, true};
        store_float(kPlayer + player_velocity_forward, -2.0f);
        store_float(kPlayer + player_velocity_lateral, 0.5f);
        poll(false);
        begin();
        read(0, 0, 0, 0);
        set_state(0);
        dwg_finalize_modern_character_dispatch(memory().rdram(), kPlayer);
        end();
    }

    void use(std::map<std::string, std::string> set) {
        diagnostics_test::variables = std::move(set);
        set_diagnostic_environment_reader(diagnostics_test::test_environment);
    }

    FakeRoutine handler;
};

TEST_F(ControlDiagnostics, EachVariablePrintsItsLinesOverWholeFrames) {
    struct Row {
        const char* name;
        std::map<std::string, std::string> set;
        std::function<void(ControlDiagnostics&)> frame;
        std::vector<std::string> lines;
    };
    const std::vector<Row> rows = {
        {"DWG_CONTROL_TRACE",
         {{"DWG_CONTROL_TRACE", "1"}},
         [](ControlDiagnostics& t) { t.ordinary_frame(); },
         {"DWG_MOTION_PRODUCER player=80200000 state=11 input=(50,-43) local=(-6.000000,1.500000) dt=2.000000",
          "DWG_LOCOMOTION_POSE player=80200000 native=801 history=4660 selected=0",
          "DWG_MANUAL_AIM args=80123450,80200000,100,50 stack=11111111,22222222,80300900,80300904,3F800000 "
          "state=11 keys=00000020 axes=50,-43 bounds=8328,5461 fov=60.000 aspect=1.777778 targets=17,-2 "
          "filters=3E000000,3E800000",
          "DWG_SCOPE player=80200000 physical_aim=0 eligible=1 zoom=1.000000 velocity=0.500000",
          "DWG_MOTION_FEEDBACK player=80200000 state=0 local=(-6.000000,1.500000) world=(1.250000,-0.750000) "
          "rotation=(256,148,153) animation=(0,0,0.000000) aim_pose=(12,-7)",
          "DWG_CONTROL controller=0 player=80200000 state=0->0 actions=0000 physical_aim=0 aim=(40.000,-20.000) "
          "movement=(0,60) native_move=0000 isolated_move=0008 look_y=-43 look_x=50 delta=-364 facing=256->256 "
          "yaw=512->148 pitch=16->153 locomotion_pose=0 position=(1.000,2.000,3.000)->(1.500,2.000,3.000) "
          "pitch_filter=3F000000 applied=1 keys=00000020 pressed=00000000"}},
        {"DWG_ACTION_TRACE",
         {{"DWG_ACTION_TRACE", "1"}},
         [](ControlDiagnostics& t) {
             t.ordinary_frame(); // no action: nothing
             t.action_frame();
         },
         {"DWG_ACTION_FRAME_ENTRY player=80200000 object=80210000 state=1 movement_heading=16384 actor_heading=256 "
          "forward=C0000000 lateral=3F000000 velocity_x=3FA00000 velocity_z=BF400000 position_x=3FC00000 "
          "position_z=40400000",
          "DWG_ACTION_RELEASE player=80200000 state=0 from=16384 to=0 local=(-2.000000,0.500000)->(-0.500000,"
          "-2.000000)"}},
        {"nothing set",
         {},
         [](ControlDiagnostics& t) {
             t.ordinary_frame();
             t.action_frame();
         },
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        use(row.set);
        testing::internal::CaptureStderr();
        row.frame(*this);
        EXPECT_EQ(diagnostics_test::lines_of(testing::internal::GetCapturedStderr()), row.lines);
        TearDown();
    }
}

TEST_F(ControlDiagnostics, ThePoseLineNeedsANonZeroHeadingOrHistory) {
    use({{"DWG_CONTROL_TRACE", "1"}});
    ordinary_frame();
    testing::internal::CaptureStderr();
    memory().store_word(kPlayer + player_pose_history, 0);
    EXPECT_EQ(dwg_modern_locomotion_pose_heading(memory().rdram(), kPlayer, 0), 0);
    memory().store_word(kPlayer + player_pose_history, 0xFFFFFFFFu);
    EXPECT_EQ(dwg_modern_locomotion_pose_heading(memory().rdram(), kPlayer, 0), 0);
    EXPECT_EQ(memory().load_word(kPlayer + player_pose_history), 0u);
    EXPECT_EQ(diagnostics_test::lines_of(testing::internal::GetCapturedStderr()),
              std::vector<std::string>{"DWG_LOCOMOTION_POSE player=80200000 native=0 history=-1 selected=0"});
}

} // namespace control_diagnostics_test
