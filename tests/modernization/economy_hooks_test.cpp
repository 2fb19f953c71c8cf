// Health, lives, ammo, drops and throws: the operand tables of every scaling hook, the health
// recharge simulated tick by tick on a synthetic first player, and the two refills.

#include <gtest/gtest.h>

#include "guest_context.hpp"
#include "modernization/economy_hooks.hpp"
#include "modernization/options.hpp"
#include "modernization/weapon_state.hpp"
#include "player_world.hpp"

#include <cmath>
#include <functional>
#include <vector>
#include <limits>

namespace economy_hooks_test {

using namespace dwg::modernization;
using namespace player_world;
using hook_harness::GuestContext;

// Every option of this file off (some are on by default); each test turns on what it looks at.
class EconomyOptions : public testing::Test {
protected:
    void SetUp() override { TearDown(); }
    void TearDown() override {
        set_fast_throws(false);
        set_double_pistol_recharge(false);
        set_double_ammo_pickups(false);
        set_double_enemy_drops(false);
        set_unlimited_lives(false);
        set_mission_complete_refill(false);
        set_aurel_health(false);
        consume_health_reset_request();
        dwg_reset_health_recharge();
    }
};

TEST_F(EconomyOptions, ThrowTimerStep) {
    set_fast_throws(true);
    struct Case {
        int32_t weapon, before, after, result;
    };
    const Case cases[] = {
        {8, 10, 7, 4},  {8, 3, 1, 0},  {8, 5, 6, 6},   {7, 10, 7, 7},  {14, 10, 7, 4}, {15, 10, 7, 7},
        {12, 2, -1, 0}, {8, 0x7FFFFFFF, -0x7FFFFFFF, 0}, {9, 0x7FFFFFFF, 0x7FFFFFFE, 0x7FFFFFFD},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.weapon << " " << c.before << " -> " << c.after);
        EXPECT_EQ(dwg_throw_timer_step(c.weapon, c.before, c.after), c.result);
    }
    set_fast_throws(false);
    EXPECT_EQ(dwg_throw_timer_step(8, 10, 7), 7);
}

TEST_F(EconomyOptions, ThrowAnimationRate) {
    set_fast_throws(true);
    const float infinity = std::numeric_limits<float>::infinity();
    struct Case {
        int32_t character, animation;
        float rate, result;
    };
    const Case cases[] = {
        {1, 46, 0.5f, 1.0f}, {1, 21, 0.5f, 1.0f}, {1, 22, 0.5f, 0.5f}, {0, 22, 0.5f, 1.0f}, {0, 49, 2.0f, 4.0f},
        {2, 14, 0.25f, 0.5f}, {2, 27, 0.25f, 0.5f}, {2, 46, 0.25f, 0.25f}, {3, 22, 0.5f, 0.5f}, {-1, 22, 0.5f, 0.5f},
        {1, 46, infinity, infinity}, {1, 46, 0.0f, 0.0f}, {1, 46, -0.5f, -0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.character << " " << c.animation << " " << c.rate);
        EXPECT_EQ(dwg_throw_animation_rate(c.character, c.animation, c.rate), c.result);
    }
    EXPECT_TRUE(std::isnan(dwg_throw_animation_rate(1, 46, std::nanf(""))));
    set_fast_throws(false);
    EXPECT_EQ(dwg_throw_animation_rate(1, 46, 0.5f), 0.5f);
}

