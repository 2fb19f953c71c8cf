#include "app_shell/option_migration.hpp"

#include "option_keys.hpp"

#include "recomp/config.hpp"
#include "vorezadi/settings_ids.hpp"

#include <cstdio>
#include <stdexcept>

namespace dwg::app {

void require_config_options(const recomp::config::Config& config, const std::vector<std::string>& option_ids) {
    for (const std::string& id : option_ids) {
        if (!config.has_option(id)) {
            throw std::runtime_error("Configuration tab '" + config.get_id() + "' is missing required option '" + id +
                                     "'");
        }
    }
}

void validate_config_schema(const recomp::config::Config& general, const recomp::config::Config& graphics,
                            const recomp::config::Config& qol) {
    using namespace option_keys;
    namespace settings = vorezadi::config;
    require_config_options(general, {modern_controls_option, mouse_acceleration_option,
                                     settings::general::options::mouse_sensitivity, joystick_sensitivity_option,
                                     joystick_sensitivity_x_option, joystick_sensitivity_y_option,
                                     stick_inversion_options[0], stick_inversion_options[1], stick_inversion_options[2],
                                     stick_inversion_options[3], modernization_schema_option});
    require_config_options(graphics, {settings::graphics::options::lighting_option,
                                      settings::graphics::options::texture_option, draw_distance_option,
                                      fog_strength_option, full_hud_migration_option});
    require_config_options(
        qol, {original_title_option,          cutscene_skipping_option,          invulnerable_tribals_option,
              persistent_tribal_rescues_option, final_tribal_requirement_option, skip_seen_landings_option,
              quick_character_switching_option, skip_seen_character_travel_option, sprint_mode_option,
              double_pistol_recharge_option,  double_ammo_pickups_option,        unlimited_lives_option,
              mission_complete_refill_option, double_enemy_drops_option,         double_robot_mission_time_option,
              hide_companion_option,          half_boss_health_option,           boss_health_hud_option,
              boss_weak_point_effect_option,  mantis_final_vulnerability_option, boss_pistol_damage_option,
              boss_phase_ammo_option,         fast_throws_option,                aurel_health_option,
              persistent_dropped_pickups_option, persistent_corpses_option,      shotgun_upgrade_option,
              flamethrower_upgrade_option,    shocker_upgrade_option,            ship_part_scanner_option,
              guidance_text_option,           modern_health_option,              room_counters_option,
              area_pickups_option,            weapon_shortcuts_hud_option});
    std::fprintf(stderr, "DWG_CONFIG_SCHEMA version=%d controls=%zu graphics=%zu qol=%zu result=ok\n",
                 current_config_schema, general.get_option_count(), graphics.get_option_count(),
                 qol.get_option_count());
}

} // namespace dwg::app
