#include "app_shell/options.hpp"

#include "app_shell/neighbours.hpp"
#include "option_keys.hpp"

#include "recomp/config.hpp"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace dwg::app {
namespace option_tables {
namespace {

using namespace option_keys;
using recomp::config::Config;
using recomp::config::ConfigOptionEnumOption;
using recomp::config::ConfigOptionType;

// One registration: what the settings page shows and the store keeps.
struct OptionRow {
    const char* key;
    ConfigOptionType kind;
    const char* label;
    const char* description;
    double min = 0;
    double max = 0;
    double step = 0;
    int32_t precision = 0;
    bool percent = false;
    double default_value = 0;
    bool hidden = false;
    std::vector<ConfigOptionEnumOption> entries;
};

OptionRow bool_option(const char* key, const char* label, const char* description, bool default_value,
                      bool hidden = false) {
    return {key, ConfigOptionType::Bool, label, description, 0, 0, 0, 0, false, default_value ? 1.0 : 0.0, hidden, {}};
}

OptionRow number_option(const char* key, const char* label, const char* description, double min, double max,
                        double step, bool percent, double default_value, bool hidden = false) {
    // Every number option of the program shows whole numbers.
    return {key, ConfigOptionType::Number, label, description, min, max, step, 0, percent, default_value, hidden, {}};
}

OptionRow enum_option(const char* key, const char* label, const char* description,
                      std::vector<ConfigOptionEnumOption> entries, uint32_t default_value) {
    return {key, ConfigOptionType::Enum, label, description, 0, 0, 0, 0, false, static_cast<double>(default_value),
            false, std::move(entries)};
}

void add_rows(Config& config, const std::vector<OptionRow>& rows) {
    for (const OptionRow& row : rows) {
        switch (row.kind) {
        case ConfigOptionType::Bool:
            config.add_bool_option(row.key, row.label, row.description, row.default_value != 0, row.hidden);
            break;
        case ConfigOptionType::Number:
            config.add_number_option(row.key, row.label, row.description, row.min, row.max, row.step, row.precision,
                                     row.percent, row.default_value, row.hidden);
            break;
        case ConfigOptionType::Enum:
            config.add_enum_option(row.key, row.label, row.description, row.entries,
                                   static_cast<uint32_t>(row.default_value), row.hidden);
            break;
        case ConfigOptionType::String:
            break; // the program has no text options
        }
    }
}

std::vector<ConfigOptionEnumOption> final_tribal_requirement_entries() {
    using modernization::FinalTribalRequirement;
    return {{FinalTribalRequirement::original, "original", "Original"},
            {FinalTribalRequirement::percent_70, "70_percent", "70%"},
            {FinalTribalRequirement::percent_50, "50_percent", "50%"},
            {FinalTribalRequirement::percent_25, "25_percent", "25%"}};
}

std::vector<ConfigOptionEnumOption> sprint_mode_entries() {
    using modernization::SprintMode;
    return {{SprintMode::off, "off", "Off"}, {SprintMode::hold, "hold", "Hold"}, {SprintMode::toggle, "toggle", "Toggle"}};
}

std::vector<ConfigOptionEnumOption> ship_part_scanner_entries() {
    using modernization::ShipPartScanner;
    return {{ShipPartScanner::off, "off", "Off"},
            {ShipPartScanner::audio, "audio", "Audio"},
            {ShipPartScanner::visual, "visual", "Visual"},
            {ShipPartScanner::audio_visual, "audio_visual", "Audio + Visual"}};
}

std::vector<OptionRow> qol_rows() {
    return {
    bool_option(original_title_option, "Original Title Screen",
                "Uses the original game's title artwork. Takes effect the next time the title screen opens.", false),
    bool_option(modern_health_option, "Modern Health Display",
                "Shows full reserve containers separately from the current container's fill. Health, damage and upgrades are unchanged.", false),
    bool_option(room_counters_option, "Room Collectible Counters",
                "Shows Vexor tokens and Tribals still missing in this room. Lost Tribals remain missing until rescued; they do not mark a room cleared.", true),
    bool_option(area_pickups_option, "Area Collectible Tracker",
                "Shows original icons for keys, spaceship parts and Gizmet's robot components remaining in this area, including chests and event rewards. Collected categories disappear.", true),
    bool_option(weapon_shortcuts_hud_option, "Weapon Shortcut HUD",
                "Shows assigned weapons at the top right: a D-pad for controllers, or four numbered key slots for keyboard controls.", true),
    bool_option(cutscene_skipping_option, "Cutscene Skipping",
                "Allows Space, Enter, or Start to skip an active cutscene through the game's normal cleanup path.", true),
    bool_option(invulnerable_tribals_option, "Invulnerable Tribals",
                "Prevents exact Tribal actors from crossing their shared lethal-health boundary.", false),
    bool_option(unlimited_lives_option, "Unlimited Lives",
                "Always restarts after death as if an extra life were available. Continues are not consumed or displayed. Off restores the original rules.", true),
    bool_option(persistent_tribal_rescues_option, "Persistent Tribal Rescues",
                "Keeps individually rescued Tribals rescued across level revisits in this save slot.", true),
    enum_option(final_tribal_requirement_option, "Final Tribal Requirement",
                "Changes only the rescued-Tribal threshold for final access; the true 100% flag is unchanged.",
                final_tribal_requirement_entries(), 100),
    bool_option(skip_seen_landings_option, "Skip Seen Ship Landings",
                "Skips a ship landing only after that exact landing has completed in this save slot.", false),
    bool_option(quick_character_switching_option, "Quick Character Switching",
                "Uses the game's normal level transition to load the next unlocked character's saved location.", false),
    bool_option(skip_seen_character_travel_option, "Skip Seen Character Travel",
                "Skips repeat character-selection travel independently of ship landings.", false),
    enum_option(sprint_mode_option, "Sprint Mode",
                "Hold X / Shift to sprint at up to 1.5x grounded movement speed. Off preserves normal movement; Toggle is also available.", sprint_mode_entries(), 0),
    bool_option(double_pistol_recharge_option, "Double Pistol Recharge",
                "Recharges the default pistol twice as fast. Firing rate and other weapons are unchanged.", false),
    bool_option(double_ammo_pickups_option, "Double Ammo Pickups",
                "Doubles ammo from small, large, enemy-drop and already-owned weapon pickups, up to normal ammo capacity. Capacity upgrades are unchanged.", false),
    bool_option(persistent_dropped_pickups_option, "Persistent Dropped Pickups",
                "Dropped health, ammo and collectible heads no longer expire while on the map. Collection and map cleanup still remove them; ordinary debris still fades.", false),
    bool_option(shotgun_upgrade_option, "Upgraded Shotgun",
                "Fires six fully charged energy spheres with a wider spread on each press. Uses one round per blast.", true),
    bool_option(flamethrower_upgrade_option, "Upgraded Flamethrower",
                "Uses half as much fuel, deals 50% more burning damage and staggers enemies whenever their native hurt reaction is available.", true),
    bool_option(shocker_upgrade_option, "Upgraded Shocker",
                "Extends beam range fourfold, arcs through up to three adjacent enemies and raises the ammo reserve to at least 100. Earned capacity upgrades are preserved.", true),
    bool_option(persistent_corpses_option, "Persistent Corpses",
                "Keeps corpses visible until the area is unloaded. Turning this off resumes fading. Native memory cleanup can still remove bodies when needed.", false),
    bool_option(mission_complete_refill_option, "Mission Complete Refill",
                "Restores health and all owned weapon ammo to current capacity when you dismiss the mission-complete screen. Ordinary doors and deaths are unchanged.", true),
    bool_option(double_enemy_drops_option, "Double Enemy Drop Chance",
                "Doubles random enemy weapon/ammo drop chance from one in three to two in three. Guaranteed rewards, item amounts and non-dropping enemies are unchanged.", true),
    bool_option(fast_throws_option, "Fast Throws",
                "Completes grenade and other throwable animations in half the time, including release and recovery. Projectile speed, fuse and charge time are unchanged.", true),
    bool_option(double_robot_mission_time_option, "Double Robot Mission Time",
                "Doubles the time limit when starting or retrying a Gizmet mission. Flight speed and medal times are unchanged; an active mission keeps its current limit.", false),
    bool_option(hide_companion_option, "Hide Gizmet Companion",
                "Hides the following robot, its shadow and companion crosshair. Gizmet missions and story scenes remain visible; gameplay and saves are unchanged.", false),
    bool_option(half_boss_health_option, "Half Boss Health",
                "Bosses and their weak points start with half their normal health. Applies to new fights and new boss phases; existing saved health, ordinary enemies, weapon damage and vulnerability windows are unchanged.", false),
    bool_option(boss_health_hud_option, "Boss Target Health",
                "Shows the aimed-at boss body part's remaining health and whether it is vulnerable, protected or destroyed. The bar is relative to original full health, so half-health parts start half full. Different weapons deal different damage.", false),
    bool_option(boss_pistol_damage_option, "Double Pistol Boss Damage",
                "Player pistol shots deal twice their normal damage to bosses. Other weapons, ordinary enemies and protected weak points are unchanged.", true),
    bool_option(boss_phase_ammo_option, "Boss Phase Ammo Refill",
                "Restores 25% of each owned weapon's capacity when a boss phase or weak point is defeated, rounded up and capped at capacity. Opening a damage window does not refill ammo.", true),
    bool_option(boss_weak_point_effect_option, "Boss Weak-point Indicators",
                "Small targeting brackets identify damageable boss regions. Armoured and destroyed regions are not marked. Native lighting and hit flashes are preserved.", true),
    bool_option(mantis_final_vulnerability_option, "Open Skarrow Final Phase",
                "After each mantis loses all its weapons, its final head/body weak point can take damage throughout movement and attacks. Earlier phases, attack animations and the defeat sequence are unchanged.", true),
    bool_option(aurel_health_option, "Aurel-style Health",
                "After 30 gameplay seconds without damage, restores missing health in 5-second steps over the next 60 seconds. Damage restarts the delay. Pauses and cutscenes stop the timer; respawning or changing areas/characters starts a fresh delay.", false),
    enum_option(ship_part_scanner_option, "Ship Part Scanner",
                "Guides you toward missing ship parts. Off disables the scanner; Audio keeps pings without visual hints. Visual modes also require Show Guidance Text.",
                ship_part_scanner_entries(), 0),
    bool_option(guidance_text_option, "Show Guidance Text",
                "Shows bottom-left SCAN ship-part hints and final Tribal-requirement guidance. Off hides this text entirely without changing scanner audio or game progression.", false),
    };
}

} // namespace
} // namespace option_tables