TEST_F(EconomyOptions, PistolRechargeAndDropRoll) {
    set_double_pistol_recharge(true);
    const std::pair<uint32_t, uint32_t> steps[] = {{200, 255}, {254, 255}, {255, 255}, {100, 200}, {0, 0},
                                                   {0xFFFFFFFFu, 0xFFFFFFFFu}};
    for (const auto& [step, result] : steps) {
        SCOPED_TRACE(step);
        GuestContext ctx;
        ctx.set("t9", step).set("t8", 77);
        dwg_scale_pistol_recharge(ctx.get());
        EXPECT_EQ(ctx.get("t9"), static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(result))));
        EXPECT_EQ(ctx.word("t8"), 77u);
    }
    set_double_enemy_drops(true);
    for (const auto& [roll, result] : std::initializer_list<std::pair<uint32_t, uint32_t>>{{1, 1}, {2, 1}, {3, 3}}) {
        SCOPED_TRACE(roll);
        GuestContext ctx;
        ctx.set("v0", roll);
        dwg_scale_enemy_drop_roll(ctx.get());
        EXPECT_EQ(ctx.word("v0"), result);
    }
    set_double_pistol_recharge(false);
    set_double_enemy_drops(false);
    GuestContext ctx;
    ctx.set("t9", 100).set("v0", 2);
    dwg_scale_pistol_recharge(ctx.get());
    dwg_scale_enemy_drop_roll(ctx.get());
    EXPECT_EQ(ctx.word("t9"), 100u);
    EXPECT_EQ(ctx.word("v0"), 2u);
}

TEST_F(EconomyOptions, AmmoRuleAtEveryPickupSite) {
    set_double_ammo_pickups(true);
    struct Case {
        uint32_t capacity, held;
        int32_t amount, result;
    };
    const Case cases[] = {
        {100, 90, 8, 10}, {100, 100, 8, 0}, {100, 120, 8, 0}, {100, 0, 8, 16}, {100, 90, 0, 0},
        {100, 90, -3, -3}, {70000, 0, 8, 8}, {100, 70000, 8, 8}, {0xFFFF, 0, 0x7FFF, 0xFFFE}, {0xFFFF, 0, 0x8000, 0x8000},
    };
    struct Site {
        const char* name;
        void (*hook)(recomp_context*);
        const char *capacity, *held, *amount;
    };
    const Site sites[] = {
        {"small", dwg_scale_small_ammo_pickup, "a0", "t3", "t4"},
        {"large", dwg_scale_large_ammo_pickup, "a0", "t9", "t2"},
        {"dropped", dwg_scale_dropped_ammo_pickup, "a0", "t7", "t8"},
    };
    for (const Site& site : sites) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << site.name << " C " << c.capacity << " H " << c.held << " A " << c.amount);
            GuestContext ctx;
            ctx.set(site.capacity, c.capacity).set(site.held, c.held).set(site.amount, static_cast<uint32_t>(c.amount));
            site.hook(ctx.get());
            EXPECT_EQ(ctx.get(site.amount), static_cast<uint64_t>(static_cast<int64_t>(c.result)));
            EXPECT_EQ(ctx.word(site.capacity), c.capacity);
            EXPECT_EQ(ctx.word(site.held), c.held);
        }
    }
    set_double_ammo_pickups(false);
    GuestContext ctx;
    ctx.set("a0", 100).set("t3", 90).set("t4", 8);
    dwg_scale_small_ammo_pickup(ctx.get());
    EXPECT_EQ(ctx.word("t4"), 8u);
}

