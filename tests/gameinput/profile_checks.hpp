#pragma once

// Whole-profile reads and checks shared by the profile-store and controls-file tests.

#include <gtest/gtest.h>

#include <vector>

#include "gameinput/profiles.hpp"
#include "test_fields.hpp"

namespace gameinput_test {

inline gameinput::GameInput action_at(size_t value) {
    return static_cast<gameinput::GameInput>(value);
}

inline std::vector<gameinput::InputField> slots_of(int profile, gameinput::GameInput action) {
    std::vector<gameinput::InputField> slots;
    for (size_t slot = 0; slot < gameinput::binding_slot_count; ++slot) {
        slots.push_back(gameinput::profiles::get_input_binding(profile, action, slot));
    }
    return slots;
}

// The four slots an action gets from a device's defaults.
inline std::vector<gameinput::InputField> default_slots(gameinput::InputDevice device, gameinput::GameInput action) {
    std::vector<gameinput::InputField> slots = gameinput::get_default_mapping_for_input(device, action);
    slots.resize(gameinput::binding_slot_count);
    return slots;
}

// Every slot of every action holds `value`.
inline void fill_profile(int profile, const gameinput::InputField& value) {
    for (size_t action = 0; action < gameinput::game_input_count; ++action) {
        for (size_t slot = 0; slot < gameinput::binding_slot_count; ++slot) {
            gameinput::profiles::set_input_binding(profile, action_at(action), slot, value);
        }
    }
}

inline void expect_profile_holds_defaults(int profile, gameinput::InputDevice device) {
    for (size_t action = 0; action < gameinput::game_input_count; ++action) {
        SCOPED_TRACE(gameinput::get_game_input_enum_name(action_at(action)));
        EXPECT_EQ(slots_of(profile, action_at(action)), default_slots(device, action_at(action)));
    }
}

inline void expect_profile_empty(int profile) {
    for (size_t action = 0; action < gameinput::game_input_count; ++action) {
        SCOPED_TRACE(gameinput::get_game_input_enum_name(action_at(action)));
        EXPECT_EQ(slots_of(profile, action_at(action)), std::vector<gameinput::InputField>(4));
    }
}

} // namespace gameinput_test
