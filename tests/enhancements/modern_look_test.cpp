// The modern look: its angles, the hooks around the game's manual aim (ordinary, zoomed and the
// bounded boss-fight aim with its fatal checks), the boss aim response, the camera selection and
// the target reticle.

#include "exit_paths.hpp"
#include "modern_transaction.hpp"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace modern_look_test {

using namespace modern_transaction;

constexpr uint32_t R = button_r;
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

class ModernLook : public ModernTransaction {
protected:
    // A routed transaction for the player: R held or not, the look sampled.
    static void routed(bool aim_button, float right_x = 0, float right_y = 0, float mouse_x = 0, float mouse_y = 0) {
        poll(false, false, right_x, right_y, mouse_x, mouse_y);
        begin();
        read(aim_button ? R : 0, 0, 0, 0);
    }
    // controlGetManualAim's entry: player a1, bounds a2 and a3, its frame with the two output
    // addresses and the timestep.
    static GuestContext enter(float timestep = 1.0f, uint32_t bound_x = 100, uint32_t bound_y = 100) {
        memory().store_word(kAimStack + 0x18, kFirstOutput);
        memory().store_word(kAimStack + 0x1C, kSecondOutput);
        store_float(kAimStack + 0x20, timestep);
        GuestContext ctx;
        ctx.set("a1", kPlayer).set("a2", bound_x).set("a3", bound_y).set("sp", kAimStack);
        dwg_adjust_modern_manual_aim_rate(memory().rdram(), ctx.get());
        return ctx;
    }
    static void leave(uint32_t zoom_eligible = 0, uint32_t sp = kAimStack) {
        GuestContext ctx;
        ctx.set("s0", kPlayer).set("v0", zoom_eligible).set("sp", sp);
        dwg_finalize_modern_manual_aim(memory().rdram(), ctx.get());
    }
};

