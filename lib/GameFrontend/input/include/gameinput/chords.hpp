#pragma once

// Per-device atom states and chords. Every key, mouse button, wheel direction, controller button and
// controller axis direction has one atom state per device, changed as SDL events arrive. A binding
// with modifiers (a chord) is active only when its modifiers were pressed, and are still held, before
// its main input; an active chord claims its atoms so that a smaller binding on the same physical
// input does not fire as well. The button overlay feeds buttons of one controller model from outside
// SDL (a handheld's back grips) and replaces SDL's state for them.
//
// Every operation here takes the input state's mutex (see profiles.hpp for the lock order) and asks
// the UI hooks before taking it.

#include <array>
#include <cstddef>
#include <cstdint>

#include <SDL2/SDL_events.h>

#include "gameinput/game_input.hpp"

namespace gameinput {

inline constexpr size_t chord_slot_count = 579;

// Claim levels of an atom: free, claimed by an active chord of 2..4 atoms, or blocked until released.
inline constexpr uint8_t claim_free = 0;
inline constexpr uint8_t claim_blocked = 255;

struct InputAtomState {
    float value = 0.0f;       // how far the atom is pressed, 0..1
    uint64_t press_stamp = 0; // event stamp at which value last reached 0.5; 0 while below it
    uint64_t touch_stamp = 0; // event stamp at which value last rose from 0
    uint8_t claim = claim_free;

    friend bool operator==(const InputAtomState&, const InputAtomState&) = default;
};

// The slot of an atom in a chord state, or -1 for an atom without one:
// keys 1..511 -> 1..511, mouse buttons 1..32 -> 512..543, wheel +1/-1 -> 544/545, controller buttons
// 0..20 -> 546..566, controller axis +k -> 565 + 2k and -k -> 566 + 2k (k = 1..6).
int chord_slot(InputAtom atom);

// The number of atoms of a binding: 1 plus the modifiers up to the first empty one.
int atom_count(const InputField& field);

struct InputChordState {
    std::array<InputAtomState, chord_slot_count> atoms{};

    friend bool operator==(const InputChordState&, const InputChordState&) = default;

    // The state of an atom; one shared all-zero state for an atom without a slot.
    const InputAtomState& press(InputAtom atom) const;
    // The writable state of an atom; null for an atom without a slot.
    InputAtomState* find(InputAtom atom);
    // The binding's value in this state alone (0 for a chord that is not active here).
    float value(const InputField& field, bool analog) const;
    // When the chord is active here, raises the claims of its atoms to its atom count.
    void claim(const InputField& field, bool analog);
    // Every atom that is held becomes blocked until it is released.
    void block_all();
};

// Records one SDL event in the atom states (keys, mouse buttons, wheel, controller buttons and
// axes, and focus loss); every event advances the event stamp.
void record_input_event(const SDL_Event& event);
// For a wheel event, after it was handled: releases both wheel directions, so a wheel atom is
// pressed only while its own event is handled. Other events are ignored.
void release_input_event_pulse(const SDL_Event& event);

// The binding through the atom states (the chord value), as held or not.
bool get_event_input_digital(int player, const InputField& field);
// Claims the atoms of an active, valid chord on the devices of the player.
void claim_input_chord(int player, const InputField& field, bool analog);
// The binding's main input is held but claimed by a larger chord or blocked.
bool input_field_blocked(int player, const InputField& field);

// Buttons (bit b: game-controller button b, 0..20) of the controller model (vendor, product) that
// come from outside SDL: `mask` the buttons fed, `pressed` those held. A mask of 0 switches it off.
void set_controller_button_overlay(uint16_t vendor, uint16_t product, uint32_t mask, uint32_t pressed);
// The instance id of the connected controller that the overlay drives, -2 for none.
int32_t controller_overlay_source();
// Whether SDL's state of this controller button is replaced by the overlay.
bool controller_button_is_overlaid(int32_t instance_id, uint8_t button);

} // namespace gameinput