TEST_F(EconomyOptions, DuplicateWeaponPickupReadsTheDefinitionAndTheWeapon) {
    memory().clear();
    set_double_ammo_pickups(true);
    constexpr uint32_t definition = 0x80200000u;
    constexpr uint32_t weapon_word = 0x80200100u;
    memory().store_half(definition + 0x34, 100);
    memory().store_half(weapon_word, 9);
    GuestContext ctx;
    ctx.set("a1", definition).set("a2", weapon_word).set("t8", 90).set("t9", 8);
    dwg_scale_duplicate_weapon_ammo(memory().rdram(), ctx.get());
    EXPECT_EQ(ctx.word("t9"), 10u);
    // The shocker's capacity after its upgrade: 100 at least, whatever its definition says.
    dwg::modernization::weapons::set_shocker_upgrade(true);
    memory().store_half(definition + 0x34, 25);
    memory().store_half(weapon_word, 4);
    ctx.set("t8", 90).set("t9", 8);
    dwg_scale_duplicate_weapon_ammo(memory().rdram(), ctx.get());
    EXPECT_EQ(ctx.word("t9"), 10u);
    // Refused pointers leave the amount.
    const std::pair<uint32_t, uint32_t> refused[] = {
        {definition + 1, weapon_word}, {definition, weapon_word + 1}, {0x807FFFD0u, weapon_word},
        {definition, 0x80800000u}, {0, weapon_word}, {definition, 0x00200000u},
    };
    for (const auto& [def, weapon] : refused) {
        SCOPED_TRACE(testing::Message() << std::hex << def << " " << weapon);
        ctx.set("a1", def).set("a2", weapon).set("t8", 90).set("t9", 8);
        dwg_scale_duplicate_weapon_ammo(memory().rdram(), ctx.get());
        EXPECT_EQ(ctx.word("t9"), 8u);
    }
    EXPECT_TRUE(memory().stray_bytes().empty());
}

TEST_F(EconomyOptions, UnlimitedLivesFollowsTheOption) {
    EXPECT_EQ(dwg_unlimited_lives_enabled(), 0);
    set_unlimited_lives(true);
    EXPECT_EQ(dwg_unlimited_lives_enabled(), 1);
}

class HealthRecharge_ : public EconomyOptions {
protected:
    void SetUp() override {
        EconomyOptions::SetUp();
        lay_out(1, 4, 6144); // full health 4 × 1280 + 1024
        set_aurel_health(true);
        consume_health_reset_request();
        dwg_reset_health_recharge();
    }
    uint8_t* rdram() { return memory().rdram(); }
    // One frame as the game runs it: observe, then advance by the frame's ticks.
    void frame(int32_t ticks) { dwg_advance_health_recharge(rdram(), ticks); }
};

TEST_F(HealthRecharge_, StepsComeEvery300TicksAfterTheDelayUntilFull) {
    frame(1);
    ASSERT_EQ(health_recharge().last_health, 6144);
    set_health(6144 - 1200); // damage
    frame(1);
    EXPECT_EQ(health_recharge().timer, 0);
    EXPECT_EQ(health_recharge().damaged, 0);
    const int32_t missing = 1200;
    int32_t ticks = 0;
    std::vector<std::pair<int32_t, int16_t>> changes;
    int16_t last = stats_health();
    while (ticks < 6000) {
        frame(1);
        ++ticks;
        if (stats_health() != last) {
            last = stats_health();
            changes.emplace_back(ticks, last);
            EXPECT_EQ(static_cast<int16_t>(read_half(character_record(1))), last) << "the character record follows";
        }
    }
    ASSERT_EQ(changes.size(), 12u);
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(changes[i].first, 2100 + 300 * i);
        EXPECT_EQ(changes[i].second, 6144 - missing + missing * (i + 1) / 12);
    }
    EXPECT_EQ(changes.back().first, 5400);
    EXPECT_EQ(changes.back().second, 6144);
    EXPECT_EQ(health_recharge().timer, 0) << "full health stops the clock";
}

TEST_F(HealthRecharge_, AnIntegerStepKeepsTheSumExact) {
    frame(1);
    set_health(6144 - 1000); // 1000 / 12 is not an integer
    frame(1);
    for (int i = 0; i < 5400; ++i) frame(1);
    EXPECT_EQ(stats_health(), 6144);
    // A big frame counts its ticks up to the cap.
    set_health(6144 - 1000);
    frame(1);
    frame(2100);
    EXPECT_EQ(stats_health(), 6144 - 1000 + 1000 / 12);
    frame(100000);
    EXPECT_EQ(stats_health(), 6144);
}