TEST_F(ModernLook, TheLookAnglesFollowStickMouseTimestepAndSensitivity) {
    const struct {
        const char* what;
        int general, x, y;
        float right_x, right_y, mouse_x, mouse_y;
        int16_t pitch;
        float timestep, scale;
        LookAngles want;
    } rows[] = {
        {"right x 1.0 at 100 %", 100, 100, 100, 1.0f, 0, 0, 0, 0, 1, 1, {-728, 0, -728, 0}},
        {"timestep 12 counts as 8", 100, 100, 100, 1.0f, 0, 0, 0, 0, 12, 1, {-5825, 0, -5825, 0}},
        {"timestep 8", 100, 100, 100, 1.0f, 0, 0, 0, 0, 8, 1, {-5825, 0, -5825, 0}},
        {"a stick beyond -1 turns as -1", 100, 100, 100, -3.0f, 0, 0, 0, 0, 1, 1, {728, 0, 728, 0}},
        {"pitch 0x3E00 plus 0x200 stops at 0x3F00", 100, 100, 100, 0, 0, 0, -37.5f, 0x3E00, 1, 1,
         {0, 0x3F00, 0, 0x200}},
        {"sensitivity 50 with x 150: kx 0.75", 50, 150, 100, 1.0f, 0, 0, 0, 0, 1, 1, {-546, 0, -546, 0}},
        {"a full vertical stick", 100, 100, 100, 0, 1.0f, 0, 0, 0, 1, 1, {0, -546, 0, -546}},
        {"one mouse count", 100, 100, 100, 0, 0, 1.0f, 0, 0, 1, 1, {-14, 0, -14, 0}},
        {"a quarter scale", 100, 100, 100, 1.0f, 0, 4.0f, 0, 0, 1, 0.25f, {-196, 0, -196, 0}},
        {"a NaN stick", 100, 100, 100, nan, nan, 0, 0, 0x100, 1, 1, {0, 0x100, 0, 0}},
        {"an infinite mouse", 100, 100, 100, 1.0f, 0, inf, 0, 0, 1, 1, {0, 0, 0, 0}},
        {"a NaN timestep", 100, 100, 100, 1.0f, 1.0f, 0, 0, 0, nan, 1, {0, 0, 0, 0}},
        {"a timestep of 0", 100, 100, 100, 1.0f, 0, 0, 0, 0, 0, 1, {0, 0, 0, 0}},
        {"a negative scale", 100, 100, 100, 1.0f, 0, 0, 0, 0, 1, -1, {0, 0, 0, 0}},
        {"a huge mouse sum saturates", 100, 100, 100, 0, 0, -1e9f, 0, 0, 1, 1, {32767, 0, 32767, 0}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        set_joystick_sensitivity(row.general, row.x, row.y);
        EXPECT_EQ(modern_direct_look_angles(row.right_x, row.right_y, row.mouse_x, row.mouse_y, 0, row.pitch,
                                            row.timestep, row.scale),
                  row.want);
    }
    set_joystick_sensitivity(100, 100, 100);
    // The heading wraps as a 16-bit angle; the pitch stops at -0x3F00.
    const LookAngles wrapped = modern_direct_look_angles(1.0f, 1.0f, 0, 0, -0x7F00, -0x3E00, 1, 1);
    EXPECT_EQ(wrapped.heading, static_cast<int16_t>(0x10000 - 0x7F00 - 728));
    EXPECT_EQ(wrapped.pitch, -0x3F00);
}

TEST_F(ModernLook, TheDirectLookIsStagedOncePerTransactionFromItsEntry) {
    memory().store_half(kPlayer + player_heading, 0x0100);
    memory().store_half(kPlayer + player_pitch, 0x0200);
    routed(false, 1.0f, 0, 0, -20); // mouse y -40 after the gain: pitch up by 546
    memory().store_half(kPlayer + player_heading, 0x0777); // the game moved on; the entry counts
    ModernPlayerScope& scope = modern_player_scopes[0];
    stage_modern_direct_look(memory().rdram(), scope, 0, 1.0f);
    EXPECT_TRUE(scope.heading_staged && scope.pitch_staged && scope.look_staged);
    EXPECT_EQ(scope.staged_heading, 0x0100 - 728);
    EXPECT_EQ(scope.staged_pitch, 0x0200 + 546);
    EXPECT_EQ(half_at(kPlayer + player_heading), 0x0100 - 728);
    EXPECT_EQ(half_at(kPlayer + player_pitch), 0x0200 + 546);
    stage_modern_direct_look(memory().rdram(), scope, 0, 8.0f);
    EXPECT_EQ(scope.staged_heading, 0x0100 - 728) << "once per transaction";
    end();
    // A player whose pitch lies outside guest memory, or a controller out of range, stages nothing.
    ModernPlayerScope outside;
    outside.player = 0x807FFF00u;
    stage_modern_direct_look(memory().rdram(), outside, 0, 1.0f);
    EXPECT_FALSE(outside.heading_staged);
    outside.player = kPlayer;
    stage_modern_direct_look(memory().rdram(), outside, 4, 1.0f);
    EXPECT_FALSE(outside.heading_staged);
}

TEST_F(ModernLook, ZoomQuartersTheSpeedAndTheBoundsFollowTheAspectRatio) {
    store_float(field_of_view_word, 60.0f);
    const struct {
        const char* what;
        float zoom;
        uint32_t eligible;
        int16_t want_heading;
    } rows[] = {{"no zoom", 1.0f, 1, -728},
                {"zoom 4 eligible", 4.0f, 1, -182},
                {"zoom 4 not eligible", 4.0f, 0, -728},
                {"zoom 6", 6.0f, 1, -728},
                {"zoom NaN", nan, 1, -728}};
    static std::vector<ManualAimPoint> points;
    set_manual_aim_trace([](ManualAimPoint point, const ManualAimValues& values) {
        const ManualAimScope& record = values.record;
        EXPECT_TRUE(record.captured);
        EXPECT_EQ(record.player, kPlayer);
        points.push_back(point);
    });
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        points.clear();
        memory().store_half(kPlayer + player_heading, 0);
        store_float(kPlayer + player_zoom, row.zoom);
        routed(false, 1.0f);
        const GuestContext entry = enter();
        EXPECT_EQ(entry.get("a2"), 8328u) << "60 degrees at 16:9";
        EXPECT_EQ(entry.get("a3"), 5461u);
        EXPECT_TRUE(manual_aim_scope.captured);
        EXPECT_FALSE(manual_aim_scope.physical_aim);
        memory().store_half(kFirstOutput, 0x11);
        memory().store_half(kSecondOutput, 0x22);
        leave(row.eligible);
        EXPECT_EQ(half_at(kPlayer + player_heading), row.want_heading);
        EXPECT_EQ(half_at(kFirstOutput), 0);
        EXPECT_EQ(half_at(kSecondOutput), 0);
        EXPECT_TRUE(modern_player_scopes[0].heading_staged);
        EXPECT_EQ(modern_player_scopes[0].staged_heading, row.want_heading);
        EXPECT_FALSE(manual_aim_scope.captured) << "taken at the return";
        EXPECT_EQ(points, (std::vector<ManualAimPoint>{ManualAimPoint::manual_aim, ManualAimPoint::scope}));
        end();
    }
    set_manual_aim_trace(nullptr);
    // The widest ratio is 32:9; a non-positive bound, an unusable lens or the boss aim keep the game's.
    set_output_aspect_ratio(10.0f);
    store_float(field_of_view_word, 120.0f);
    routed(false);
    EXPECT_EQ(enter().get("a2"), 13524u);
    EXPECT_EQ(enter(1.0f, 0, 100).get("a2"), 0u);
    store_float(field_of_view_word, nan);
    EXPECT_EQ(enter().get("a2"), 100u);
    store_float(field_of_view_word, 60.0f);
    memory().store_word(kPlayer + player_special_aim, 1);
    EXPECT_EQ(enter().get("a2"), 100u);
    end();
}

