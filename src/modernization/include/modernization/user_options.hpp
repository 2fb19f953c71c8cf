#pragma once

// The gameplay options of the "QOL" tab that this component owns, each declared once: its key,
// texts, default and the setter that receives it. The setters store relaxed atomics (see options.hpp,
// weapon_state.hpp, boss_changes.hpp and boss_target.hpp), so any thread may apply a value.

#include "modernization/boss_changes.hpp"
#include "modernization/boss_target.hpp"
#include "modernization/option_choices.hpp"
#include "modernization/options.hpp"
#include "modernization/weapon_state.hpp"
#include "options/option.hpp"

namespace dwg::modernization {

using options::Option;

inline const Option<bool> invulnerable_tribals_option{
    .key = "invulnerable_tribals",
    .label = "Invulnerable Tribals",
    .help = "Prevents exact Tribal actors from crossing their shared lethal-health boundary.",
    .default_value = false,
    .on_change = set_invulnerable_tribals};

inline const Option<bool> unlimited_lives_option{
    .key = "unlimited_lives",
    .label = "Unlimited Lives",
    .help = "Always restarts after death as if an extra life were available. Continues are not consumed or "
            "displayed. Off restores the original rules.",
    .default_value = true,
    .on_change = set_unlimited_lives};

inline const Option<bool> persistent_tribal_rescues_option{
    .key = "persistent_tribal_rescues",
    .label = "Persistent Tribal Rescues",
    .help = "Keeps individually rescued Tribals rescued across level revisits in this save slot.",
    .default_value = true,
    .on_change = set_persistent_tribal_rescues};

inline const Option<FinalTribalRequirement> final_tribal_requirement_option{
    .key = "final_tribal_requirement",
    .label = "Final Tribal Requirement",
    .help = "Changes only the rescued-Tribal threshold for final access; the true 100% flag is unchanged.",
    .default_value = FinalTribalRequirement::original,
    .choices = {{FinalTribalRequirement::original, "original", "Original"},
                {FinalTribalRequirement::percent_70, "70_percent", "70%"},
                {FinalTribalRequirement::percent_50, "50_percent", "50%"},
                {FinalTribalRequirement::percent_25, "25_percent", "25%"}},
    .on_change = set_final_tribal_requirement};

inline const Option<bool> skip_seen_landings_option{
    .key = "skip_seen_landings",
    .label = "Skip Seen Ship Landings",
    .help = "Skips a ship landing only after that exact landing has completed in this save slot.",
    .default_value = false,
    .on_change = set_skip_seen_landings};

inline const Option<bool> quick_character_switching_option{
    .key = "quick_character_switching",
    .label = "Quick Character Switching",
    .help = "Uses the game's normal level transition to load the next unlocked character's saved location.",
    .default_value = false,
    .on_change = set_quick_character_switching};

inline const Option<bool> skip_seen_character_travel_option{
    .key = "skip_seen_character_travel",
    .label = "Skip Seen Character Travel",
    .help = "Skips repeat character-selection travel independently of ship landings.",
    .default_value = false,
    .on_change = set_skip_seen_character_travel};

inline const Option<SprintMode> sprint_mode_option{
    .key = "sprint_mode",
    .label = "Sprint Mode",
    .help = "Hold X / Shift to sprint at up to 1.5x grounded movement speed. Off preserves normal movement; "
            "Toggle is also available.",
    .default_value = SprintMode::off,
    .choices = {{SprintMode::off, "off", "Off"}, {SprintMode::hold, "hold", "Hold"},
                {SprintMode::toggle, "toggle", "Toggle"}},
    .on_change = set_sprint_mode};

inline const Option<bool> double_pistol_recharge_option{
    .key = "double_pistol_recharge",
    .label = "Double Pistol Recharge",
    .help = "Recharges the default pistol twice as fast. Firing rate and other weapons are unchanged.",
    .default_value = false,
    .on_change = set_double_pistol_recharge};

inline const Option<bool> double_ammo_pickups_option{
    .key = "double_ammo_pickups",
    .label = "Double Ammo Pickups",
    .help = "Doubles ammo from small, large, enemy-drop and already-owned weapon pickups, up to normal ammo "
            "capacity. Capacity upgrades are unchanged.",
    .default_value = false,
    .on_change = set_double_ammo_pickups};

inline const Option<bool> persistent_dropped_pickups_option{
    .key = "persistent_dropped_pickups",
    .label = "Persistent Dropped Pickups",
    .help = "Dropped health, ammo and collectible heads no longer expire while on the map. Collection and map "
            "cleanup still remove them; ordinary debris still fades.",
    .default_value = false,
    .on_change = set_persistent_dropped_pickups};

inline const Option<bool> persistent_corpses_option{
    .key = "persistent_corpses",
    .label = "Persistent Corpses",
    .help = "Keeps corpses visible until the area is unloaded. Turning this off resumes fading. Native memory "
            "cleanup can still remove bodies when needed.",
    .default_value = false,
    .on_change = set_persistent_corpses};

inline const Option<bool> mission_complete_refill_option{
    .key = "mission_complete_refill",
    .label = "Mission Complete Refill",
    .help = "Restores health and all owned weapon ammo to current capacity when you dismiss the mission-complete "
            "screen. Ordinary doors and deaths are unchanged.",
    .default_value = true,
    .on_change = set_mission_complete_refill};

inline const Option<bool> double_enemy_drops_option{
    .key = "double_enemy_drops",
    .label = "Double Enemy Drop Chance",
    .help = "Doubles random enemy weapon/ammo drop chance from one in three to two in three. Guaranteed rewards, "
            "item amounts and non-dropping enemies are unchanged.",
    .default_value = true,
    .on_change = set_double_enemy_drops};

inline const Option<bool> fast_throws_option{
    .key = "fast_throws",
    .label = "Fast Throws",
    .help = "Completes grenade and other throwable animations in half the time, including release and recovery. "
            "Projectile speed, fuse and charge time are unchanged.",
    .default_value = true,
    .on_change = set_fast_throws};

inline const Option<bool> double_robot_mission_time_option{
    .key = "double_robot_mission_time",
    .label = "Double Robot Mission Time",
    .help = "Doubles the time limit when starting or retrying a Gizmet mission. Flight speed and medal times are "
            "unchanged; an active mission keeps its current limit.",
    .default_value = false,
    .on_change = set_double_robot_mission_time};

inline const Option<bool> hide_companion_option{
    .key = "hide_companion",
    .label = "Hide Gizmet Companion",
    .help = "Hides the following robot, its shadow and companion crosshair. Gizmet missions and story scenes "
            "remain visible; gameplay and saves are unchanged.",
    .default_value = false,
    .on_change = set_hide_companion};

inline const Option<bool> aurel_health_option{
    .key = "aurel_health",
    .label = "Aurel-style Health",
    .help = "After 30 gameplay seconds without damage, restores missing health in 5-second steps over the next 60 "
            "seconds. Damage restarts the delay. Pauses and cutscenes stop the timer; respawning or changing "
            "areas/characters starts a fresh delay.",
    .default_value = false,
    .on_change = set_aurel_health};

inline const Option<ShipPartScanner> ship_part_scanner_option{
    .key = "ship_part_scanner",
    .label = "Ship Part Scanner",
    .help = "Guides you toward missing ship parts. Off disables the scanner; Audio keeps pings without visual "
            "hints. Visual modes also require Show Guidance Text.",
    .default_value = ShipPartScanner::off,
    .choices = {{ShipPartScanner::off, "off", "Off"},
                {ShipPartScanner::audio, "audio", "Audio"},
                {ShipPartScanner::visual, "visual", "Visual"},
                {ShipPartScanner::audio_visual, "audio_visual", "Audio + Visual"}},
    .on_change = set_ship_part_scanner};

inline const Option<bool> guidance_text_option{
    .key = "guidance_text",
    .label = "Show Guidance Text",
    .help = "Shows bottom-left SCAN ship-part hints and final Tribal-requirement guidance. Off hides this text "
            "entirely without changing scanner audio or game progression.",
    .default_value = false,
    .on_change = set_guidance_text};

} // namespace dwg::modernization