TEST_F(HealthRecharge_, PausesCinematicsAndGuardsFreezeTheTimer) {
    struct Freeze {
        const char* what;
        uint32_t address;
        bool byte;
    };
    const Freeze freezes[] = {
        {"pause", pause_byte, true},           {"idle guard", idle_guard_byte, true},
        {"guard word", guard_word, false},     {"gameplay mode", gameplay_mode_word, false},
        {"cinematic", cinematic_word, false},
    };
    frame(1);
    set_health(6000);
    frame(1);
    frame(1000);
    ASSERT_EQ(health_recharge().timer, 1000);
    for (const Freeze& f : freezes) {
        SCOPED_TRACE(f.what);
        if (f.byte)
            memory().store_byte(f.address, 1);
        else
            memory().store_word(f.address, 1);
        frame(5000);
        EXPECT_EQ(health_recharge().timer, 1000);
        EXPECT_EQ(stats_health(), 6000);
        if (f.byte)
            memory().store_byte(f.address, 0);
        else
            memory().store_word(f.address, 0);
    }
    frame(0);
    frame(-5);
    EXPECT_EQ(health_recharge().timer, 1000) << "no ticks, no time";
    frame(1100);
    EXPECT_EQ(stats_health(), 6000 + 144 / 12);
}

TEST_F(HealthRecharge_, ANewLifetimeOrAnOptionChangeStartsAFreshDelay) {
    frame(1);
    set_health(6000);
    frame(1);
    frame(1500);
    ASSERT_EQ(health_recharge().timer, 1500);
    // Another object in the player list: a respawn.
    constexpr uint32_t respawned = 0x80321000u;
    memory().store_half(respawned + 0x48, 1);
    memory().store_word(respawned + 0x4C, stats);
    memory().store_word(respawned + 0x68, player);
    memory().store_word(player_list, respawned);
    dwg_observe_health(rdram());
    EXPECT_EQ(health_recharge().object, respawned);
    EXPECT_EQ(health_recharge().timer, 0);
    EXPECT_EQ(health_recharge().last_health, 6000);
    frame(1500);
    ASSERT_EQ(health_recharge().timer, 1500);
    // Switching the option off and on again also starts over.
    set_aurel_health(false);
    set_aurel_health(true);
    dwg_observe_health(rdram());
    EXPECT_EQ(health_recharge().timer, 0);
    frame(1500);
    // A new container changes the full health: a new identity.
    memory().store_half(character_record(1) + 2, 5);
    dwg_observe_health(rdram());
    EXPECT_EQ(health_recharge().full_health, 5 * 1280 + 1024);
    EXPECT_EQ(health_recharge().timer, 0);
    // Player re-initialisation forgets the player.
    dwg_reset_health_recharge();
    EXPECT_EQ(health_recharge(), HealthRecharge{});
}

