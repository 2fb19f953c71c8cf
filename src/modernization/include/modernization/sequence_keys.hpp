#pragma once

// The identities of the landing and character-travel sequences a save slot has seen: a route (where
// the transition leaves from and where it goes) packs into one 64-bit key, and each slot keeps up to
// 64 keys per kind.

#include <array>
#include <cstdint>

#include "modernization/slot_metadata.hpp"

namespace dwg::modernization {

// A sequence transition as the game's transition state describes it. A word out of its range (for
// example all ones, an unset route) gives key 0.
struct SequenceRoute {
    uint32_t current_level = 0;     // 0..511
    uint32_t current_character = 0; // 0..3
    uint32_t current_region = 0;    // 0..31
    uint32_t current_group = 0;     // 0..255; checked, but not part of the key
    uint32_t transition_mode = 0;   // 0..127
    uint32_t next_level = 0;        // 0..511
    uint32_t next_character = 0;    // 0..3
    uint32_t next_region = 0;       // 0..31
    uint32_t next_group = 0;        // 0..255
    uint32_t next_mode = 0;         // 0..127
    uint32_t sequence_group = 0;    // 0..255
};

// 0 for a route with a word out of range, else 1 plus the 62-bit packing of the route: keys are
// 1..max_identity_key.
uint64_t sequence_identity_key(const SequenceRoute& route);

using SequenceKeys = std::array<uint64_t, sequence_key_count>;

// Records a seen sequence in the first empty entry. False for key 0, a key already present, or a
// full history (which prints one line on stderr and keeps the history as it was).
bool insert_key(SequenceKeys& keys, uint64_t key);

} // namespace dwg::modernization
