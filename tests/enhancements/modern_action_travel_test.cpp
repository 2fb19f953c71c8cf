// The modern action travel frame by frame, in the game's order: the transaction's begin and joypad
// read, the state-zero dispatch with the borrowed fine-aim pass (a fake handler that doubles the
// forward velocity as the game's state-11 update moves it), the game's own state change, the
// momentum hook, the action handlers' hooks (crouch entry, airborne entry, flight steering, the
// composition and the projection), the dispatch commit and the end.

#include "enhancements/modern_action_hooks.hpp"
#include "modern_transaction.hpp"

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace modern_action_travel_test {

using namespace modern_transaction;

constexpr uint32_t A = button_a;
constexpr uint32_t kActionStack = 0x80300C00u; // the action routine's sp: the projection angle at + 0x2C
constexpr uint32_t kOtherPlayer = 0x80220000u;

gpr extended(int32_t value) { return static_cast<gpr>(static_cast<int64_t>(value)); }

// The world velocity of a local one composed at a heading, as the game's composition turns it.
struct World {
    double x, z;
};
World world_of(float forward, float lateral, int16_t heading) {
    const double radians = heading * M_PI / 32768.0;
    return {forward * std::cos(radians) - lateral * std::sin(radians),
            forward * std::sin(radians) + lateral * std::cos(radians)};
}

struct Traced {
    ActionTravelPoint point;
    ActionTravelValues values;
};
std::vector<Traced> traced;

class ModernActionTravelFrames : public ModernTransaction {
protected:
    // The fine-aim handler, as the game's state-11 update, doubles the forward velocity; the
    // routine's behaviours add up, so it is given its one once.
    ModernActionTravelFrames() {
        handler.runs([](uint8_t*, recomp_context*) {
            store_float(kPlayer + player_velocity_forward, float_at(kPlayer + player_velocity_forward) * 2);
        });
    }
    void SetUp() override {
        ModernTransaction::SetUp();
        traced.clear();
        set_action_travel_trace([](ActionTravelPoint point, const ActionTravelValues& values) {
            traced.push_back({point, values});
        });
    }
    void TearDown() override {
        set_action_travel_trace(nullptr);
        ModernTransaction::TearDown();
    }

public: // the scripts below drive the frames through a reference to the fixture
    static void set_velocity(float forward, float lateral) {
        store_float(kPlayer + player_velocity_forward, forward);
        store_float(kPlayer + player_velocity_lateral, lateral);
    }
    static float forward() { return float_at(kPlayer + player_velocity_forward); }
    static float lateral() { return float_at(kPlayer + player_velocity_lateral); }
    static void face(int16_t heading) {
        memory().store_half(kPlayer + player_heading, static_cast<uint16_t>(heading));
        memory().store_half(kObject + object_facing, static_cast<uint16_t>(heading));
    }
    static int16_t heading() { return half_at(kPlayer + player_heading); }
    static int16_t facing() { return half_at(kObject + object_facing); }

    // State zero's dispatch with the borrowed pass; the game's state zero then moves to `next`
    // (a jump 3, a roll 1) or stays, and the momentum hook follows.
    void state_zero(uint8_t next, int16_t outer_heading, float timestep = 1.0f) {
        GuestContext ctx;
        ctx.set("sp", kDispatchStack).set("s0", kPlayer).set("s2", kObject);
        dwg_apply_modern_l2_movement_and_vertical_look(memory().rdram(), ctx.get(), handler.function(), kObject,
                                                       kPlayer, 0, outer_heading, bits_of(timestep));
        set_state(next);
        dwg_restore_modern_action_momentum(memory().rdram(), kPlayer);
    }
    static void commit() { dwg_finalize_modern_character_dispatch(memory().rdram(), kPlayer); }
    // The crouch handlers' entry with the outer controller's heading in a3.
    static void grounded(int16_t outer_heading, float timestep = 1.0f) {
        GuestContext ctx;
        ctx.set("s0", kPlayer).set("a3", static_cast<uint32_t>(static_cast<int32_t>(outer_heading)));
        dwg_prepare_modern_grounded_action_travel(memory().rdram(), ctx.get(), kPlayer, bits_of(timestep));
    }
    static void airborne(uint32_t a3 = 0x4321) {
        GuestContext ctx;
        ctx.set("a0", kObject).set("a1", kPlayer).set("a3", a3);
        dwg_prepare_modern_airborne_travel(memory().rdram(), ctx.get());
    }
    // The composition's angle arguments as the action movement passes them, after the hook.
    static std::pair<uint64_t, uint64_t> composition(uint32_t native = 0x0777) {
        GuestContext ctx;
        ctx.set("s0", kPlayer).set("a0", native).set("a2", native).set("a1", 0x11).set("a3", 0x33);
        dwg_select_modern_action_travel_heading(memory().rdram(), ctx.get(), kPlayer);
        EXPECT_EQ(ctx.get("a1"), 0x11u);
        EXPECT_EQ(ctx.get("a3"), 0x33u);
        return {ctx.get("a0"), ctx.get("a2")};
    }
    static int16_t projection(int16_t native = 0x0555) {
        memory().store_half(kActionStack + action_projection_slot, static_cast<uint16_t>(native));
        GuestContext ctx;
        ctx.set("s0", kPlayer).set("sp", kActionStack);
        dwg_select_modern_action_projection_basis(memory().rdram(), ctx.get(), kPlayer);
        return half_at(kActionStack + action_projection_slot);
    }
    // The first frame of a jump while walking forward (C-Up) along `outer_heading`: the walk's
    // forward velocity (doubled by the pass) becomes the jump's travel.
    void jump_while_walking(int16_t outer_heading) {
        face(outer_heading);
        set_state(0);
        poll(true);
        begin();
        read(A, A, 0, 60);
        set_velocity(-3.0f, 0.0f);
        state_zero(state_airborne, outer_heading);
        commit();
        end();
    }
    // A later frame: the mouse turns the look by `mouse` (2 units a count, 0.075 degree a unit),
    // which the look hook stages, and the game's airborne handler lands in state 0.
    void land_with_look(float mouse) {
        poll(false, false, 0, 0, mouse / 2, 0);
        begin();
        read(0, 0, 0, 0);
        stage_modern_direct_look(memory().rdram(), modern_player_scopes[0], 0, 1.0f);
        set_state(0);
        commit();
        end();
    }

    FakeRoutine handler;
};

struct Script {
    const char* what;
    std::function<void(ModernActionTravelFrames&)> run;
};

TEST_F(ModernActionTravelFrames, ScriptsOverTheActionsHandlers) {
    const Script scripts[] = {
        {"an edge that leads into no action puts back the velocity before it",
         [](ModernActionTravelFrames& f) {
             f.face(0x1000);
             f.poll(true);
             begin();
             read(A, A, 0, 60);
             set_velocity(-3.0f, 1.5f);
             f.state_zero(0, 0x1000); // the game did not start the jump
             EXPECT_EQ(forward(), -3.0f);
             EXPECT_EQ(lateral(), 1.5f);
             EXPECT_FALSE(modern_player_scopes[0].momentum_recorded);
             EXPECT_FALSE(modern_action_travel[0].valid);
             ASSERT_EQ(traced.size(), 1u);
             EXPECT_EQ(traced[0].point, ActionTravelPoint::reject);
             EXPECT_EQ(traced[0].values.buttons, button_c_up);
             // Asked again in the same frame it has nothing recorded.
             set_velocity(9.0f, 9.0f);
             dwg_restore_modern_action_momentum(memory().rdram(), kPlayer);
             EXPECT_EQ(forward(), 9.0f);
             end();
         }},
        {"a jump while walking keeps the walk as forward travel along the recorded heading",
         [](ModernActionTravelFrames& f) {
             f.face(0x1000);
             f.poll(true);
             begin();
             read(A, A, 0, 60);
             set_velocity(-3.0f, 1.5f);
             f.state_zero(state_airborne, 0x1234, 2.0f);
             EXPECT_EQ(forward(), -6.0f) << "the walk along C-Up, doubled by the pass";
             EXPECT_EQ(lateral(), 0.0f);
             EXPECT_EQ(modern_action_travel[0], (ModernActionTravel{kPlayer, kObject, 0x1234, 0x1000, 0x1000, true}));
             ASSERT_EQ(traced.size(), 1u);
             EXPECT_EQ(traced[0].point, ActionTravelPoint::restore);
             EXPECT_EQ(traced[0].values.before_forward, -3.0f);
             EXPECT_EQ(traced[0].values.before_lateral, 1.5f);
             EXPECT_EQ(traced[0].values.forward, -6.0f);
             EXPECT_EQ(traced[0].values.timestep, 2.0f);
             EXPECT_EQ(traced[0].values.heading, 0x1234);
             EXPECT_EQ(traced[0].values.before, ModernActionTravel{});
             EXPECT_EQ(traced[0].values.after, modern_action_travel[0]);
             commit();
             end();
             EXPECT_EQ(facing(), 0x1000) << "the actor keeps facing the look";
         }},
        {"a backwards roll composes half a turn from its movement heading",
         [](ModernActionTravelFrames& f) {
             set_state(1);
             f.face(0x0100);
             f.poll(false, true);
             begin();
             read(0, 0, 0, -60); // the stick pulled back: C-Down
             f.grounded(0x1000);
             EXPECT_EQ(modern_action_travel[0], (ModernActionTravel{kPlayer, kObject, 0x1000, 0x0100, 0x0100, true}));
             set_velocity(2.0f, 0.0f); // positive forward: moving backwards
             EXPECT_EQ(f.composition(), std::make_pair(extended(0x1000 - 0x8000), extended(0x1000 - 0x8000)));
             EXPECT_EQ(f.projection(), 0x7000);
             set_velocity(-2.0f, 0.0f);
             EXPECT_EQ(f.composition(), std::make_pair(extended(0x1000), extended(0x1000)));
             EXPECT_EQ(f.projection(), -0x1000);
             set_state(state_airborne);
             set_velocity(2.0f, 0.0f);
             EXPECT_EQ(f.composition(), std::make_pair(extended(0x1000), extended(0x1000))) << "only states 1 and 2";
             set_velocity(std::numeric_limits<float>::quiet_NaN(), 0.0f);
             set_state(2);
             EXPECT_EQ(f.composition(), std::make_pair(extended(0x1000), extended(0x1000))) << "NaN is no direction";
             std::vector<ActionTravelPoint> points;
             for (const Traced& t : traced) points.push_back(t.point);
             EXPECT_EQ(points.front(), ActionTravelPoint::grounded_heading);
             EXPECT_EQ(traced[1].point, ActionTravelPoint::basis);
             EXPECT_EQ(traced[1].values.composition_heading, 0x1000 - 0x8000);
             EXPECT_EQ(traced[2].point, ActionTravelPoint::projection_basis);
             EXPECT_EQ(traced[2].values.native_projection, 0x0555);
             EXPECT_EQ(traced[2].values.travel_projection, 0x7000);
             end();
         }},
        {"the crouch entry stages the look and a still stick starts no travel",
         [](ModernActionTravelFrames& f) {
             set_state(2);
             f.face(0x0200);
             f.poll(false, false, 1.0f, 0); // the right stick full right: -728 a frame
             begin();
             read(0, 0, 0, 0);
             f.grounded(0x1000, std::numeric_limits<float>::infinity()); // counted as one frame
             EXPECT_FALSE(modern_action_travel[0].valid);
             EXPECT_EQ(heading(), 0x0200 - 728);
             ASSERT_EQ(traced.size(), 1u);
             EXPECT_EQ(traced[0].values.isolated_move, 0);
             end();
             EXPECT_EQ(facing(), 0x0200 - 728) << "the end keeps the actor on the staged look";
             // The next frame moving right: the travel keeps the newly staged look as its heading.
             begin();
             read(0, 0, 60, 0);
             f.grounded(-0x2000);
             EXPECT_EQ(modern_action_travel[0], (ModernActionTravel{kPlayer, kObject, -0x2000, 0x0200 - 728,
                                                                    0x0200 - 2 * 728, true}));
             EXPECT_EQ(traced.back().values.isolated_move, button_c_right);
             end();
         }},
        {"leaving a jump a quarter turn right of its travel turns the velocity exactly",
         [](ModernActionTravelFrames& f) {
             f.jump_while_walking(0x2000);
             ASSERT_TRUE(modern_action_travel[0].valid);
             ASSERT_EQ(forward(), -6.0f);
             const World before = world_of(forward(), lateral(), 0x2000);
             f.land_with_look(1200); // 90 degrees right
             EXPECT_EQ(forward(), 0.0f) << "cosine exactly 0";
             EXPECT_EQ(lateral(), -6.0f);
             const World after = world_of(forward(), lateral(), -0x2000);
             EXPECT_NEAR(after.x, before.x, 1e-6);
             EXPECT_NEAR(after.z, before.z, 1e-6);
             EXPECT_EQ(facing(), -0x2000);
             EXPECT_EQ(heading(), -0x2000);
             EXPECT_FALSE(modern_action_travel[0].valid);
         }},
        {"leaving a jump half a turn from its travel uses sine 0 and cosine -1",
         [](ModernActionTravelFrames& f) {
             f.jump_while_walking(0x2000);
             f.land_with_look(2400); // 180 degrees
             EXPECT_EQ(forward(), 6.0f);
             EXPECT_EQ(lateral(), 0.0f) << "sine exactly 0";
             EXPECT_EQ(heading(), static_cast<int16_t>(0x2000 - 0x8000));
         }},
        {"an airborne start without velocity or stick keeps the entry heading",
         [](ModernActionTravelFrames& f) {
             set_state(state_airborne);
             f.face(0x0300);
             f.poll(false);
             begin();
             read(0, 0, 0, 0);
             set_velocity(0.0f, 0.0f);
             f.airborne();
             EXPECT_EQ(modern_action_travel[0], (ModernActionTravel{kPlayer, kObject, 0x0300, 0x0300, 0x0300, true}));
             ASSERT_EQ(traced.size(), 1u);
             EXPECT_EQ(traced[0].point, ActionTravelPoint::airborne_adopt);
             EXPECT_EQ(traced[0].values.from, state_airborne);
             // Adopted before this frame's entry: a second entry changes nothing.
             set_velocity(0.0f, -2.0f);
             f.airborne();
             EXPECT_EQ(modern_action_travel[0].movement_heading, 0x0300);
             EXPECT_EQ(lateral(), -2.0f);
             end();
         }},
        {"an airborne start with the stick and no velocity travels along the outer heading",
         [](ModernActionTravelFrames& f) {
             set_state(state_airborne);
             f.face(0x0300);
             f.poll(false);
             begin();
             read(0, 0, -60, 0);
             set_velocity(0.0f, 0.0f);
             f.airborne(0xFFFF9000u);
             EXPECT_EQ(modern_action_travel[0].movement_heading, -0x7000);
             end();
         }},
        {"walking off a ledge sideways becomes forward travel a quarter turn round",
         [](ModernActionTravelFrames& f) {
             set_state(state_airborne);
             f.face(0x0300);
             f.poll(false);
             begin();
             read(0, 0, 0, 0);
             set_velocity(0.0f, -2.0f);
             f.airborne();
             EXPECT_EQ(modern_action_travel[0].movement_heading, 0x0300 + 0x4000);
             EXPECT_EQ(forward(), -2.0f);
             EXPECT_EQ(lateral(), 0.0f);
             end();
         }},
        {"a jump's first airborne entry adopts its travel with the velocity along it",
         [](ModernActionTravelFrames& f) {
             f.face(0x1000);
             f.poll(true);
             begin();
             read(A, A, 0, 60);
             set_velocity(-3.0f, 0.0f);
             f.state_zero(state_airborne, 0x2000);
             ASSERT_EQ(modern_action_travel[0].movement_heading, 0x2000);
             // The same frame: the jump's impulse pushed it sideways before the airborne entry.
             set_velocity(-3.0f, 3.0f);
             f.airborne();
             // atan2(-3, 3): an eighth of a turn to the right of the travel.
             EXPECT_EQ(modern_action_travel[0], (ModernActionTravel{kPlayer, kObject, 0, 0x1000, 0x1000, true}));
             EXPECT_FLOAT_EQ(forward(), -std::sqrt(18.0f));
             EXPECT_EQ(lateral(), 0.0f);
             ASSERT_EQ(traced.back().point, ActionTravelPoint::airborne_adopt);
             EXPECT_EQ(traced.back().values.from, 0);
             EXPECT_EQ(traced.back().values.local_lateral, 3.0f);
             end();
         }},
        {"flight steering with the stick neutral keeps its course and the actor its look",
         [](ModernActionTravelFrames& f) {
             set_state(state_airborne);
             memory().store_byte(kPlayer + player_flight_steering, 1);
             f.face(0x0400);
             f.poll(false, false, -1.0f, 0); // the look turns left 728 units
             begin();
             read(0, 0, 0, 0);
             set_velocity(-4.0f, 0.0f);
             GuestContext steer;
             steer.set("s0", kPlayer).set("a0", 0x0111).set("a1", 0x0222);
             dwg_begin_modern_flight_steering(memory().rdram(), steer.get(), kPlayer, bits_of(1.0f));
             EXPECT_EQ(steer.get("a0"), extended(0x0400));
             EXPECT_EQ(steer.get("a1"), extended(0x0400));
             EXPECT_EQ(heading(), 0x0400 + 728) << "the look staged";
             steer.set("v0", 0x0123); // the steering's new course
             dwg_end_modern_flight_steering(memory().rdram(), steer.get(), kPlayer);
             EXPECT_EQ(modern_action_travel[0],
                       (ModernActionTravel{kPlayer, kObject, 0x0123, 0x0400 + 728, 0x0400 + 728, true}));
             EXPECT_EQ(steer.get("v0"), extended(0x0400 + 728));
             commit();
             EXPECT_EQ(facing(), 0x0400 + 728);
             end();
             EXPECT_EQ(facing(), 0x0400 + 728) << "the end keeps the staged facing in flight";

             // The next frame with the stick held: the steering gets the travel as its course only.
             f.poll(false);
             begin();
             read(0, 0, 0, 60);
             steer.set("a0", 0x0111).set("a1", 0x0222);
             dwg_begin_modern_flight_steering(memory().rdram(), steer.get(), kPlayer, bits_of(1.0f));
             EXPECT_EQ(steer.get("a0"), extended(0x0123));
             EXPECT_EQ(steer.get("a1"), 0x0222u);
             end();
             // Without powered flight the steering is the game's.
             memory().store_byte(kPlayer + player_flight_steering, 0);
             begin();
             read(0, 0, 0, 0);
             steer.set("a0", 0x0111).set("a1", 0x0222).set("v0", 0x0999);
             dwg_begin_modern_flight_steering(memory().rdram(), steer.get(), kPlayer, bits_of(1.0f));
             dwg_end_modern_flight_steering(memory().rdram(), steer.get(), kPlayer);
             EXPECT_EQ(steer.get("a0"), 0x0111u);
             EXPECT_EQ(steer.get("v0"), 0x0999u);
             EXPECT_EQ(modern_action_travel[0].movement_heading, 0x0123);
             end();
         }},
        {"a travel lasts while the state stays in 1..3",
         [](ModernActionTravelFrames& f) {
             set_state(2);
             f.face(0x0500);
             f.poll(false);
             for (int frame = 0; frame < 3; ++frame) {
                 SCOPED_TRACE(frame);
                 begin();
                 read(0, 0, 0, 60);
                 if (frame == 0) f.grounded(0x0600);
                 EXPECT_EQ(f.composition(), std::make_pair(extended(0x0600), extended(0x0600)));
                 commit();
                 end();
                 EXPECT_TRUE(modern_action_travel[0].valid);
             }
             begin();
             read(0, 0, 0, 60);
             set_state(4); // neither an action nor its end
             commit();
             EXPECT_FALSE(modern_action_travel[0].valid);
             end();
         }},
        {"a begin clears a travel whose state left 1..3 or whose player changed",
         [](ModernActionTravelFrames& f) {
             for (const uint8_t state : {uint8_t{0}, uint8_t{5}}) {
                 modern_action_travel[0] = {kPlayer, kObject, 0x10, 0x20, 0x30, true};
                 set_state(state);
                 begin();
                 EXPECT_FALSE(modern_action_travel[0].valid) << int{state};
             }
             set_state(1);
             modern_action_travel[0] = {kOtherPlayer, kObject, 0x10, 0x20, 0x30, true};
             begin();
             EXPECT_FALSE(modern_action_travel[0].valid);
             (void)f;
         }},
        {"the composition outside an action clears the travel instead of answering",
         [](ModernActionTravelFrames& f) {
             const struct {
                 const char* what;
                 uint8_t state;
                 uint32_t owner;
                 bool scheme;
             } rows[] = {{"state 0", 0, kPlayer, true},
                         {"another player's travel", 2, kOtherPlayer, true},
                         {"the scheme off", 2, kPlayer, false}};
             for (const auto& row : rows) {
                 SCOPED_TRACE(row.what);
                 modern_controls.store(row.scheme);
                 set_state(row.state);
                 modern_action_travel[0] = {row.owner, kObject, 0x10, 0x20, 0x30, true};
                 EXPECT_EQ(f.projection(), 0x0555) << "the projection only answers";
                 EXPECT_TRUE(modern_action_travel[0].valid);
                 EXPECT_EQ(f.composition(), std::make_pair(extended(0x0777), extended(0x0777)));
                 EXPECT_FALSE(modern_action_travel[0].valid);
             }
             modern_controls.store(true);
         }},
        {"with the scheme off the commit clears this player's travel",
         [](ModernActionTravelFrames& f) {
             set_state(2);
             f.face(0x0500);
             begin();
             read(0, 0, 0, 60);
             modern_action_travel[0] = {kPlayer, kObject, 0x10, 0x20, 0x30, true};
             modern_controls.store(false);
             commit();
             EXPECT_FALSE(modern_action_travel[0].valid);
             EXPECT_EQ(facing(), 0x0500);
             modern_controls.store(true);
             end();
         }},
    };
    for (const Script& script : scripts) {
        SCOPED_TRACE(script.what);
        SetUp();
        script.run(*this);
    }
}

TEST_F(ModernActionTravelFrames, PlayersStacksAndVelocitiesOutsideTheRulesLeaveTheGamesValues) {
    // Players outside guest memory, or too close to its end for the record: nothing changes.
    for (const uint32_t player : {0x807FFA98u, 0x807FFA40u, 0xC0200000u, 0x00200000u, 0xFFFFFFF0u}) {
        SCOPED_TRACE(player);
        memory().clear();
        const auto before = memory().snapshot();
        GuestContext ctx;
        ctx.set("s0", player).set("a0", kObject).set("a1", player).set("a2", 7).set("v0", 9).set("sp", kActionStack);
        const GuestContext kept = ctx;
        dwg_restore_modern_action_momentum(memory().rdram(), player);
        dwg_prepare_modern_grounded_action_travel(memory().rdram(), ctx.get(), player, bits_of(1.0f));
        dwg_prepare_modern_airborne_travel(memory().rdram(), ctx.get());
        dwg_begin_modern_flight_steering(memory().rdram(), ctx.get(), player, bits_of(1.0f));
        dwg_end_modern_flight_steering(memory().rdram(), ctx.get(), player);
        dwg_select_modern_action_travel_heading(memory().rdram(), ctx.get(), player);
        dwg_select_modern_action_projection_basis(memory().rdram(), ctx.get(), player);
        EXPECT_EQ(modern_action_travel_in_progress(memory().rdram(), player), nullptr);
        EXPECT_TRUE(memory().changes_since(before).empty());
        for (const char* reg : {"a0", "a1", "a2", "v0"}) EXPECT_EQ(ctx.get(reg), kept.get(reg)) << reg;
    }
    dwg_restore_modern_action_momentum(nullptr, kPlayer);
    dwg_prepare_modern_airborne_travel(memory().rdram(), nullptr);

    // A projection slot past the end of memory is not written.
    SetUp();
    set_state(2);
    modern_action_travel[0] = {kPlayer, kObject, 0x10, 0x20, 0x30, true};
    GuestContext ctx;
    ctx.set("sp", 0x807FFFD4u);
    dwg_select_modern_action_projection_basis(memory().rdram(), ctx.get(), kPlayer);

    // A velocity that is not finite: the jump adopts nothing, and the end of an action does not
    // turn it.
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()};
    for (const float value : bad) {
        SCOPED_TRACE(value);
        SetUp();
        set_state(state_airborne);
        poll(false);
        begin();
        read(0, 0, 0, 0);
        store_float(kPlayer + player_velocity_forward, value);
        GuestContext air;
        air.set("a0", kObject).set("a1", kPlayer);
        dwg_prepare_modern_airborne_travel(memory().rdram(), air.get());
        EXPECT_FALSE(modern_action_travel[0].valid);
        EXPECT_TRUE(std::isnan(value) ? std::isnan(float_at(kPlayer + player_velocity_forward))
                                      : float_at(kPlayer + player_velocity_forward) == value);
        modern_action_travel[0] = {kPlayer, kObject, 0x4000, 0, 0, true};
        store_float(kPlayer + player_velocity_lateral, 1.0f);
        set_state(0);
        dwg_finalize_modern_character_dispatch(memory().rdram(), kPlayer);
        EXPECT_EQ(float_at(kPlayer + player_velocity_lateral), 1.0f);
        end();
    }
    EXPECT_TRUE(memory().stray_bytes().empty());
}

} // namespace modern_action_travel_test