void add_graphics_options(recomp::config::Config& graphics) {
    using namespace option_tables;
    add_rows(graphics, {
        number_option(draw_distance_option, "Draw Distance", "Scales the game's camera far plane.", 100, 400, 25, true, 100),
        number_option(fog_strength_option, "Fog Strength",
                      "Blends environmental fog from disabled to the original level value.", 0, 100, 5, true, 100),
        // Records that the one-time HUD placement migration has run.
        bool_option(full_hud_migration_option, "", "", false, true),
    });
}

void add_qol_options(recomp::config::Config& qol) {
    using namespace option_tables;
    add_rows(qol, qol_rows());
}

void add_general_options(recomp::config::Config& general) {
    using namespace option_tables;
    std::vector<OptionRow> rows = {
        bool_option(modern_controls_option, "Modern Twin-Stick Controls",
                    "Left stick moves and strafes; right stick or mouse turns and looks.", true),
        bool_option(mouse_acceleration_option, "Mouse Acceleration",
                    "Increases aim speed with faster mouse movement. Disable for linear raw input.", false),
        number_option(joystick_sensitivity_option, "Right Stick Sensitivity", "Adjusts both right-stick axes.", 25, 100,
                      5, true, 100),
        number_option(joystick_sensitivity_x_option, "Right Stick Horizontal Sensitivity",
                      "Fine-tunes horizontal right-stick movement after the general setting.", 50, 150, 5, true, 100),
        number_option(joystick_sensitivity_y_option, "Right Stick Vertical Sensitivity",
                      "Fine-tunes vertical right-stick movement after the general setting.", 50, 150, 5, true, 100),
    };
    const char* const inversion_labels[] = {"Invert Left Stick X Axis", "Invert Left Stick Y Axis",
                                            "Invert Right Stick X Axis", "Invert Right Stick Y Axis"};
    for (size_t axis = 0; axis < stick_inversion_options.size(); ++axis) {
        rows.push_back(bool_option(stick_inversion_options[axis], inversion_labels[axis],
                                   "Reverses this joystick axis during gameplay. Mouse, keyboard and menu navigation "
                                   "are unchanged.",
                                   false));
    }
    // The option schema version the migration brings a file to; a file older than the field reads 0.
    rows.push_back(number_option(modernization_schema_option, "", "", 0, 10, 1, false, 0, true));
    add_rows(general, rows);
}

} // namespace dwg::app
