#pragma once

// What the binding migration steps share: the bindings they name, reads and writes of profile slots, and
// the save that ends a step.

#include "gameinput/controls_file.hpp"
#include "gameinput/game_input.hpp"
#include "gameinput/profiles.hpp"

#include <cstdint>
#include <filesystem>
#include <stdexcept>

namespace dwg::app::binding_migration {

using gameinput::GameInput;
using gameinput::InputDevice;
using gameinput::InputField;
using gameinput::InputType;

inline InputField button(int32_t id) { return {InputType::ControllerButton, id}; }
inline InputField axis(int32_t id) { return {InputType::ControllerAxis, id}; }
inline InputField key(int32_t id) { return {InputType::Key, id}; }
inline InputField wheel(int32_t id) { return {InputType::MouseWheel, id}; }
inline const InputField empty_binding{};

inline InputField slot_of(int profile, GameInput input, size_t slot) {
    return gameinput::profiles::get_input_binding(profile, input, slot);
}

inline bool slot_is(int profile, GameInput input, size_t slot, const InputField& field) {
    return slot_of(profile, input, slot) == field;
}

inline bool slot_empty(int profile, GameInput input, size_t slot) {
    return slot_of(profile, input, slot).input_type == InputType::None;
}

inline void set_slot(int profile, GameInput input, size_t slot, const InputField& field) {
    gameinput::profiles::set_input_binding(profile, input, slot, field);
}

inline std::filesystem::path controls_file(const std::filesystem::path& config_folder) {
    return config_folder / "controls.json";
}

// Writes the controls file; a failure throws `failure` and leaves the file as it was.
inline void save_controls_or_throw(const std::filesystem::path& config_folder, const char* failure) {
    if (!gameinput::profiles::save_controls_config(controls_file(config_folder))) {
        throw std::runtime_error(failure);
    }
}

inline constexpr const char* held_bindings_failure = "Failed to persist held input binding migration";

} // namespace dwg::app::binding_migration
