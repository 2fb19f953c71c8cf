#pragma once

// The HUD and title options of the "QOL" tab, each declared once: key, texts, default and the setter
// that receives it. The setters store atomics (options.hpp), so any thread may apply a value.

#include "native_hud/options.hpp"
#include "options/option.hpp"

namespace dwg::hud {

using options::Option;

inline const Option<bool> modern_health_option{
    .key = "modern_health",
    .label = "Modern Health Display",
    .help = "Shows full reserve containers separately from the current container's fill. Health, damage and "
            "upgrades are unchanged.",
    .default_value = false,
    .on_change = set_modern_health};

inline const Option<bool> room_counters_option{
    .key = "room_counters",
    .label = "Room Collectible Counters",
    .help = "Shows Vexor tokens and Tribals still missing in this room. Lost Tribals remain missing until rescued; "
            "they do not mark a room cleared.",
    .default_value = true,
    .on_change = set_room_counters};

inline const Option<bool> area_pickups_option{
    .key = "area_pickups",
    .label = "Area Collectible Tracker",
    .help = "Shows original icons for keys, spaceship parts and Gizmet's robot components remaining in this area, "
            "including chests and event rewards. Collected categories disappear.",
    .default_value = true,
    .on_change = set_area_pickups};

inline const Option<bool> weapon_shortcuts_option{
    .key = "weapon_shortcuts_hud",
    .label = "Weapon Shortcut HUD",
    .help = "Shows assigned weapons at the top right: a D-pad for controllers, or four numbered key slots for "
            "keyboard controls.",
    .default_value = true,
    .on_change = set_weapon_shortcuts};

} // namespace dwg::hud

namespace dwg::branding {

inline const options::Option<bool> original_title_option{
    .key = "original_title_screen",
    .label = "Original Title Screen",
    .help = "Uses the original game's title artwork. Takes effect the next time the title screen opens.",
    .default_value = false,
    .on_change = use_original_title};

} // namespace dwg::branding
