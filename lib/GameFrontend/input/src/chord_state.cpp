#include <algorithm>

#include "gameinput/chords.hpp"
#include "input_state.hpp"

namespace gameinput {

namespace {

constexpr int first_mouse_button_slot = 511;
constexpr int wheel_up_slot = 544;
constexpr int wheel_down_slot = 545;
constexpr int first_button_slot = 546;
constexpr int max_button = 20;

bool is_set(const InputAtom& atom) {
    return atom.input_type != InputType::None;
}

InputAtom main_atom(const InputField& field) {
    return InputAtom{field.input_type, field.input_id};
}

// A modifier of an active chord: pressed before the main input's stamp m and still held.
bool holds_before(const InputChordState& state, const InputAtom& modifier, uint64_t m) {
    if (chord_slot(modifier) < 0) {
        return false;
    }
    const InputAtomState& atom = state.press(modifier);
    return atom.press_stamp != 0 && atom.value >= 0.5f && atom.press_stamp < m;
}

// The stamp the modifiers must precede: when the main input first moved for an analog read, when it
// reached 0.5 for a digital one; 0 when the chord is not active in this state.
uint64_t active_chord_stamp(const InputChordState& state, const InputField& field, bool analog) {
    const InputAtomState& main = state.press(main_atom(field));
    const uint64_t m = analog ? main.touch_stamp : main.press_stamp;
    if (m == 0) {
        return 0;
    }
    const int count = atom_count(field);
    for (int i = 0; i + 1 < count; ++i) {
        if (!holds_before(state, field.modifiers[static_cast<size_t>(i)], m)) {
            return 0;
        }
    }
    return m;
}

} // namespace

int chord_slot(InputAtom atom) {
    const int32_t id = atom.input_id;
    switch (atom.input_type) {
    case InputType::Key:
        return id >= 1 && id <= 511 ? id : -1;
    case InputType::MouseButton:
        return id >= 1 && id <= 32 ? first_mouse_button_slot + id : -1;
    case InputType::MouseWheel:
        return id == 1 ? wheel_up_slot : id == -1 ? wheel_down_slot : -1;
    case InputType::ControllerButton:
        return id >= 0 && id <= max_button ? first_button_slot + id : -1;
    case InputType::ControllerAxis:
        if (id >= 1 && id <= 6) {
            return 565 + 2 * id;
        }
        return id <= -1 && id >= -6 ? 566 - 2 * id : -1;
    default:
        return -1;
    }
}

int atom_count(const InputField& field) {
    int count = 1;
    for (const InputAtom& modifier : field.modifiers) {
        if (!is_set(modifier)) {
            break;
        }
        ++count;
    }
    return count;
}

const InputAtomState& InputChordState::press(InputAtom atom) const {
    static const InputAtomState released{};
    const int slot = chord_slot(atom);
    return slot < 0 ? released : atoms[static_cast<size_t>(slot)];
}

InputAtomState* InputChordState::find(InputAtom atom) {
    const int slot = chord_slot(atom);
    return slot < 0 ? nullptr : &atoms[static_cast<size_t>(slot)];
}

float InputChordState::value(const InputField& field, bool analog) const {
    if (chord_slot(main_atom(field)) < 0) {
        return 0.0f;
    }
    const InputAtomState& main = press(main_atom(field));
    if (main.claim > atom_count(field)) {
        return 0.0f;
    }
    if (atom_count(field) >= 2 && active_chord_stamp(*this, field, analog) == 0) {
        return 0.0f;
    }
    return main.value > 0.0f ? main.value : 0.0f;
}

void InputChordState::claim(const InputField& field, bool analog) {
    const int count = atom_count(field);
    InputAtomState* main = find(main_atom(field));
    if (count < 2 || main == nullptr || active_chord_stamp(*this, field, analog) == 0) {
        return;
    }
    const auto level = static_cast<uint8_t>(count);
    main->claim = std::max(main->claim, level);
    for (int i = 0; i + 1 < count; ++i) {
        InputAtomState* modifier = find(field.modifiers[static_cast<size_t>(i)]);
        modifier->claim = std::max(modifier->claim, level);
    }
}

void InputChordState::block_all() {
    for (InputAtomState& atom : atoms) {
        detail::block_atom(atom);
    }
}

namespace detail {

void press_atom(InputAtomState& atom, uint64_t s) {
    if (atom.value <= 0.0f) {
        atom.touch_stamp = s;
        atom.claim = s == 0 ? claim_blocked : claim_free;
        atom.press_stamp = s;
    } else if (atom.value < 0.5f) {
        atom.press_stamp = s;
    }
    atom.value = 1.0f;
}

void release_atom(InputAtomState& atom) {
    atom = InputAtomState{};
}

void block_atom(InputAtomState& atom) {
    if (atom.value > 0.0f) {
        atom.claim = claim_blocked;
        atom.press_stamp = 0;
        atom.touch_stamp = 0;
    }
}

void move_axis_atom(InputAtomState& atom, float amount, uint64_t s) {
    if (!(amount > 0.0f)) {
        release_atom(atom);
        return;
    }
    const float old = atom.value;
    if (old <= 0.0f) {
        atom.touch_stamp = s;
        atom.claim = s == 0 ? claim_blocked : claim_free;
    }
    if (amount >= 0.5f) {
        if (old < 0.5f) {
            atom.press_stamp = s;
        }
    } else {
        atom.press_stamp = 0;
    }
    atom.value = std::min(amount, 1.0f);
}

} // namespace detail

} // namespace gameinput
