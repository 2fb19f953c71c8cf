#include "app_shell/options.hpp"

#include "option_binding.hpp"
#include "shell_options.hpp"

#include "enhancements/user_options.hpp"
#include "modernization/user_options.hpp"
#include "native_hud/user_options.hpp"

#include "recomp/config.hpp"

namespace dwg::app {
namespace option_binding {

// Each tab lists the declarations its page shows, in order; the options themselves are declared by
// their owners.
const Tab& program_options() {
    static const Tab tabs = [] {
        namespace en = enhancements;
        namespace mo = modernization;
        Tab made;
        made.graphics = {bind(en::draw_distance_option), bind(en::fog_strength_option), bind(full_hud_migration_option)};
        made.qol = {
            bind(branding::original_title_option),
            bind(hud::modern_health_option),
            bind(hud::room_counters_option),
            bind(hud::area_pickups_option),
            bind(hud::weapon_shortcuts_option),
            bind(en::cutscene_skipping_option),
            bind(mo::invulnerable_tribals_option),
            bind(mo::unlimited_lives_option),
            bind(mo::persistent_tribal_rescues_option),
            bind(mo::final_tribal_requirement_option),
            bind(mo::skip_seen_landings_option),
            bind(mo::quick_character_switching_option),
            bind(mo::skip_seen_character_travel_option),
            bind(mo::sprint_mode_option),
            bind(mo::double_pistol_recharge_option),
            bind(mo::double_ammo_pickups_option),
            bind(mo::persistent_dropped_pickups_option),
            bind(modernization::weapons::shotgun_upgrade_option),
            bind(modernization::weapons::flamethrower_upgrade_option),
            bind(modernization::weapons::shocker_upgrade_option),
            bind(mo::persistent_corpses_option),
            bind(mo::mission_complete_refill_option),
            bind(mo::double_enemy_drops_option),
            bind(mo::fast_throws_option),
            bind(mo::double_robot_mission_time_option),
            bind(mo::hide_companion_option),
            bind(modernization::boss::half_health_option),
            bind(modernization::boss::target_hud_option),
            bind(modernization::boss::double_pistol_damage_option),
            bind(modernization::boss::phase_ammo_refill_option),
            bind(modernization::boss::weak_point_effect_option),
            bind(modernization::boss::mantis_final_vulnerability_option),
            bind(mo::aurel_health_option),
            bind(mo::ship_part_scanner_option),
            bind(mo::guidance_text_option),
        };
        made.general = {
            bind(en::modern_controls_option),         bind(en::mouse_acceleration_option),
            bind(en::joystick_sensitivity_option),    bind(en::joystick_sensitivity_x_option),
            bind(en::joystick_sensitivity_y_option),  bind(invert_left_stick_x_option),
            bind(invert_left_stick_y_option),         bind(invert_right_stick_x_option),
            bind(invert_right_stick_y_option),        bind(modernization_schema_option),
        };
        return made;
    }();
    return tabs;
}

} // namespace option_binding

namespace {

void add_bound(recomp::config::Config& config, const std::vector<option_binding::Bound>& options) {
    for (const option_binding::Bound& option : options) {
        option.add(config);
    }
}

} // namespace

void add_graphics_options(recomp::config::Config& graphics) {
    add_bound(graphics, option_binding::program_options().graphics);
}

void add_qol_options(recomp::config::Config& qol) { add_bound(qol, option_binding::program_options().qol); }

void add_general_options(recomp::config::Config& general) {
    add_bound(general, option_binding::program_options().general);
}

} // namespace dwg::app
