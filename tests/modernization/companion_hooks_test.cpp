// The companion, robot-mission and pause-menu hooks: when the companion robot is hidden (and what
// keeps it drawn), its shadow site's flag, the robot mission's time limit in both settings, and the
// pause menu's Options request with and without the application's callback.

#include <gtest/gtest.h>

#include "guest_context.hpp"
#include "guest_memory.hpp"
#include "modernization/companion_hooks.hpp"
#include "modernization/options.hpp"

#include <csignal>
#include <cstdint>
#include <functional>
#include <stdexcept>

namespace companion_hooks_test {

using namespace dwg::modernization;
using hook_harness::GuestContext;

hook_harness::GuestMemory& memory() { return hook_harness::shared_guest_memory(); }

constexpr uint32_t companion = 0x80400000u;
constexpr uint32_t companion_controller = 0x80410000u;
constexpr uint32_t player_object = 0x80420000u;
constexpr uint32_t player_record = 0x80430000u;
constexpr uint32_t other_robot = 0x80440000u;

class CompanionHooks : public testing::Test {
protected:
    void SetUp() override {
        memory().clear();
        set_hide_companion(true);
        memory().store_half(companion + 0x48, 2);
        memory().store_word(companion + 0x68, companion_controller);
        memory().store_word(companion_controller + 0x24, player_object);
        memory().store_half(player_object + 0x48, 1);
        memory().store_word(player_object + 0x68, player_record);
        memory().store_word(player_record + 0x50C, companion);
    }
    void TearDown() override { set_hide_companion(false); }

    uint8_t* rdram() { return memory().rdram(); }
};

TEST_F(CompanionHooks, TheCompanionIsHiddenInOrdinaryPlayOnly) {
    EXPECT_EQ(dwg_hide_companion(rdram(), companion), 1);
    EXPECT_EQ(dwg_hide_companion(rdram(), player_object), 0) << "the player is drawn";
    set_hide_companion(false);
    EXPECT_EQ(dwg_hide_companion(rdram(), companion), 0);
}

TEST_F(CompanionHooks, RobotMissionsAndCinematicsKeepItDrawn) {
    struct Case {
        const char* what;
        uint32_t address;
        bool byte;
        int hidden;
    };
    const Case cases[] = {
        {"first cinematic word", 0x801045B8u, false, 0},
        {"the player's cinematic control", player_record + 0x5C0, false, 0},
        {"the player's robot byte", player_record + 0x10D, true, 0},
        {"second cinematic word", 0x801045BCu, false, 1},
        {"third cinematic word", 0x801045C0u, false, 1},
        {"fourth cinematic word", 0x801045C4u, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.byte)
            memory().store_byte(c.address, 1);
        else
            memory().store_word(c.address, 0x10);
        EXPECT_EQ(dwg_hide_companion(rdram(), companion), c.hidden);
        if (c.byte)
            memory().store_byte(c.address, 0);
        else
            memory().store_word(c.address, 0);
    }
}

TEST_F(CompanionHooks, AnyOtherOrUnreadableRobotIsDrawn) {
    // A robot of its own kind that leads to this player, who has another companion.
    memory().store_half(other_robot + 0x48, 2);
    memory().store_word(other_robot + 0x68, companion_controller);
    EXPECT_EQ(dwg_hide_companion(rdram(), other_robot), 0);

    const std::pair<const char*, std::function<void()>> cases[] = {
        {"owner is no player", [] { memory().store_half(player_object + 0x48, 24); }},
        {"controller outside memory", [] { memory().store_word(companion + 0x68, 0x807FFFF0u); }},
        {"owner outside memory", [] { memory().store_word(companion_controller + 0x24, 0x807FFFA0u); }},
        {"player record outside memory", [] { memory().store_word(player_object + 0x68, 0x807FFA00u); }},
        {"player record in KUSEG", [] { memory().store_word(player_object + 0x68, 0x00430000u); }},
    };
    for (const auto& [what, change] : cases) {
        SCOPED_TRACE(what);
        SetUp();
        change();
        EXPECT_EQ(dwg_hide_companion(rdram(), companion), 0);
        EXPECT_TRUE(memory().stray_bytes().empty());
    }
    for (const uint32_t object : {0x807FFFA0u, 0x00400000u, 0xFFFFFFF0u, 0u}) EXPECT_EQ(dwg_hide_companion(rdram(), object), 0);
}

// shadowGenerate's site: t3 |= 0x400 for the object in s7 when the hook answers true.
void shadow_site(uint8_t* rdram, recomp_context* ctx) {
    if (dwg_hide_companion(rdram, static_cast<uint32_t>(ctx->r23)) != 0) ctx->r11 |= 0x400;
}

TEST_F(CompanionHooks, TheShadowSiteLeavesTheCompanionsShadowOut) {
    GuestContext ctx;
    ctx.set("s7", companion).set("t3", 0x13);
    shadow_site(rdram(), ctx.get());
    EXPECT_EQ(ctx.get("t3"), 0x413u);
    ctx.set("s7", player_object).set("t3", 0x13);
    shadow_site(rdram(), ctx.get());
    EXPECT_EQ(ctx.get("t3"), 0x13u);
}

TEST(RobotMission, TheInitialLimitIsDoubledWithinTheGamesCounter) {
    struct Case {
        bool on;
        int32_t limit;
        int32_t result; // 0: refused
    };
    const Case cases[] = {
        {true, 16383, 32766}, {true, 1, 2}, {true, 16384, 0}, {true, 0, 0}, {true, -1, 0},
        {false, 32767, 32767}, {false, 16384, 16384}, {false, 32768, 0}, {false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.limit << (c.on ? " on" : " off"));
        set_double_robot_mission_time(c.on);
        if (c.result != 0) {
            EXPECT_EQ(dwg_robot_mission_allowance(c.limit), c.result);
            continue;
        }
        try {
            dwg_robot_mission_allowance(c.limit);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "Robot mission time allowance exceeds its signed 16-bit counter");
        }
    }
    set_double_robot_mission_time(false);
}

int settings_requests = 0;
void count_settings_request() { ++settings_requests; }

TEST(PauseSettings, TheOptionsScreenOpensTheSettingsMenuInstead) {
    set_settings_open_request(count_settings_request);
    settings_requests = 0;
    for (const uint64_t screen : {5ull, 7ull, 0x100000006ull}) {
        SCOPED_TRACE(screen);
        GuestContext ctx;
        ctx.set64("a0", screen);
        dwg_route_pause_settings(ctx.get());
        EXPECT_EQ(ctx.get("a0"), screen);
        EXPECT_EQ(settings_requests, 0);
    }
    GuestContext ctx;
    ctx.set("a0", 6);
    dwg_route_pause_settings(ctx.get());
    EXPECT_EQ(ctx.get("a0"), 1u);
    EXPECT_EQ(settings_requests, 1);
    set_settings_open_request(nullptr);
}

TEST(PauseSettingsDeathTest, WithoutTheApplicationsRequestTheProgramEnds) {
    set_settings_open_request(nullptr);
    GuestContext ctx;
    ctx.set("a0", 6);
    EXPECT_EXIT(dwg_route_pause_settings(ctx.get()), testing::KilledBySignal(SIGABRT),
                "^DWG pause settings host request is not registered\n$");
}

} // namespace companion_hooks_test