namespace dwg::modernization::weapons {

using options::Option;

inline const Option<bool> shotgun_upgrade_option{
    .key = "shotgun_upgrade",
    .label = "Upgraded Shotgun",
    .help = "Fires six fully charged energy spheres with a wider spread on each press. Uses one round per blast.",
    .default_value = true,
    .on_change = set_shotgun_upgrade};

inline const Option<bool> flamethrower_upgrade_option{
    .key = "flamethrower_upgrade",
    .label = "Upgraded Flamethrower",
    .help = "Uses half as much fuel, deals 50% more burning damage and staggers enemies whenever their native hurt "
            "reaction is available.",
    .default_value = true,
    .on_change = set_flamethrower_upgrade};

inline const Option<bool> shocker_upgrade_option{
    .key = "shocker_upgrade",
    .label = "Upgraded Shocker",
    .help = "Extends beam range fourfold, arcs through up to three adjacent enemies and raises the ammo reserve to "
            "at least 100. Earned capacity upgrades are preserved.",
    .default_value = true,
    .on_change = set_shocker_upgrade};

} // namespace dwg::modernization::weapons

namespace dwg::modernization::boss {

using options::Option;

inline const Option<bool> half_health_option{
    .key = "half_boss_health",
    .label = "Half Boss Health",
    .help = "Bosses and their weak points start with half their normal health. Applies to new fights and new boss "
            "phases; existing saved health, ordinary enemies, weapon damage and vulnerability windows are "
            "unchanged.",
    .default_value = false,
    .on_change = set_half_health};

inline const Option<bool> target_hud_option{
    .key = "boss_health_hud",
    .label = "Boss Target Health",
    .help = "Shows the aimed-at boss body part's remaining health and whether it is vulnerable, protected or "
            "destroyed. The bar is relative to original full health, so half-health parts start half full. "
            "Different weapons deal different damage.",
    .default_value = false,
    .on_change = set_target_hud};

inline const Option<bool> double_pistol_damage_option{
    .key = "boss_pistol_damage",
    .label = "Double Pistol Boss Damage",
    .help = "Player pistol shots deal twice their normal damage to bosses. Other weapons, ordinary enemies and "
            "protected weak points are unchanged.",
    .default_value = true,
    .on_change = set_double_pistol_damage};

inline const Option<bool> phase_ammo_refill_option{
    .key = "boss_phase_ammo",
    .label = "Boss Phase Ammo Refill",
    .help = "Restores 25% of each owned weapon's capacity when a boss phase or weak point is defeated, rounded up "
            "and capped at capacity. Opening a damage window does not refill ammo.",
    .default_value = true,
    .on_change = set_phase_ammo_refill};

inline const Option<bool> weak_point_effect_option{
    .key = "boss_weak_point_effect",
    .label = "Boss Weak-point Indicators",
    .help = "Small targeting brackets identify damageable boss regions. Armoured and destroyed regions are not "
            "marked. Native lighting and hit flashes are preserved.",
    .default_value = true,
    .on_change = set_weak_point_effect};

inline const Option<bool> mantis_final_vulnerability_option{
    .key = "mantis_final_vulnerability",
    .label = "Open Skarrow Final Phase",
    .help = "After each mantis loses all its weapons, its final head/body weak point can take damage throughout "
            "movement and attacks. Earlier phases, attack animations and the defeat sequence are unchanged.",
    .default_value = true,
    .on_change = set_mantis_final_vulnerability};

} // namespace dwg::modernization::boss
