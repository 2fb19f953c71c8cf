#include "modernization/options.hpp"

#include <atomic>
#include <cstdint>

namespace dwg::modernization {

namespace {

// Each option is written by the configuration thread and read by guest threads; relaxed order is
// enough because no option publishes other data.
constexpr auto relaxed = std::memory_order_relaxed;

std::atomic<bool> invulnerable_tribals_on{false};
std::atomic<bool> unlimited_lives_on{true};
std::atomic<bool> persistent_tribal_rescues_on{true};
std::atomic<int32_t> final_tribal_requirement_value{100};
std::atomic<bool> skip_seen_landings_on{false};
std::atomic<bool> quick_character_switching_on{false};
std::atomic<bool> skip_seen_character_travel_on{false};
std::atomic<int32_t> sprint_mode_value{0};
std::atomic<bool> double_pistol_recharge_on{false};
std::atomic<bool> double_ammo_pickups_on{false};
std::atomic<bool> persistent_dropped_pickups_on{false};
std::atomic<bool> persistent_corpses_on{false};
std::atomic<bool> mission_complete_refill_on{true};
std::atomic<bool> double_enemy_drops_on{true};
std::atomic<bool> fast_throws_on{true};
std::atomic<bool> double_robot_mission_time_on{false};
std::atomic<bool> hide_companion_on{false};
std::atomic<bool> aurel_health_on{false};
std::atomic<int32_t> ship_part_scanner_value{0};
std::atomic<bool> guidance_text_on{false};

std::atomic<uint64_t> tribal_revision{1};
std::atomic<bool> health_reset{false};

std::atomic<bool> sprint_sample{false};
std::atomic<bool> quick_switch_sample{false};
std::atomic<uint16_t> weapon_sample{0};
std::atomic<SettingsOpenRequest> settings_request{nullptr};

constexpr uint16_t weapon_action_bits = 0x3FF;

} // namespace

// The plain options: store on set, load on read.
#define DWG_PLAIN_OPTION(name)                                          \
    void set_##name(bool on) { name##_on.store(on, relaxed); }          \
    bool name() { return name##_on.load(relaxed); }

DWG_PLAIN_OPTION(invulnerable_tribals)
DWG_PLAIN_OPTION(unlimited_lives)
DWG_PLAIN_OPTION(skip_seen_landings)
DWG_PLAIN_OPTION(quick_character_switching)
DWG_PLAIN_OPTION(skip_seen_character_travel)
DWG_PLAIN_OPTION(double_pistol_recharge)
DWG_PLAIN_OPTION(double_ammo_pickups)
DWG_PLAIN_OPTION(persistent_dropped_pickups)
DWG_PLAIN_OPTION(persistent_corpses)
DWG_PLAIN_OPTION(mission_complete_refill)
DWG_PLAIN_OPTION(double_enemy_drops)
DWG_PLAIN_OPTION(fast_throws)
DWG_PLAIN_OPTION(double_robot_mission_time)
DWG_PLAIN_OPTION(hide_companion)
DWG_PLAIN_OPTION(guidance_text)

#undef DWG_PLAIN_OPTION

void set_persistent_tribal_rescues(bool on) {
    if (persistent_tribal_rescues_on.exchange(on, relaxed) != on) tribal_revision.fetch_add(1, relaxed);
}
bool persistent_tribal_rescues() { return persistent_tribal_rescues_on.load(relaxed); }

void set_aurel_health(bool on) {
    if (aurel_health_on.exchange(on, relaxed) != on) health_reset.store(true, relaxed);
}
bool aurel_health() { return aurel_health_on.load(relaxed); }

void set_final_tribal_requirement(FinalTribalRequirement requirement) {
    const auto value = static_cast<int32_t>(requirement);
    const bool known = value == 25 || value == 50 || value == 70 || value == 100;
    final_tribal_requirement_value.store(known ? value : 100, relaxed);
}
FinalTribalRequirement final_tribal_requirement() {
    return static_cast<FinalTribalRequirement>(final_tribal_requirement_value.load(relaxed));
}

// Compared unsigned, so a negative value is out of range too.
void set_sprint_mode(SprintMode mode) {
    const auto value = static_cast<uint32_t>(mode);
    sprint_mode_value.store(value <= 2u ? static_cast<int32_t>(value) : 0, relaxed);
}
SprintMode sprint_mode() { return static_cast<SprintMode>(sprint_mode_value.load(relaxed)); }

void set_ship_part_scanner(ShipPartScanner scanner) {
    const auto value = static_cast<uint32_t>(scanner);
    ship_part_scanner_value.store(value <= 3u ? static_cast<int32_t>(value) : 0, relaxed);
}
ShipPartScanner ship_part_scanner() { return static_cast<ShipPartScanner>(ship_part_scanner_value.load(relaxed)); }

uint64_t tribal_option_revision() { return tribal_revision.load(relaxed); }
bool health_reset_requested() { return health_reset.load(relaxed); }
bool consume_health_reset_request() { return health_reset.exchange(false, relaxed); }

void sample_actions(bool sprint, bool quick_switch) {
    sprint_sample.store(sprint, relaxed);
    quick_switch_sample.store(quick_switch, relaxed);
}
void sample_weapon_actions(uint16_t mask) { weapon_sample.store(mask & weapon_action_bits, relaxed); }
bool sprint_action() { return sprint_sample.load(relaxed); }
bool quick_switch_action() { return quick_switch_sample.load(relaxed); }
uint16_t weapon_actions() { return weapon_sample.load(relaxed); }

// Acquire/release so a callback registered on one thread is seen whole by the game's thread.
void set_settings_open_request(SettingsOpenRequest request) { settings_request.store(request, std::memory_order_release); }
SettingsOpenRequest settings_open_request() { return settings_request.load(std::memory_order_acquire); }

int required_tribal_count(int tribals, FinalTribalRequirement percent) {
    if (tribals <= 0) return 0;
    const int64_t scaled = int64_t{tribals} * static_cast<int32_t>(percent);
    return static_cast<int>((scaled + 99) / 100);
}

} // namespace dwg::modernization
