#pragma once

// The slot pattern that make_images.py writes into its golden files, computed here the way the
// reader must see it after upgrading each schema (parts a schema lacks keep the empty values).

#include "modernization/metadata_file.hpp"

namespace metadata_golden {

using dwg::modernization::SlotImages;
using dwg::modernization::SlotMetadata;

inline SlotMetadata expected_slot(int schema, int s) {
    SlotMetadata slot;
    const int rescue_words = schema == 6 ? 2048 : 64;
    for (int i = 0; i < rescue_words; ++i) {
        slot.rescue_words[i] = static_cast<uint16_t>((s * 0x1111 + i * 37 + schema) & 0xFFFF);
    }
    if (schema == 2) {
        for (int j = 0; j < 10 + s; ++j) slot.landing_keys[j] = 0x8000000000000000ull | (0x0100u + 16u * s + j);
        for (int j = 0; j < 5; ++j) slot.travel_keys[j] = 0x8000000000000000ull | (0x0200u + 16u * s + j);
    }
    if (schema >= 3) {
        for (int j = 0; j < 8 + s; ++j) {
            slot.landing_keys[j] = 1 + (uint64_t(s) << 32) + (uint64_t(j) << 12) + uint64_t(schema);
        }
        if (s == 5) slot.landing_keys[63] = 0x4000000000000000ull;
        slot.travel_keys[0] = 0x8000000000000000ull | (0x0100u + s);
        for (int j = 1; j < 4; ++j) slot.travel_keys[j] = 0x1000u * j + s + 1;
    }
    slot.final_gate_unlocked = s % 2 == 1;
    if (schema >= 4) {
        for (int e = 0; e < 12; ++e) slot.weapon_shortcuts[e / 4][e % 4] = static_cast<uint8_t>((s + e) % 17);
    }
    if (schema >= 5) {
        constexpr uint8_t throwables[6] = {8, 9, 10, 11, 12, 14};
        for (int c = 0; c < 3; ++c) slot.quick_throwables[c] = throwables[(s + c) % 6];
    }
    return slot;
}

inline SlotImages expected_slots(int schema) {
    SlotImages slots;
    for (int s = 0; s < 6; ++s) slots[s] = expected_slot(schema, s);
    return slots;
}

} // namespace metadata_golden
