#include "option_readout.hpp"

#include "enhancements/modern_controls.hpp"
#include "enhancements/options.hpp"
#include "input_state.hpp"
#include "modernization/boss_changes.hpp"
#include "modernization/boss_target.hpp"
#include "modernization/options.hpp"
#include "modernization/weapon_state.hpp"
#include "native_hud/options.hpp"

#include "gameinput/controllers.hpp"

#include <functional>
#include <utility>

namespace dwg::test {

namespace {

std::string readout_value(bool value) { return value ? "1" : "0"; }
std::string readout_value(int value) { return std::to_string(value); }
template <typename E>
std::string readout_value(E value) {
    return std::to_string(static_cast<int>(value));
}

using Reader = std::function<std::string()>;

#define DWG_READ(key, expression) {key, [] { return readout_value(expression); }}

const std::vector<std::pair<const char*, Reader>>& readers() {
    namespace en = dwg::enhancements;
    namespace mo = dwg::modernization;
    static const std::vector<std::pair<const char*, Reader>> table = {
        DWG_READ("draw_distance", en::draw_distance_percent.load()),
        DWG_READ("fog_strength", en::fog_strength_percent.load()),
        DWG_READ("original_title_screen", dwg::branding::original_title()),
        DWG_READ("modern_health", dwg::hud::options().modern_health),
        DWG_READ("room_counters", dwg::hud::options().room_counters),
        DWG_READ("area_pickups", dwg::hud::options().area_pickups),
        DWG_READ("weapon_shortcuts_hud", dwg::hud::options().weapon_shortcuts),
        DWG_READ("cutscene_skipping", en::cutscene_skipping.load()),
        DWG_READ("invulnerable_tribals", mo::invulnerable_tribals()),
        DWG_READ("unlimited_lives", mo::unlimited_lives()),
        DWG_READ("persistent_tribal_rescues", mo::persistent_tribal_rescues()),
        DWG_READ("final_tribal_requirement", mo::final_tribal_requirement()),
        DWG_READ("skip_seen_landings", mo::skip_seen_landings()),
        DWG_READ("quick_character_switching", mo::quick_character_switching()),
        DWG_READ("skip_seen_character_travel", mo::skip_seen_character_travel()),
        DWG_READ("sprint_mode", mo::sprint_mode()),
        DWG_READ("double_pistol_recharge", mo::double_pistol_recharge()),
        DWG_READ("double_ammo_pickups", mo::double_ammo_pickups()),
        DWG_READ("persistent_dropped_pickups", mo::persistent_dropped_pickups()),
        DWG_READ("shotgun_upgrade", dwg::modernization::weapons::upgrade_enabled(dwg::modernization::weapons::Upgrade::shotgun)),
        DWG_READ("flamethrower_upgrade", dwg::modernization::weapons::upgrade_enabled(dwg::modernization::weapons::Upgrade::flamethrower)),
        DWG_READ("shocker_upgrade", dwg::modernization::weapons::upgrade_enabled(dwg::modernization::weapons::Upgrade::shocker)),
        DWG_READ("persistent_corpses", mo::persistent_corpses()),
        DWG_READ("mission_complete_refill", mo::mission_complete_refill()),
        DWG_READ("double_enemy_drops", mo::double_enemy_drops()),
        DWG_READ("fast_throws", mo::fast_throws()),
        DWG_READ("double_robot_mission_time", mo::double_robot_mission_time()),
        DWG_READ("hide_companion", mo::hide_companion()),
        DWG_READ("half_boss_health", dwg::modernization::boss::half_health()),
        DWG_READ("boss_health_hud", dwg::modernization::boss::target_hud()),
        DWG_READ("boss_pistol_damage", dwg::modernization::boss::double_pistol_damage()),
        DWG_READ("boss_phase_ammo", dwg::modernization::boss::phase_ammo_refill()),
        DWG_READ("boss_weak_point_effect", dwg::modernization::boss::weak_point_effect()),
        DWG_READ("mantis_final_vulnerability", dwg::modernization::boss::mantis_final_vulnerability()),
        DWG_READ("aurel_health", mo::aurel_health()),
        DWG_READ("ship_part_scanner", mo::ship_part_scanner()),
        DWG_READ("guidance_text", mo::guidance_text()),
        DWG_READ("modern_controls", en::modern_controls_enabled()),
        DWG_READ("mouse_acceleration", en::mouse_acceleration.load()),
        DWG_READ("joystick_sensitivity", en::joystick_sensitivity.load()),
        DWG_READ("joystick_sensitivity_x", en::joystick_sensitivity_x.load()),
        DWG_READ("joystick_sensitivity_y", en::joystick_sensitivity_y.load()),
        DWG_READ("invert_left_stick_x", (gameinput::detail::input_state().stick_inversions.load() & 1) != 0),
        DWG_READ("invert_left_stick_y", (gameinput::detail::input_state().stick_inversions.load() & 2) != 0),
        DWG_READ("invert_right_stick_x", (gameinput::detail::input_state().stick_inversions.load() & 4) != 0),
        DWG_READ("invert_right_stick_y", (gameinput::detail::input_state().stick_inversions.load() & 8) != 0),
    };
    return table;
}

#undef DWG_READ

} // namespace

std::vector<std::string> option_readout() {
    std::vector<std::string> lines;
    for (const auto& [key, read] : readers()) {
        lines.push_back(std::string(key) + " " + read());
    }
    return lines;
}

std::vector<std::string> changed_options(const std::vector<std::string>& before, const std::vector<std::string>& after) {
    std::vector<std::string> changed;
    for (size_t index = 0; index < after.size(); ++index) {
        if (index >= before.size() || before[index] != after[index]) {
            changed.push_back(after[index]);
        }
    }
    return changed;
}

namespace {

// Every owner's setters with the values `moved` (true: away from the defaults; false: the defaults).
void set_all_options(bool moved) {
    namespace en = dwg::enhancements;
    namespace mo = dwg::modernization;
    en::set_draw_distance_percent(moved ? 300 : 100);
    en::set_fog_strength_percent(moved ? 40 : 100);
    dwg::branding::use_original_title(moved);
    dwg::hud::set_modern_health(moved);
    dwg::hud::set_room_counters(!moved);
    dwg::hud::set_area_pickups(!moved);
    dwg::hud::set_weapon_shortcuts(!moved);
    en::set_cutscene_skipping(!moved);
    mo::set_invulnerable_tribals(moved);
    mo::set_unlimited_lives(!moved);
    mo::set_persistent_tribal_rescues(!moved);
    mo::set_final_tribal_requirement(moved ? mo::FinalTribalRequirement::percent_25 : mo::FinalTribalRequirement::original);
    mo::set_skip_seen_landings(moved);
    mo::set_quick_character_switching(moved);
    mo::set_skip_seen_character_travel(moved);
    mo::set_sprint_mode(moved ? mo::SprintMode::toggle : mo::SprintMode::off);
    mo::set_double_pistol_recharge(moved);
    mo::set_double_ammo_pickups(moved);
    mo::set_persistent_dropped_pickups(moved);
    dwg::modernization::weapons::set_shotgun_upgrade(!moved);
    dwg::modernization::weapons::set_flamethrower_upgrade(!moved);
    dwg::modernization::weapons::set_shocker_upgrade(!moved);
    mo::set_persistent_corpses(moved);
    mo::set_mission_complete_refill(!moved);
    mo::set_double_enemy_drops(!moved);
    mo::set_fast_throws(!moved);
    mo::set_double_robot_mission_time(moved);
    mo::set_hide_companion(moved);
    dwg::modernization::boss::set_half_health(moved);
    dwg::modernization::boss::set_target_hud(moved);
    dwg::modernization::boss::set_double_pistol_damage(!moved);
    dwg::modernization::boss::set_phase_ammo_refill(!moved);
    dwg::modernization::boss::set_weak_point_effect(!moved);
    dwg::modernization::boss::set_mantis_final_vulnerability(!moved);
    mo::set_aurel_health(moved);
    mo::set_ship_part_scanner(moved ? mo::ShipPartScanner::audio_visual : mo::ShipPartScanner::off);
    mo::set_guidance_text(moved);
    en::set_modern_controls(!moved);
    en::set_mouse_acceleration(moved);
    en::set_joystick_sensitivity(moved ? 30 : 100, moved ? 60 : 100, moved ? 70 : 100);
    gameinput::set_stick_axis_inversions(moved, moved, moved, moved);
}

} // namespace

void unsettle_options() { set_all_options(true); }

void settle_options() { set_all_options(false); }

} // namespace dwg::test
