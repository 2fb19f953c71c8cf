#include "gameinput/game_input.hpp"

#include <stdexcept>

namespace gameinput {

namespace {

bool id_in_range(InputType type, int32_t id) {
    switch (type) {
    case InputType::None:
        return id == 0;
    case InputType::Key:
        return id >= 1 && id <= 511;
    case InputType::MouseButton:
        return id >= 1 && id <= 32;
    case InputType::ControllerButton:
        return id >= 0 && id <= 20;
    case InputType::ControllerAxis:
        return id != 0 && id >= -6 && id <= 6;
    case InputType::MouseWheel:
        return id == 1 || id == -1;
    }
    return false;
}

bool is_controller_class(InputType type) {
    return type == InputType::ControllerButton || type == InputType::ControllerAxis;
}

bool same_atom(InputType type, int32_t id, const InputAtom& atom) {
    return atom.input_type == type && atom.input_id == id;
}

} // namespace

bool InputField::valid() const {
    if (!id_in_range(input_type, input_id)) {
        return false;
    }
    bool slot_free = false;
    for (size_t i = 0; i < modifiers.size(); ++i) {
        const InputAtom& modifier = modifiers[i];
        if (modifier.input_type == InputType::None) {
            if (modifier.input_id != 0) {
                return false;
            }
            slot_free = true;
            continue;
        }
        if (slot_free) {
            return false; // a used slot behind a free one
        }
        // The wheel only pulses, so it cannot be held as a modifier.
        if (modifier.input_type == InputType::MouseWheel || !id_in_range(modifier.input_type, modifier.input_id) ||
            input_type == InputType::None) {
            return false;
        }
        if (is_controller_class(modifier.input_type) != is_controller_class(input_type)) {
            return false;
        }
        if (same_atom(input_type, input_id, modifier)) {
            return false;
        }
        for (size_t j = 0; j < i; ++j) {
            if (modifiers[j] == modifier) {
                return false;
            }
        }
    }
    return true;
}

InputField InputField::holding(const InputField& modifier) const {
    InputField result = *this;
    InputAtom* free_slot = nullptr;
    for (InputAtom& slot : result.modifiers) {
        if (slot.input_type == InputType::None) {
            free_slot = &slot;
            break;
        }
    }
    if (free_slot == nullptr || modifier.modifiers[0].input_type != InputType::None) {
        throw std::invalid_argument("Too many or nested binding modifiers");
    }
    *free_slot = InputAtom{modifier.input_type, modifier.input_id};
    if (!result.valid()) {
        throw std::invalid_argument("Invalid input combination");
    }
    return result;
}

} // namespace gameinput