TEST_F(HealthRecharge_, NothingIsTrackedOutsideOrdinaryPlay) {
    struct Case {
        const char* what;
        std::function<void()> spoil;
    };
    const Case cases[] = {
        {"option off", [] { set_aurel_health(false); }},
        {"guard byte", [] { memory().store_byte(health_guard_byte, 1); }},
        {"front end", [] { memory().store_byte(frontend_mode, 5); }},
        {"no character", [] { memory().store_half(current_character_var, 3); }},
        {"two players", [] { memory().store_word(player_count_word, 2); }},
        {"list outside memory", [] { memory().store_word(player_list_word, 0x807FFFFEu); }},
        {"unaligned game", [] { memory().store_word(current_game_word, game + 2); }},
        {"game too close to the end", [] { memory().store_word(current_game_word, 0x807FFF00u); }},
        {"object outside memory", [] { memory().store_word(player_list, 0x00320000u); }},
        {"stats unaligned", [] { memory().store_word(object + 0x4C, stats + 1); }},
        {"controller outside", [] { memory().store_word(object + 0x68, 0xA07FFF00u); }},
        {"second player", [] { memory().store_byte(player, 1); }},
        {"other character", [] { memory().store_byte(player + 1, 2); }},
        {"13 containers", [] { memory().store_half(character_record(1) + 2, 13); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        frame(1);
        ASSERT_EQ(health_recharge().object, object);
        c.spoil();
        const auto before = memory().snapshot();
        frame(3000);
        EXPECT_EQ(health_recharge(), HealthRecharge{});
        EXPECT_TRUE(memory().changes_since(before).empty());
    }
    EXPECT_TRUE(memory().stray_bytes().empty());
}

class Refills : public EconomyOptions {
protected:
    void SetUp() override {
        EconomyOptions::SetUp();
        lay_out(0, 2, 1000);
        memory().store_half(character_record(0) + 0x0A, (1u << 3) | (1u << 4) | (1u << 9));
        store_weapon(3, 10, 9);
        store_weapon(4, 25, 2);
        store_weapon(9, 10, 2);
        store_weapon(5, 10, 1); // not owned
        memory().store_byte(player + 0x542, 7);
    }
    void store_weapon(uint32_t w, uint16_t capacity, int16_t ammo) {
        memory().store_half(character_record(0) + 0x34 + 2 * w, capacity);
        memory().store_half(character_record(0) + 0x14 + 2 * w, static_cast<uint16_t>(ammo));
    }
    int16_t ammo(uint32_t w) { return static_cast<int16_t>(read_half(character_record(0) + 0x14 + 2 * w)); }
};

TEST_F(Refills, BossPhaseAddsAQuarterOfEachOwnedCapacity) {
    dwg::modernization::weapons::set_shocker_upgrade(true);
    dwg_refill_boss_phase_ammo(memory().rdram());
    EXPECT_EQ(ammo(3), 10);     // 9 → min(10, 9 + 3)
    EXPECT_EQ(ammo(9), 5);      // 2 → 2 + 3
    EXPECT_EQ(ammo(4), 2 + 25); // the upgraded shocker holds 100: a quarter is 25
    EXPECT_EQ(ammo(5), 1);      // not owned
    memory().store_byte(health_guard_byte, 1);
    dwg_refill_boss_phase_ammo(memory().rdram());
    EXPECT_EQ(ammo(9), 5);
}

TEST_F(Refills, MissionRefillGivesFullHealthAndAmmo) {
    dwg::modernization::weapons::set_shocker_upgrade(true);
    dwg_refill_after_mission(memory().rdram());
    EXPECT_EQ(stats_health(), 1000) << "the option is off";
    set_mission_complete_refill(true);
    dwg_refill_after_mission(memory().rdram());
    EXPECT_EQ(stats_health(), 2 * 1280 + 1024);
    EXPECT_EQ(static_cast<int16_t>(read_half(character_record(0))), 2 * 1280 + 1024);
    EXPECT_EQ(ammo(3), 10);
    EXPECT_EQ(ammo(9), 10);
    EXPECT_EQ(ammo(4), 100);
    EXPECT_EQ(ammo(5), 1);
    EXPECT_EQ(read_byte(player + 0x542), 0);
}

TEST_F(Refills, MissionRefillRefusesWhatItCannotRead) {
    set_mission_complete_refill(true);
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"guard", [] { memory().store_byte(health_guard_byte, 1); }},
        {"five players", [] { memory().store_word(player_count_word, 5); }},
        {"list too short for the count", [] { memory().store_word(player_list_word, 0x807FFFF8u); memory().store_word(player_count_word, 3); }},
        {"object near the end", [] { memory().store_word(player_list, 0x807FFF00u); }},
        {"other character", [] { memory().store_byte(player + 1, 1); }},
        {"13 containers", [] { memory().store_half(character_record(0) + 2, 13); }},
    };
    for (const auto& [what, spoil] : cases) {
        SCOPED_TRACE(what);
        SetUp();
        spoil();
        const auto before = memory().snapshot();
        dwg_refill_after_mission(memory().rdram());
        EXPECT_TRUE(memory().changes_since(before).empty());
    }
    EXPECT_TRUE(memory().stray_bytes().empty());
}

} // namespace economy_hooks_test
