#pragma once

// The process-wide gameplay options of the "QOL" tab, the action samples of each controller poll
// and the derived words the hooks compare. Setters run on whichever thread applies configuration;
// the hooks read on the game's guest threads without locks (every value is a relaxed atomic), so a
// hook that must act consistently takes one reading per transaction.

#include <cstdint>

#include "modernization/option_choices.hpp"

namespace dwg::modernization {

// Setters; each stores its value.
void set_invulnerable_tribals(bool on);
void set_unlimited_lives(bool on);
void set_persistent_tribal_rescues(bool on); // a change bumps tribal_option_revision
void set_final_tribal_requirement(FinalTribalRequirement requirement); // not 25/50/70/100: 100
void set_skip_seen_landings(bool on);
void set_quick_character_switching(bool on);
void set_skip_seen_character_travel(bool on);
void set_sprint_mode(SprintMode mode); // outside 0..2: off
void set_double_pistol_recharge(bool on);
void set_double_ammo_pickups(bool on);
void set_persistent_dropped_pickups(bool on);
void set_persistent_corpses(bool on);
void set_mission_complete_refill(bool on);
void set_double_enemy_drops(bool on);
void set_fast_throws(bool on);
void set_double_robot_mission_time(bool on);
void set_hide_companion(bool on);
void set_aurel_health(bool on); // a change requests a health tracking reset
void set_ship_part_scanner(ShipPartScanner scanner); // outside 0..3: off
void set_guidance_text(bool on);

// Readers for the hooks.
bool invulnerable_tribals();
bool unlimited_lives();
bool persistent_tribal_rescues();
FinalTribalRequirement final_tribal_requirement();
bool skip_seen_landings();
bool quick_character_switching();
bool skip_seen_character_travel();
SprintMode sprint_mode();
bool double_pistol_recharge();
bool double_ammo_pickups();
bool persistent_dropped_pickups();
bool persistent_corpses();
bool mission_complete_refill();
bool double_enemy_drops();
bool fast_throws();
bool double_robot_mission_time();
bool hide_companion();
bool aurel_health();
ShipPartScanner ship_part_scanner();
bool guidance_text();

// Starts at 1; one more each time persistent_tribal_rescues actually changes.
uint64_t tribal_option_revision();
// True once aurel_health has changed since the last consume; consuming clears it.
bool health_reset_requested();
bool consume_health_reset_request();

// The action samples of the latest controller poll.
void sample_actions(bool sprint, bool quick_switch);
void sample_weapon_actions(uint16_t mask); // only the low 10 bits are kept
bool sprint_action();
bool quick_switch_action();
uint16_t weapon_actions();

// Called when the game's pause menu asks for its Options screen; null until the application
// registers it.
using SettingsOpenRequest = void (*)();
void set_settings_open_request(SettingsOpenRequest request);
SettingsOpenRequest settings_open_request();

// The number of Tribals the final gate asks for: the ceiling of `percent` % of `tribals`, 0 when
// there are none.
int required_tribal_count(int tribals, FinalTribalRequirement percent);

} // namespace dwg::modernization
