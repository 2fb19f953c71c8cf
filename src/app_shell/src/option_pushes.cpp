#include "app_shell/neighbours.hpp"
#include "app_shell/options.hpp"
#include "app_shell/stick_inversions.hpp"
#include "native_hud/options.hpp"
#include "option_keys.hpp"

#include "recomp/config.hpp"

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace dwg::app {
namespace option_pushes {
namespace {

using namespace option_keys;
using recomp::config::Config;
using recomp::config::ConfigValueVariant;

// Hands one option value to its subsystem; throws std::bad_variant_access for a value of another kind.
using Apply = std::function<void(const ConfigValueVariant& value)>;

// A percentage stored as a double, truncated toward zero; values beyond the int range stop at its ends.
int truncated(const ConfigValueVariant& value) {
    double whole = std::trunc(std::get<double>(value));
    whole = std::fmax(whole, static_cast<double>(std::numeric_limits<int32_t>::min()));
    whole = std::fmin(whole, static_cast<double>(std::numeric_limits<int32_t>::max()));
    return static_cast<int>(whole);
}

bool flag(const ConfigValueVariant& value) { return std::get<bool>(value); }

template <typename Enum>
Enum choice(const ConfigValueVariant& value) {
    return static_cast<Enum>(std::get<uint32_t>(value));
}

// The three sensitivities travel together, read (vertical, horizontal, general) from the general Config.
void push_joystick_sensitivity(const Config& general) {
    const int vertical = truncated(general.get_option_value(joystick_sensitivity_y_option));
    const int horizontal = truncated(general.get_option_value(joystick_sensitivity_x_option));
    const int overall = truncated(general.get_option_value(joystick_sensitivity_option));
    neighbours::enhancements().set_joystick_sensitivity(overall, horizontal, vertical);
}

struct CallbackRow {
    Config* config;
    const char* key;
    Apply apply;
};

// Registration order. The QoL values are pushed after the row named in `pushes_after`.
std::vector<CallbackRow> callback_rows(Config& graphics, Config& qol, Config& general) {
    namespace slots = neighbours;
    using modernization::FinalTribalRequirement;
    using modernization::ShipPartScanner;
    using modernization::SprintMode;
    std::vector<CallbackRow> rows = {
        {&general, modern_controls_option, [](auto& v) { slots::enhancements().set_modern_controls(flag(v)); }},
        {&general, mouse_acceleration_option, [](auto& v) { slots::enhancements().set_mouse_acceleration(flag(v)); }},
    };
    // One copy per axis: any inversion re-reads and re-applies all four.
    for (const char* key : stick_inversion_options) {
        rows.push_back({&general, key, [&general](auto&) { load_stick_inversions(general); }});
    }
    for (const char* key : {joystick_sensitivity_option, joystick_sensitivity_x_option, joystick_sensitivity_y_option}) {
        rows.push_back({&general, key, [&general](auto&) { push_joystick_sensitivity(general); }});
    }
    const std::vector<CallbackRow> rest = {
        {&graphics, draw_distance_option, [](auto& v) { slots::enhancements().set_draw_distance_percent(truncated(v)); }},
        {&graphics, fog_strength_option, [](auto& v) { slots::enhancements().set_fog_strength_percent(truncated(v)); }},
        {&qol, original_title_option, [](auto& v) { branding::use_original_title(flag(v)); }},
        {&qol, cutscene_skipping_option, [](auto& v) { slots::enhancements().set_cutscene_skipping(flag(v)); }},
        {&qol, invulnerable_tribals_option, [](auto& v) { slots::modernization().set_invulnerable_tribals(flag(v)); }},
        {&qol, persistent_tribal_rescues_option,
         [](auto& v) { slots::modernization().set_persistent_tribal_rescues(flag(v)); }},
        {&qol, final_tribal_requirement_option,
         [](auto& v) { slots::modernization().set_final_tribal_requirement(choice<FinalTribalRequirement>(v)); }},
        {&qol, skip_seen_landings_option, [](auto& v) { slots::modernization().set_skip_seen_landings(flag(v)); }},
        {&qol, quick_character_switching_option,
         [](auto& v) { slots::modernization().set_quick_character_switching(flag(v)); }},
        {&qol, skip_seen_character_travel_option,
         [](auto& v) { slots::modernization().set_skip_seen_character_travel(flag(v)); }},
        {&qol, sprint_mode_option, [](auto& v) { slots::modernization().set_sprint_mode(choice<SprintMode>(v)); }},
        {&qol, ship_part_scanner_option,
         [](auto& v) { slots::modernization().set_ship_part_scanner(choice<ShipPartScanner>(v)); }},
        {&qol, guidance_text_option, [](auto& v) { slots::modernization().set_guidance_text(flag(v)); }},
        {&qol, double_pistol_recharge_option,
         [](auto& v) { slots::modernization().set_double_pistol_recharge(flag(v)); }},
        {&qol, double_ammo_pickups_option, [](auto& v) { slots::modernization().set_double_ammo_pickups(flag(v)); }},
        {&qol, unlimited_lives_option, [](auto& v) { slots::modernization().set_unlimited_lives(flag(v)); }},
        {&qol, mission_complete_refill_option,
         [](auto& v) { slots::modernization().set_mission_complete_refill(flag(v)); }},
        {&qol, double_enemy_drops_option, [](auto& v) { slots::modernization().set_double_enemy_drops(flag(v)); }},
        {&qol, fast_throws_option, [](auto& v) { slots::modernization().set_fast_throws(flag(v)); }},
        {&qol, double_robot_mission_time_option,
         [](auto& v) { slots::modernization().set_double_robot_mission_time(flag(v)); }},
        {&qol, hide_companion_option, [](auto& v) { slots::modernization().set_hide_companion(flag(v)); }},
        {&qol, half_boss_health_option, [](auto& v) { slots::boss().set_half_health(flag(v)); }},
        {&qol, boss_health_hud_option, [](auto& v) { slots::boss().set_target_hud(flag(v)); }},
        {&qol, boss_weak_point_effect_option, [](auto& v) { slots::boss().set_weak_point_effect(flag(v)); }},
        {&qol, mantis_final_vulnerability_option,
         [](auto& v) { slots::boss().set_mantis_final_vulnerability(flag(v)); }},
        {&qol, aurel_health_option, [](auto& v) { slots::modernization().set_aurel_health(flag(v)); }},
        {&qol, boss_pistol_damage_option, [](auto& v) { slots::boss().set_double_pistol_damage(flag(v)); }},
        {&qol, boss_phase_ammo_option, [](auto& v) { slots::boss().set_phase_ammo_refill(flag(v)); }},
        {&qol, persistent_dropped_pickups_option,
         [](auto& v) { slots::modernization().set_persistent_dropped_pickups(flag(v)); }},
        {&qol, shotgun_upgrade_option, [](auto& v) { slots::weapons().set_shotgun_upgrade(flag(v)); }},
        {&qol, flamethrower_upgrade_option, [](auto& v) { slots::weapons().set_flamethrower_upgrade(flag(v)); }},
        {&qol, shocker_upgrade_option, [](auto& v) { slots::weapons().set_shocker_upgrade(flag(v)); }},
        {&qol, persistent_corpses_option, [](auto& v) { slots::modernization().set_persistent_corpses(flag(v)); }},
        {&qol, modern_health_option, [](auto& v) { hud::set_modern_health(flag(v)); }},
        {&qol, room_counters_option, [](auto& v) { hud::set_room_counters(flag(v)); }},
        {&qol, area_pickups_option, [](auto& v) { hud::set_area_pickups(flag(v)); }},
        {&qol, weapon_shortcuts_hud_option, [](auto& v) { hud::set_weapon_shortcuts(flag(v)); }},
    };
    rows.insert(rows.end(), rest.begin(), rest.end());
    return rows;
}

// The QoL values pushed right after the callback of the key, in order.
const std::map<std::string, std::vector<const char*>>& pushes_after() {
    static const std::map<std::string, std::vector<const char*>> pushes = {
        {original_title_option, {original_title_option}},
        {room_counters_option, {modern_health_option, room_counters_option}},
        {area_pickups_option, {area_pickups_option}},
        {weapon_shortcuts_hud_option,
         {weapon_shortcuts_hud_option, double_pistol_recharge_option, double_ammo_pickups_option,
          unlimited_lives_option, mission_complete_refill_option, double_enemy_drops_option, fast_throws_option,
          double_robot_mission_time_option, hide_companion_option, half_boss_health_option, boss_health_hud_option,
          boss_weak_point_effect_option, mantis_final_vulnerability_option, boss_pistol_damage_option,
          boss_phase_ammo_option, aurel_health_option, persistent_dropped_pickups_option, shotgun_upgrade_option,
          flamethrower_upgrade_option, shocker_upgrade_option, persistent_corpses_option, cutscene_skipping_option,
          invulnerable_tribals_option, persistent_tribal_rescues_option, final_tribal_requirement_option,
          skip_seen_landings_option, quick_character_switching_option, skip_seen_character_travel_option,
          sprint_mode_option, ship_part_scanner_option, guidance_text_option}},
    };
    return pushes;
}

} // namespace
} // namespace option_pushes

void load_enhancement_config(const recomp::config::Config& general, const recomp::config::Config& graphics) {
    using namespace option_pushes;
    neighbours::enhancements().set_modern_controls(flag(general.get_option_value(modern_controls_option)));
    neighbours::enhancements().set_mouse_acceleration(flag(general.get_option_value(mouse_acceleration_option)));
    load_stick_inversions(general);
    push_joystick_sensitivity(general);
    neighbours::enhancements().set_draw_distance_percent(truncated(graphics.get_option_value(draw_distance_option)));
    neighbours::enhancements().set_fog_strength_percent(truncated(graphics.get_option_value(fog_strength_option)));
}

void register_option_callbacks(recomp::config::Config& graphics, recomp::config::Config& qol,
                               recomp::config::Config& general) {
    using namespace option_pushes;
    const std::vector<CallbackRow> rows = callback_rows(graphics, qol, general);
    std::map<std::string, Apply> qol_setters;
    for (const CallbackRow& row : rows) {
        if (row.config == &qol) {
            qol_setters.emplace(row.key, row.apply);
        }
    }
    for (const CallbackRow& row : rows) {
        // The change context is ignored: a temporary, applied or reverted value acts alike.
        row.config->add_option_change_callback(
            row.key, [apply = row.apply](ConfigValueVariant value, ConfigValueVariant, recomp::config::OptionChangeContext) {
                apply(value);
            });
        const auto pushes = pushes_after().find(row.key);
        if (row.config == &qol && pushes != pushes_after().end()) {
            for (const char* key : pushes->second) {
                qol_setters.at(key)(qol.get_option_value(key));
            }
        }
    }
}

} // namespace dwg::app
