#include "native_hud/options.hpp"

#include <atomic>

namespace {

// Written by the settings' change callbacks, read by the HUD on the game's threads.
std::atomic<bool> modern_health{false};
std::atomic<bool> room_counters{true};
std::atomic<bool> area_pickups{false};
std::atomic<bool> weapon_shortcuts{true};
std::atomic<bool> original_title_screen{false};

} // namespace

namespace dwg::hud {

void set_modern_health(bool enabled) {
    modern_health.store(enabled);
}

void set_room_counters(bool enabled) {
    room_counters.store(enabled);
}

void set_area_pickups(bool enabled) {
    area_pickups.store(enabled);
}

void set_weapon_shortcuts(bool enabled) {
    weapon_shortcuts.store(enabled);
}

Options options() {
    return {modern_health.load(), room_counters.load(), area_pickups.load(), weapon_shortcuts.load()};
}

} // namespace dwg::hud

namespace dwg::branding {

void use_original_title(bool enabled) {
    original_title_screen.store(enabled);
}

bool original_title() {
    return original_title_screen.load();
}

} // namespace dwg::branding
