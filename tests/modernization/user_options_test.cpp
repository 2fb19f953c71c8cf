// The options this component declares: each declaration's change function reaches the real setter,
// shown by the reader of the value it stores, and the choices keep the setters' coercions.

#include <gtest/gtest.h>

#include "modernization/user_options.hpp"

#include <set>
#include <string>
#include <vector>

namespace user_options_test {

using namespace dwg::modernization;
using dwg::options::Option;

struct FlagRow {
    const Option<bool>* option;
    bool (*get)();
};

bool shotgun() { return dwg::modernization::weapons::upgrade_enabled(dwg::modernization::weapons::Upgrade::shotgun); }
bool flamethrower() { return dwg::modernization::weapons::upgrade_enabled(dwg::modernization::weapons::Upgrade::flamethrower); }
bool shocker() { return dwg::modernization::weapons::upgrade_enabled(dwg::modernization::weapons::Upgrade::shocker); }

const std::vector<FlagRow>& flag_rows() {
    static const std::vector<FlagRow> rows = {
        {&invulnerable_tribals_option, invulnerable_tribals},
        {&unlimited_lives_option, unlimited_lives},
        {&persistent_tribal_rescues_option, persistent_tribal_rescues},
        {&skip_seen_landings_option, skip_seen_landings},
        {&quick_character_switching_option, quick_character_switching},
        {&skip_seen_character_travel_option, skip_seen_character_travel},
        {&double_pistol_recharge_option, double_pistol_recharge},
        {&double_ammo_pickups_option, double_ammo_pickups},
        {&persistent_dropped_pickups_option, persistent_dropped_pickups},
        {&persistent_corpses_option, persistent_corpses},
        {&mission_complete_refill_option, mission_complete_refill},
        {&double_enemy_drops_option, double_enemy_drops},
        {&fast_throws_option, fast_throws},
        {&double_robot_mission_time_option, double_robot_mission_time},
        {&hide_companion_option, hide_companion},
        {&aurel_health_option, aurel_health},
        {&guidance_text_option, guidance_text},
        {&dwg::modernization::weapons::shotgun_upgrade_option, shotgun},
        {&dwg::modernization::weapons::flamethrower_upgrade_option, flamethrower},
        {&dwg::modernization::weapons::shocker_upgrade_option, shocker},
        {&dwg::modernization::boss::half_health_option, dwg::modernization::boss::half_health},
        {&dwg::modernization::boss::target_hud_option, dwg::modernization::boss::target_hud},
        {&dwg::modernization::boss::double_pistol_damage_option, dwg::modernization::boss::double_pistol_damage},
        {&dwg::modernization::boss::phase_ammo_refill_option, dwg::modernization::boss::phase_ammo_refill},
        {&dwg::modernization::boss::weak_point_effect_option, dwg::modernization::boss::weak_point_effect},
        {&dwg::modernization::boss::mantis_final_vulnerability_option, dwg::modernization::boss::mantis_final_vulnerability},
    };
    return rows;
}

TEST(UserOptions, EachFlagReachesItsOwnSetterAlone) {
    std::set<std::string> keys;
    for (const FlagRow& row : flag_rows()) {
        SCOPED_TRACE(row.option->key);
        EXPECT_TRUE(keys.insert(row.option->key).second) << "a key declared twice";
        ASSERT_NE(row.option->on_change, nullptr);
        std::vector<bool> others;
        for (const FlagRow& other : flag_rows()) others.push_back(other.get());
        const bool before = row.get();
        row.option->on_change(!before);
        EXPECT_EQ(row.get(), !before);
        for (size_t index = 0; index < flag_rows().size(); ++index) {
            if (&flag_rows()[index] != &row) {
                EXPECT_EQ(flag_rows()[index].get(), others[index]) << flag_rows()[index].option->key;
            }
        }
        row.option->on_change(before);
        EXPECT_EQ(row.get(), before);
    }
    consume_health_reset_request();
}

TEST(UserOptions, ChoicesKeepTheSettersCoercions) {
    final_tribal_requirement_option.on_change(FinalTribalRequirement::percent_25);
    EXPECT_EQ(final_tribal_requirement(), FinalTribalRequirement::percent_25);
    final_tribal_requirement_option.on_change(static_cast<FinalTribalRequirement>(60));
    EXPECT_EQ(final_tribal_requirement(), FinalTribalRequirement::original);

    sprint_mode_option.on_change(SprintMode::toggle);
    EXPECT_EQ(sprint_mode(), SprintMode::toggle);
    sprint_mode_option.on_change(static_cast<SprintMode>(3));
    EXPECT_EQ(sprint_mode(), SprintMode::off);

    ship_part_scanner_option.on_change(ShipPartScanner::visual);
    EXPECT_EQ(ship_part_scanner(), ShipPartScanner::visual);
    ship_part_scanner_option.on_change(static_cast<ShipPartScanner>(-1));
    EXPECT_EQ(ship_part_scanner(), ShipPartScanner::off);
}

TEST(UserOptions, EveryChoiceDefaultIsOneOfItsChoices) {
    const auto offered = [](const auto& option) {
        for (const auto& choice : option.choices) {
            if (choice.value == option.default_value) return true;
        }
        return false;
    };
    EXPECT_TRUE(offered(final_tribal_requirement_option));
    EXPECT_TRUE(offered(sprint_mode_option));
    EXPECT_TRUE(offered(ship_part_scanner_option));
}

} // namespace user_options_test
