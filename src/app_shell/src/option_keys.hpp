#pragma once

#include <array>

// The keys of the program's options as the configuration files store them.
namespace dwg::app::option_keys {

// graphics
inline constexpr const char* draw_distance_option = "draw_distance";
inline constexpr const char* fog_strength_option = "fog_strength";
inline constexpr const char* full_hud_migration_option = "full_hud_migration";

// qol
inline constexpr const char* original_title_option = "original_title_screen";
inline constexpr const char* modern_health_option = "modern_health";
inline constexpr const char* room_counters_option = "room_counters";
inline constexpr const char* area_pickups_option = "area_pickups";
inline constexpr const char* weapon_shortcuts_hud_option = "weapon_shortcuts_hud";
inline constexpr const char* cutscene_skipping_option = "cutscene_skipping";
inline constexpr const char* invulnerable_tribals_option = "invulnerable_tribals";
inline constexpr const char* unlimited_lives_option = "unlimited_lives";
inline constexpr const char* persistent_tribal_rescues_option = "persistent_tribal_rescues";
inline constexpr const char* final_tribal_requirement_option = "final_tribal_requirement";
inline constexpr const char* skip_seen_landings_option = "skip_seen_landings";
inline constexpr const char* quick_character_switching_option = "quick_character_switching";
inline constexpr const char* skip_seen_character_travel_option = "skip_seen_character_travel";
inline constexpr const char* sprint_mode_option = "sprint_mode";
inline constexpr const char* double_pistol_recharge_option = "double_pistol_recharge";
inline constexpr const char* double_ammo_pickups_option = "double_ammo_pickups";
inline constexpr const char* persistent_dropped_pickups_option = "persistent_dropped_pickups";
inline constexpr const char* shotgun_upgrade_option = "shotgun_upgrade";
inline constexpr const char* flamethrower_upgrade_option = "flamethrower_upgrade";
inline constexpr const char* shocker_upgrade_option = "shocker_upgrade";
inline constexpr const char* persistent_corpses_option = "persistent_corpses";
inline constexpr const char* mission_complete_refill_option = "mission_complete_refill";
inline constexpr const char* double_enemy_drops_option = "double_enemy_drops";
inline constexpr const char* fast_throws_option = "fast_throws";
inline constexpr const char* double_robot_mission_time_option = "double_robot_mission_time";
inline constexpr const char* hide_companion_option = "hide_companion";
inline constexpr const char* half_boss_health_option = "half_boss_health";
inline constexpr const char* boss_health_hud_option = "boss_health_hud";
inline constexpr const char* boss_pistol_damage_option = "boss_pistol_damage";
inline constexpr const char* boss_phase_ammo_option = "boss_phase_ammo";
inline constexpr const char* boss_weak_point_effect_option = "boss_weak_point_effect";
inline constexpr const char* mantis_final_vulnerability_option = "mantis_final_vulnerability";
inline constexpr const char* aurel_health_option = "aurel_health";
inline constexpr const char* ship_part_scanner_option = "ship_part_scanner";
inline constexpr const char* guidance_text_option = "guidance_text";

// general
inline constexpr const char* modern_controls_option = "modern_controls";
inline constexpr const char* mouse_acceleration_option = "mouse_acceleration";
inline constexpr const char* joystick_sensitivity_option = "joystick_sensitivity";
inline constexpr const char* joystick_sensitivity_x_option = "joystick_sensitivity_x";
inline constexpr const char* joystick_sensitivity_y_option = "joystick_sensitivity_y";
inline constexpr std::array<const char*, 4> stick_inversion_options = {
    "invert_left_stick_x", "invert_left_stick_y", "invert_right_stick_x", "invert_right_stick_y"};
inline constexpr const char* modernization_schema_option = "modernization_schema";

} // namespace dwg::app::option_keys
