#pragma once

// The modernization state a save state carries: the slot metadata and bindings, and everything the
// gameplay hooks keep between frames. The payload is little-endian words; the writer always emits
// the newest schema, the reader accepts every older one and gives what it lacks its default.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "modernization/corpse_tables.hpp"
#include "modernization/economy_hooks.hpp"
#include "modernization/quick_actions.hpp"
#include "modernization/sequence_hooks.hpp"
#include "modernization/ship_part_scanner.hpp"
#include "modernization/slot_metadata.hpp"
#include "modernization/sprint.hpp"
#include "modernization/weapon_state.hpp"

namespace dwg::state {

inline constexpr uint32_t modernization_state_schema = 7;
// The exact payload size of each schema, indexed by schema - 1.
inline constexpr std::array<uint64_t, modernization_state_schema> modernization_state_sizes{
    18592, 18624, 19328, 19500, 130604, 392748, 655836};

// Everything one payload holds. Large (about half a megabyte): keep it on the heap.
struct ModernizationState {
    std::array<modernization::SlotMetadata, modernization::save_slot_count> slots{};
    std::array<modernization::GameBinding, modernization::game_binding_count> bindings{};
    int32_t pending_save_slot = -1;
    uint32_t pending_save_game = 0;
    int32_t pending_clear_slot = -1;
    bool actions_initialized = false;
    bool previous_sprint_action = false;
    bool previous_quick_switch_action = false;
    modernization::SprintState sprint{0.0f, 0, 0, 0, false};
    modernization::SequenceTracking sequence{};
    modernization::ShipPartScannerState scanner{{}, 255, 0, 255, 0};
    modernization::HealthRecharge health_recharge{};
    modernization::QuickGrenade quick_grenade{};
    uint16_t previous_weapon_actions = 0;
    uint16_t pressed_weapon_actions = 0;
    std::array<uint32_t, modernization::corpse_table_words> completed_corpses{};
    modernization::weapons::State weapons{};
};

// The whole payload of the current schema; throws std::runtime_error "Modernization state layout
// does not match its schema" should the result not have the schema's exact size.
std::vector<uint8_t> write_modernization_payload(const ModernizationState& state);
// A fresh state read from a whole payload of schema 1..7. Throws std::runtime_error on a truncated
// payload, an unknown schema, a length other than the schema's, a word outside its field's range or
// bytes left over. Checks only the encoding: the values' own rules are the caller's.
std::unique_ptr<ModernizationState> parse_modernization_payload(std::span<const uint8_t> payload);

// The rules a state must meet to be installed, checked on saving and on loading alike; each throws
// std::runtime_error with the first rule broken.
void validate_slot_state(const modernization::SlotMetadata& metadata);
void validate_modernization_state(const ModernizationState& state);

} // namespace dwg::state
