// The option state: registered defaults, the setters' coercions, the revision and the health reset
// request that only a real change produces, the action samples and the required Tribal count.

#include <gtest/gtest.h>

#include "modernization/options.hpp"

#include <cstdint>
#include <functional>
#include <vector>

namespace options_test {

using namespace dwg::modernization;

struct BoolOption {
    const char* key;
    void (*set)(bool);
    bool (*get)();
    bool initial;
};

const std::vector<BoolOption>& bool_options() {
    static const std::vector<BoolOption> options = {
        {"invulnerable_tribals", set_invulnerable_tribals, invulnerable_tribals, false},
        {"unlimited_lives", set_unlimited_lives, unlimited_lives, true},
        {"persistent_tribal_rescues", set_persistent_tribal_rescues, persistent_tribal_rescues, true},
        {"skip_seen_landings", set_skip_seen_landings, skip_seen_landings, false},
        {"quick_character_switching", set_quick_character_switching, quick_character_switching, false},
        {"skip_seen_character_travel", set_skip_seen_character_travel, skip_seen_character_travel, false},
        {"double_pistol_recharge", set_double_pistol_recharge, double_pistol_recharge, false},
        {"double_ammo_pickups", set_double_ammo_pickups, double_ammo_pickups, false},
        {"persistent_dropped_pickups", set_persistent_dropped_pickups, persistent_dropped_pickups, false},
        {"persistent_corpses", set_persistent_corpses, persistent_corpses, false},
        {"mission_complete_refill", set_mission_complete_refill, mission_complete_refill, true},
        {"double_enemy_drops", set_double_enemy_drops, double_enemy_drops, true},
        {"fast_throws", set_fast_throws, fast_throws, true},
        {"double_robot_mission_time", set_double_robot_mission_time, double_robot_mission_time, false},
        {"hide_companion", set_hide_companion, hide_companion, false},
        {"aurel_health", set_aurel_health, aurel_health, false},
        {"guidance_text", set_guidance_text, guidance_text, false},
    };
    return options;
}

// The options as the process starts, read while the program loads, before any test's setter runs:
// the tests share the process, in any order.
struct StartValues {
    std::vector<bool> bools;
    decltype(final_tribal_requirement()) requirement = final_tribal_requirement();
    decltype(sprint_mode()) sprint = sprint_mode();
    decltype(ship_part_scanner()) scanner = ship_part_scanner();
    decltype(tribal_option_revision()) revision = tribal_option_revision();
    bool health_reset = health_reset_requested();
    bool sprint_sample = sprint_action();
    bool quick_switch_sample = quick_switch_action();
    decltype(weapon_actions()) weapons = weapon_actions();
    decltype(settings_open_request()) settings_request = settings_open_request();
};

StartValues read_start_values() {
    StartValues values;
    for (const BoolOption& option : bool_options()) values.bools.push_back(option.get());
    return values;
}

const StartValues start_values = read_start_values();

TEST(Options, StartAtTheRegisteredDefaults) {
    for (size_t i = 0; i < bool_options().size(); ++i) {
        SCOPED_TRACE(bool_options()[i].key);
        EXPECT_EQ(start_values.bools[i], bool_options()[i].initial);
    }
    EXPECT_EQ(start_values.requirement, FinalTribalRequirement::original);
    EXPECT_EQ(start_values.sprint, SprintMode::off);
    EXPECT_EQ(start_values.scanner, ShipPartScanner::off);
    EXPECT_EQ(start_values.revision, 1u);
    EXPECT_FALSE(start_values.health_reset);
    EXPECT_FALSE(start_values.sprint_sample);
    EXPECT_FALSE(start_values.quick_switch_sample);
    EXPECT_EQ(start_values.weapons, 0);
    EXPECT_EQ(start_values.settings_request, nullptr);
}

TEST(Options, EachSetterStoresItsOwnOption) {
    for (const BoolOption& option : bool_options()) {
        SCOPED_TRACE(option.key);
        std::vector<bool> others;
        for (const BoolOption& other : bool_options()) others.push_back(other.get());
        const bool flipped = !option.get();
        option.set(flipped);
        EXPECT_EQ(option.get(), flipped);
        for (size_t i = 0; i < bool_options().size(); ++i) {
            if (&bool_options()[i] == &option) continue;
            EXPECT_EQ(bool_options()[i].get(), others[i]) << bool_options()[i].key;
        }
        option.set(!flipped);
        EXPECT_EQ(option.get(), !flipped);
    }
}

TEST(Options, EnumSettersCoerceUnknownValuesToTheirDefault) {
    struct Case {
        int32_t value;
        int32_t stored;
    };
    for (const Case c : std::vector<Case>{{25, 25}, {50, 50}, {70, 70}, {100, 100}, {60, 100}, {0, 100}, {-70, 100}, {101, 100}}) {
        SCOPED_TRACE(c.value);
        set_final_tribal_requirement(FinalTribalRequirement::percent_25);
        set_final_tribal_requirement(static_cast<FinalTribalRequirement>(c.value));
        EXPECT_EQ(static_cast<int32_t>(final_tribal_requirement()), c.stored);
    }
    for (const Case c : std::vector<Case>{{0, 0}, {1, 1}, {2, 2}, {3, 0}, {-1, 0}, {INT32_MIN, 0}}) {
        SCOPED_TRACE(c.value);
        set_sprint_mode(SprintMode::toggle);
        set_sprint_mode(static_cast<SprintMode>(c.value));
        EXPECT_EQ(static_cast<int32_t>(sprint_mode()), c.stored);
    }
    for (const Case c : std::vector<Case>{{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 0}, {7, 0}, {-1, 0}, {-3, 0}}) {
        SCOPED_TRACE(c.value);
        set_ship_part_scanner(ShipPartScanner::visual);
        set_ship_part_scanner(static_cast<ShipPartScanner>(c.value));
        EXPECT_EQ(static_cast<int32_t>(ship_part_scanner()), c.stored);
    }
    set_final_tribal_requirement(FinalTribalRequirement::original);
    set_sprint_mode(SprintMode::off);
    set_ship_part_scanner(ShipPartScanner::off);
}

TEST(Options, TribalRevisionCountsOnlyRealChanges) {
    set_persistent_tribal_rescues(true);
    const uint64_t start = tribal_option_revision();
    set_persistent_tribal_rescues(true);
    EXPECT_EQ(tribal_option_revision(), start) << "the same value";
    set_persistent_tribal_rescues(false);
    EXPECT_EQ(tribal_option_revision(), start + 1);
    set_persistent_tribal_rescues(false);
    EXPECT_EQ(tribal_option_revision(), start + 1) << "the same value";
    set_persistent_tribal_rescues(true);
    EXPECT_EQ(tribal_option_revision(), start + 2) << "toggled twice";
}

TEST(Options, HealthResetRequestedOnlyOnAChangeAndConsumedOnce) {
    consume_health_reset_request();
    const bool current = aurel_health();
    set_aurel_health(current);
    EXPECT_FALSE(health_reset_requested()) << "the same value";
    set_aurel_health(!current);
    EXPECT_TRUE(health_reset_requested());
    EXPECT_TRUE(consume_health_reset_request());
    EXPECT_FALSE(health_reset_requested());
    EXPECT_FALSE(consume_health_reset_request()) << "a request is consumed once";
    set_aurel_health(!current);
    EXPECT_FALSE(health_reset_requested()) << "the same value again";
    set_aurel_health(current);
    EXPECT_TRUE(consume_health_reset_request());
}

TEST(Options, ActionSamplesKeepTheLatestPoll) {
    sample_actions(true, false);
    EXPECT_TRUE(sprint_action());
    EXPECT_FALSE(quick_switch_action());
    sample_actions(false, true);
    EXPECT_FALSE(sprint_action());
    EXPECT_TRUE(quick_switch_action());
    sample_weapon_actions(0xFFFF);
    EXPECT_EQ(weapon_actions(), 0x3FF);
    sample_weapon_actions(0x0421);
    EXPECT_EQ(weapon_actions(), 0x0021);
    sample_weapon_actions(0);
    sample_actions(false, false);
}

int settings_opened = 0;
void open_settings() { ++settings_opened; }

TEST(Options, SettingsOpenRequestIsStoredForTheGame) {
    settings_opened = 0; // a repeated run counts afresh
    set_settings_open_request(open_settings);
    ASSERT_EQ(settings_open_request(), &open_settings);
    settings_open_request()();
    EXPECT_EQ(settings_opened, 1);
    set_settings_open_request(nullptr);
    EXPECT_EQ(settings_open_request(), nullptr);
}

TEST(Options, RequiredTribalCountIsTheCeilingOfThePercentage) {
    struct Case {
        int tribals;
        FinalTribalRequirement percent;
        int required;
    };
    const std::vector<Case> cases = {
        {0, FinalTribalRequirement::percent_70, 0},   {-5, FinalTribalRequirement::original, 0},
        {7, FinalTribalRequirement::percent_70, 5},   {10, FinalTribalRequirement::percent_25, 3},
        {10, FinalTribalRequirement::percent_50, 5},  {1, FinalTribalRequirement::percent_25, 1},
        {20, FinalTribalRequirement::percent_25, 5},  {133, FinalTribalRequirement::original, 133},
        {INT32_MAX, FinalTribalRequirement::original, INT32_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tribals);
        SCOPED_TRACE(static_cast<int>(c.percent));
        EXPECT_EQ(required_tribal_count(c.tribals, c.percent), c.required);
    }
}

} // namespace options_test
