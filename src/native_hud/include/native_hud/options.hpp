#pragma once

// The HUD and title options as the settings store them for the native HUD and the title screen.
// Set from the option change callbacks, read by the HUD on the game's threads; no failure. Until the
// first value is pushed the room counters and the weapon shortcuts are on, the rest off.

namespace dwg::hud {

void set_modern_health(bool enabled);
void set_room_counters(bool enabled);
void set_area_pickups(bool enabled);
void set_weapon_shortcuts(bool enabled);

struct Options {
    bool modern_health = false;
    bool room_counters = false;
    bool area_pickups = false;
    bool weapon_shortcuts = false;

    friend bool operator==(const Options&, const Options&) = default;
};

// The values last stored.
Options options();

} // namespace dwg::hud

namespace dwg::branding {

// Selects the game's own title artwork (true) the next time the title screen opens.
void use_original_title(bool enabled);
bool original_title();

} // namespace dwg::branding
