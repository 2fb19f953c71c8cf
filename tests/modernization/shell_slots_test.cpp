// The program's neighbour slots: each slot the start-up installs reaches the real setter or sample,
// shown by the reader of the value it stores.

#include <gtest/gtest.h>

#include "modernization/boss_target.hpp"
#include "modernization/metadata_file.hpp"
#include "modernization/options.hpp"
#include "modernization/shell_slots.hpp"
#include "modernization/weapon_state.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

namespace shell_slots_test {

using namespace dwg::modernization;
using Slots = dwg::app::neighbours::Modernization;

struct BoolSlot {
    const char* name;
    std::function<void(bool)> Slots::*slot;
    bool (*get)();
};

TEST(ShellSlots, EachOptionSlotReachesItsSetter) {
    const std::vector<BoolSlot> table = {
        {"set_invulnerable_tribals", &Slots::set_invulnerable_tribals, invulnerable_tribals},
        {"set_unlimited_lives", &Slots::set_unlimited_lives, unlimited_lives},
        {"set_persistent_tribal_rescues", &Slots::set_persistent_tribal_rescues, persistent_tribal_rescues},
        {"set_skip_seen_landings", &Slots::set_skip_seen_landings, skip_seen_landings},
        {"set_quick_character_switching", &Slots::set_quick_character_switching, quick_character_switching},
        {"set_skip_seen_character_travel", &Slots::set_skip_seen_character_travel, skip_seen_character_travel},
        {"set_double_pistol_recharge", &Slots::set_double_pistol_recharge, double_pistol_recharge},
        {"set_double_ammo_pickups", &Slots::set_double_ammo_pickups, double_ammo_pickups},
        {"set_persistent_dropped_pickups", &Slots::set_persistent_dropped_pickups, persistent_dropped_pickups},
        {"set_persistent_corpses", &Slots::set_persistent_corpses, persistent_corpses},
        {"set_mission_complete_refill", &Slots::set_mission_complete_refill, mission_complete_refill},
        {"set_double_enemy_drops", &Slots::set_double_enemy_drops, double_enemy_drops},
        {"set_fast_throws", &Slots::set_fast_throws, fast_throws},
        {"set_double_robot_mission_time", &Slots::set_double_robot_mission_time, double_robot_mission_time},
        {"set_hide_companion", &Slots::set_hide_companion, hide_companion},
        {"set_aurel_health", &Slots::set_aurel_health, aurel_health},
        {"set_guidance_text", &Slots::set_guidance_text, guidance_text},
    };
    Slots slots = shell_slots();
    for (const BoolSlot& entry : table) {
        SCOPED_TRACE(entry.name);
        const bool before = entry.get();
        (slots.*entry.slot)(!before);
        EXPECT_EQ(entry.get(), !before);
        (slots.*entry.slot)(before);
        EXPECT_EQ(entry.get(), before);
    }
    consume_health_reset_request();
}

TEST(ShellSlots, ChoiceSlotsKeepTheSettersCoercions) {
    Slots slots = shell_slots();
    slots.set_final_tribal_requirement(FinalTribalRequirement::percent_25);
    EXPECT_EQ(final_tribal_requirement(), FinalTribalRequirement::percent_25);
    slots.set_final_tribal_requirement(static_cast<FinalTribalRequirement>(60));
    EXPECT_EQ(final_tribal_requirement(), FinalTribalRequirement::original);

    slots.set_sprint_mode(SprintMode::toggle);
    EXPECT_EQ(sprint_mode(), SprintMode::toggle);
    slots.set_sprint_mode(static_cast<SprintMode>(3));
    EXPECT_EQ(sprint_mode(), SprintMode::off);

    slots.set_ship_part_scanner(ShipPartScanner::visual);
    EXPECT_EQ(ship_part_scanner(), ShipPartScanner::visual);
    slots.set_ship_part_scanner(static_cast<ShipPartScanner>(-1));
    EXPECT_EQ(ship_part_scanner(), ShipPartScanner::off);
}

int settings_requests = 0;
void count_settings_request() { ++settings_requests; }

TEST(ShellSlots, SamplesAndTheSettingsRequestReachTheirStores) {
    Slots slots = shell_slots();
    slots.sample_weapon_actions(0xFFFF);
    EXPECT_EQ(weapon_actions(), 0x3FF);
    slots.sample_actions(true, false);
    EXPECT_TRUE(sprint_action());
    EXPECT_FALSE(quick_switch_action());
    slots.sample_actions(false, true);
    EXPECT_FALSE(sprint_action());
    EXPECT_TRUE(quick_switch_action());
    slots.sample_weapon_actions(0);
    slots.sample_actions(false, false);

    settings_requests = 0; // a repeated run counts afresh
    slots.set_settings_open_request(count_settings_request);
    ASSERT_EQ(settings_open_request(), &count_settings_request);
    settings_open_request()();
    EXPECT_EQ(settings_requests, 1);
    slots.set_settings_open_request(nullptr);
    EXPECT_EQ(settings_open_request(), nullptr);
}

TEST(ShellSlots, TheMetadataSlotOpensTheRealMetadata) {
    // Opening it would start the process's one metadata writer, so only the wiring is checked.
    using Open = bool (*)(const std::filesystem::path&);
    const Slots slots = shell_slots();
    const Open* target = slots.initialize_save_metadata.target<Open>();
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(*target, &initialize_save_metadata);
}

TEST(ShellSlots, EachWeaponSlotReachesItsUpgrade) {
    using dwg::weapons::Upgrade;
    using WeaponSlots = dwg::app::neighbours::Weapons;
    struct WeaponSlot {
        const char* name;
        std::function<void(bool)> WeaponSlots::*slot;
        Upgrade upgrade;
    };
    const std::vector<WeaponSlot> table = {
        {"set_shotgun_upgrade", &WeaponSlots::set_shotgun_upgrade, Upgrade::shotgun},
        {"set_flamethrower_upgrade", &WeaponSlots::set_flamethrower_upgrade, Upgrade::flamethrower},
        {"set_shocker_upgrade", &WeaponSlots::set_shocker_upgrade, Upgrade::shocker},
    };
    WeaponSlots slots = dwg::weapons::shell_slots();
    for (const WeaponSlot& entry : table) {
        SCOPED_TRACE(entry.name);
        (slots.*entry.slot)(false);
        EXPECT_FALSE(dwg::weapons::upgrade_enabled(entry.upgrade));
        for (const WeaponSlot& other : table) {
            if (&other != &entry) {
                EXPECT_TRUE(dwg::weapons::upgrade_enabled(other.upgrade)) << other.name;
            }
        }
        (slots.*entry.slot)(true);
        EXPECT_TRUE(dwg::weapons::upgrade_enabled(entry.upgrade));
    }
}

TEST(ShellSlots, EachBossSlotReachesItsFlag) {
    using BossSlots = dwg::app::neighbours::Boss;
    struct BossSlot {
        const char* name;
        std::function<void(bool)> BossSlots::*slot;
        bool (*get)();
    };
    const std::vector<BossSlot> table = {
        {"set_half_health", &BossSlots::set_half_health, dwg::boss::half_health},
        {"set_target_hud", &BossSlots::set_target_hud, dwg::boss::target_hud},
        {"set_double_pistol_damage", &BossSlots::set_double_pistol_damage, dwg::boss::double_pistol_damage},
        {"set_phase_ammo_refill", &BossSlots::set_phase_ammo_refill, dwg::boss::phase_ammo_refill},
        {"set_weak_point_effect", &BossSlots::set_weak_point_effect, dwg::boss::weak_point_effect},
        {"set_mantis_final_vulnerability", &BossSlots::set_mantis_final_vulnerability,
         dwg::boss::mantis_final_vulnerability},
    };
    BossSlots slots = dwg::boss::shell_slots();
    for (const BossSlot& entry : table) {
        SCOPED_TRACE(entry.name);
        const bool before = entry.get();
        (slots.*entry.slot)(!before);
        EXPECT_EQ(entry.get(), !before);
        (slots.*entry.slot)(before);
        EXPECT_EQ(entry.get(), before);
    }
}

} // namespace shell_slots_test
