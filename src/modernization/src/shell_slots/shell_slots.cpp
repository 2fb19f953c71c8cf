#include "modernization/shell_slots.hpp"

#include "modernization/boss_target.hpp"
#include "modernization/game_state.hpp"
#include "modernization/metadata_file.hpp"
#include "modernization/modernization_sidecar.hpp"
#include "modernization/options.hpp"
#include "modernization/weapon_state.hpp"
#include "save_states/save_states.hpp"

namespace dwg::modernization {

app::neighbours::Modernization shell_slots() {
    app::neighbours::Modernization slots;
    slots.sample_weapon_actions = sample_weapon_actions;
    slots.sample_actions = sample_actions;
    slots.set_invulnerable_tribals = set_invulnerable_tribals;
    slots.set_unlimited_lives = set_unlimited_lives;
    slots.set_persistent_tribal_rescues = set_persistent_tribal_rescues;
    slots.set_final_tribal_requirement = set_final_tribal_requirement;
    slots.set_skip_seen_landings = set_skip_seen_landings;
    slots.set_quick_character_switching = set_quick_character_switching;
    slots.set_skip_seen_character_travel = set_skip_seen_character_travel;
    slots.set_sprint_mode = set_sprint_mode;
    slots.set_double_pistol_recharge = set_double_pistol_recharge;
    slots.set_double_ammo_pickups = set_double_ammo_pickups;
    slots.set_persistent_dropped_pickups = set_persistent_dropped_pickups;
    slots.set_persistent_corpses = set_persistent_corpses;
    slots.set_mission_complete_refill = set_mission_complete_refill;
    slots.set_double_enemy_drops = set_double_enemy_drops;
    slots.set_fast_throws = set_fast_throws;
    slots.set_double_robot_mission_time = set_double_robot_mission_time;
    slots.set_hide_companion = set_hide_companion;
    slots.set_aurel_health = set_aurel_health;
    slots.set_ship_part_scanner = set_ship_part_scanner;
    slots.set_guidance_text = set_guidance_text;
    slots.set_settings_open_request = set_settings_open_request;
    slots.set_save_metadata_error_reporter = set_save_metadata_error_reporter;
    slots.flush_save_metadata = flush_save_metadata;
    slots.initialize_save_metadata = initialize_save_metadata;
    slots.prepare_modernization = [](std::span<const uint8_t> payload) -> std::unique_ptr<state::PreparedSidecar> {
        return std::make_unique<state::PreparedModernization>(payload);
    };
    return slots;
}

void install_audio_activity_slot() { state::install_audio_activity_slot(audio_activity); }

} // namespace dwg::modernization

namespace dwg::weapons {

app::neighbours::Weapons shell_slots() {
    app::neighbours::Weapons slots;
    slots.set_shotgun_upgrade = set_shotgun_upgrade;
    slots.set_flamethrower_upgrade = set_flamethrower_upgrade;
    slots.set_shocker_upgrade = set_shocker_upgrade;
    return slots;
}

} // namespace dwg::weapons

namespace dwg::boss {

app::neighbours::Boss shell_slots() {
    app::neighbours::Boss slots;
    slots.set_half_health = set_half_health;
    slots.set_target_hud = set_target_hud;
    slots.set_double_pistol_damage = set_double_pistol_damage;
    slots.set_phase_ammo_refill = set_phase_ammo_refill;
    slots.set_weak_point_effect = set_weak_point_effect;
    slots.set_mantis_final_vulnerability = set_mantis_final_vulnerability;
    return slots;
}

} // namespace dwg::boss