class BossAim : public ModernLook {
protected:
    void SetUp() override {
        ModernLook::SetUp();
        memory().store_word(kPlayer + player_special_aim, 1);
        memory().store_half(kPlayer + player_heading, 0x100);
        memory().store_half(kPlayer + player_pitch, 0x1800);
        bounds(-0x1000, 0x1000, 0, 0x800);
    }
    static void bounds(int32_t lowest, int32_t highest, uint16_t yaw_range, int16_t margin) {
        memory().store_word(kAimStack + 0x68, static_cast<uint32_t>(lowest));
        memory().store_word(kAimStack + 0x6C, static_cast<uint32_t>(highest));
        memory().store_half(kAimStack + 0x62, yaw_range);
        memory().store_half(kAimStack + 0x66, static_cast<uint16_t>(margin));
    }
};

TEST_F(BossAim, TheHeadingStaysNearTheEntryAndTheOffsetsCarryTheRest) {
    const struct {
        const char* what;
        uint16_t yaw_range;
        float mouse_x;
        int16_t want_heading, want_yaw_offset;
    } rows[] = {{"yaw range 0", 0, -1000, 0x2900, 0},
                {"yaw range 0x1000", 0x1000, -1000, 0x2900, 0x1000},
                {"the other way", 0x1000, 1000, 0x100 - 0x2800, -0x1000},
                {"within the free turn", 0, -50, 0x100 + 1365, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        SetUp();
        bounds(-0x1000, 0x1000, row.yaw_range, 0x800);
        routed(false, 0, 0, row.mouse_x, 0);
        memory().store_word(joypad_stick_x_word, 0x33); // the record as the boss aim's entry left it
        enter();
        EXPECT_EQ(memory().load_word(joypad_stick_x_word), static_cast<uint32_t>(row.mouse_x < 0 ? -80 : 80))
            << "the aim as native stick values";
        leave();
        EXPECT_EQ(half_at(kPlayer + player_heading), row.want_heading);
        EXPECT_EQ(half_at(kPlayer + player_look_offset_1ce), row.want_yaw_offset);
        EXPECT_EQ(half_at(kFirstOutput), row.want_yaw_offset);
        // Pitch 0x1800 against 0x1000 with a margin of 0x800: 0x1000 and 0x800 carried.
        EXPECT_EQ(half_at(kPlayer + player_pitch), 0x1000);
        EXPECT_EQ(half_at(kPlayer + player_look_offset_1e0), 0x800);
        EXPECT_EQ(half_at(kSecondOutput), 0x800);
        EXPECT_EQ(memory().load_word(joypad_stick_x_word), 0u) << "the routed stick words back";
        end();
    }
}

TEST_F(BossAim, ALostScopeOrStackAndBadBoundsEndTheProcess) {
    routed(false, 0, 0, -1000, 0);
    enter();
    EXPECT_TRUE(hook_harness::exits_with_line(
        [] {
            modern_player_scopes[0] = {};
            leave();
        },
        "DWG boss aim lost native player/stack ownership\n"));
    EXPECT_TRUE(hook_harness::exits_with_line([] { leave(0, 0x807FFFA0u); },
                                              "DWG boss aim lost native player/stack ownership\n"));
    const struct {
        int32_t lowest, highest;
        uint16_t yaw_range;
        int16_t margin;
        const char* line;
    } rows[] = {{0x1000, -0x1000, 0, 0, "DWG invalid native boss aim bounds: 4096 -4096 0 0\n"},
                {-0x1000, 0x1000, 0x5800, 0, "DWG invalid native boss aim bounds: -4096 4096 22528 0\n"},
                {-0x1000, 0x1000, 0xFFFF, 0, "DWG invalid native boss aim bounds: -4096 4096 65535 0\n"},
                {-0x1000, 0x1000, 0, -1, "DWG invalid native boss aim bounds: -4096 4096 0 -1\n"},
                {-0x7F00, 0, 0, 0x200, "DWG invalid native boss aim bounds: -32512 0 0 512\n"},
                {0, 0x7F00, 0, 0x200, "DWG invalid native boss aim bounds: 0 32512 0 512\n"},
                {-40000, 0, 0, 0, "DWG invalid native boss aim bounds: -40000 0 0 0\n"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        bounds(row.lowest, row.highest, row.yaw_range, row.margin);
        EXPECT_TRUE(hook_harness::exits_with_line([] { leave(); }, row.line));
    }
    bounds(-0x1000, 0x1000, 0x57FF, 0x800);
    EXPECT_TRUE(hook_harness::returns_quietly([] { leave(); }));
}

TEST_F(BossAim, MouseMotionMovesTheAimAtOnce) {
    routed(false);
    EXPECT_EQ(dwg_modern_aim_response(memory().rdram(), kPlayer, 1.5f), 1.5f) << "no mouse motion: authored";
    EXPECT_EQ(dwg_modern_aim_response(memory().rdram(), kPlayer, 0.25f), 0.25f);
    end();
    routed(false, 0, 0, 3, 0);
    EXPECT_EQ(dwg_modern_aim_response(memory().rdram(), kPlayer, 0.25f), 1.0f);
    for (const float gain : {1.5f, -0.1f, nan, inf}) {
        SCOPED_TRACE(gain);
        try {
            dwg_modern_aim_response(memory().rdram(), kPlayer, gain);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "Invalid native boss aim response gain");
        }
    }
    memory().store_word(kPlayer + player_special_aim, 0);
    EXPECT_EQ(dwg_modern_aim_response(memory().rdram(), kPlayer, 1.5f), 1.5f) << "not in the boss aim";
    EXPECT_EQ(dwg_modern_aim_response(memory().rdram(), 0x807FFF01u, 1.5f), 1.5f);
    end();
}

TEST_F(ModernLook, WithoutThePhysicalAimButtonNoReticleAndNoZoomScope) {
    const struct {
        const char* what;
        bool scheme, aim_button, special;
        uint32_t mode;
        int draw, interpolate, scope_request, zoom_input;
    } rows[] = {{"no aim button", true, false, false, 0, 0, 1, 0, 0},
                {"aim button", true, true, false, 0, 1, 1, 7, 1},
                {"boss aim", true, false, true, 0, 1, 1, 0, 0},
                {"a menu", true, true, false, 1, 1, 0, 7, 1},
                {"scheme off", false, false, false, 0, 1, 0, 7, 1}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        set_modern_controls(row.scheme);
        memory().store_word(kPlayer + player_special_aim, row.special ? 1 : 0);
        routed(row.aim_button);
        memory().store_word(gameplay_mode_word, row.mode);
        GuestContext target;
        target.set("a1", kPlayer);
        dwg_prepare_target_reticle(memory().rdram(), target.get());
        EXPECT_EQ(dwg_should_draw_target_reticle(), row.draw);
        EXPECT_EQ(dwg_should_interpolate_target_reticle(), row.interpolate);
        memory().store_word(gameplay_mode_word, 0);
        if (!row.special) {
            enter();
            GuestContext scope;
            scope.set("s0", kPlayer).set("t1", 7);
            dwg_select_modern_scope(memory().rdram(), scope.get());
            EXPECT_EQ(scope.get("t1"), static_cast<uint64_t>(row.scope_request));
            EXPECT_EQ(dwg_scope_input_active(memory().rdram(), kPlayer, 1), row.zoom_input);
            leave();
        }
        end();
    }
    // Other controllers' bytes: their own aim button; a byte out of range draws.
    set_modern_controls(true);
    physical_aim_buttons[2] = 0;
    for (const uint8_t controller : {uint8_t{2}, uint8_t{4}, uint8_t{0xFF}}) {
        SCOPED_TRACE(int{controller});
        memory().store_byte(kPlayer, controller);
        GuestContext target;
        target.set("a1", kPlayer);
        dwg_prepare_target_reticle(memory().rdram(), target.get());
        EXPECT_EQ(dwg_should_draw_target_reticle(), controller == 2 ? 0 : 1);
        EXPECT_EQ(dwg_should_interpolate_target_reticle(), 0);
    }
    GuestContext outside;
    outside.set("a1", 0x807FFF80u);
    dwg_prepare_target_reticle(memory().rdram(), outside.get());
    EXPECT_EQ(dwg_should_draw_target_reticle(), 1);
}

TEST_F(ModernLook, TheCameraSelectorKeepsTheAttachedCameraUnderModernControl) {
    const auto select = [](uint32_t player) {
        GuestContext ctx;
        ctx.set("s0", player).set("v0", 5).set("v1", 6);
        dwg_suppress_modern_level_camera(memory().rdram(), ctx.get());
        dwg_select_modern_attached_camera(memory().rdram(), ctx.get());
        return std::pair<uint64_t, uint64_t>{ctx.get("v0"), ctx.get("v1")};
    };
    EXPECT_EQ(select(kPlayer), (std::pair<uint64_t, uint64_t>{5, 6})) << "no transaction";
    routed(false);
    EXPECT_EQ(select(kPlayer), (std::pair<uint64_t, uint64_t>{0, 11}));
    EXPECT_EQ(select(0x807FFFF0u), (std::pair<uint64_t, uint64_t>{5, 6}));
    // During an ownership query the selector answers the query, untouched.
    recomp_context query{};
    dwg::camera::query_context = &query;
    EXPECT_EQ(select(kPlayer), (std::pair<uint64_t, uint64_t>{5, 6}));
    dwg::camera::query_context = nullptr;
    memory().store_word(kPlayer + player_special_aim, 1);
    EXPECT_EQ(select(kPlayer), (std::pair<uint64_t, uint64_t>{5, 6})) << "the boss aim's own camera";
    end();
}

TEST_F(ModernLook, UnusableAimFramesAndValuesLeaveTheGameAlone) {
    // A NaN timestep counts as 1; NaN sticks do not move the look.
    routed(false, 1.0f);
    memory().store_half(kPlayer + player_heading, 0);
    enter(nan);
    EXPECT_EQ(manual_aim_scope.timestep, 1.0f);
    leave();
    EXPECT_EQ(half_at(kPlayer + player_heading), -728);
    end();
    // A frame at the end of memory: no outputs, the timestep 1.
    routed(false, 1.0f);
    GuestContext ctx;
    ctx.set("a1", kPlayer).set("a2", 100).set("a3", 100).set("sp", 0x807FFFF0u);
    dwg_adjust_modern_manual_aim_rate(memory().rdram(), ctx.get());
    EXPECT_TRUE(manual_aim_scope.captured);
    EXPECT_EQ(manual_aim_scope.first_output, 0u);
    leave(0, 0x807FFFF0u);
    end();
    // A player that is not the routed one, or outside memory: nothing captured, nothing written.
    for (const uint32_t player : {0x80250000u, 0x807FFE20u, 0xC0200000u}) {
        SCOPED_TRACE(player);
        routed(false, 1.0f);
        const auto before = memory().snapshot();
        GuestContext entry;
        entry.set("a1", player).set("a2", 100).set("a3", 100).set("sp", kAimStack);
        dwg_adjust_modern_manual_aim_rate(memory().rdram(), entry.get());
        EXPECT_FALSE(manual_aim_scope.captured);
        EXPECT_EQ(entry.get("a2"), 100u);
        GuestContext back;
        back.set("s0", player).set("v0", 1);
        dwg_finalize_modern_manual_aim(memory().rdram(), back.get());
        EXPECT_EQ(dwg_scope_input_active(memory().rdram(), player, 1), 1);
        EXPECT_EQ(dwg_modern_aim_response(memory().rdram(), player, 0.5f), 0.5f);
        EXPECT_TRUE(memory().changes_since(before).empty());
        end();
    }
    dwg_adjust_modern_manual_aim_rate(nullptr, nullptr);
    dwg_finalize_modern_manual_aim(nullptr, nullptr);
    EXPECT_TRUE(memory().stray_bytes().empty());
}

} // namespace modern_look_test
