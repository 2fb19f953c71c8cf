#include "gameinput/chords.hpp"
#include "input_state.hpp"

namespace gameinput {

using detail::InputState;
using detail::no_overlay_target;

namespace {

constexpr uint32_t overlay_button_count = 21;

// The handheld's built-in controller and the virtual pad the handheld's launcher shows in its stead.
constexpr uint16_t handheld_vendor = 0x28DE;
constexpr uint16_t handheld_product = 0x1205;
constexpr uint16_t launcher_pad_product = 0x11FF;

InputAtomState& button_atom(InputChordState& chord_state, uint32_t button) {
    return *chord_state.find(InputAtom{InputType::ControllerButton, static_cast<int32_t>(button)});
}

// Writes the overlay's buttons into one chord state with stamp t.
void update_overlay(const InputState& state, InputChordState& chord_state, uint64_t t) {
    for (uint32_t button = 0; button < overlay_button_count; ++button) {
        if ((state.overlay_mask >> button) & 1u) {
            if ((state.overlay_pressed >> button) & 1u) {
                detail::press_atom(button_atom(chord_state, button), t);
            } else {
                detail::release_atom(button_atom(chord_state, button));
            }
        }
    }
}

// The connected controller of the target's instance id, null when there is none.
ControllerState* connected(InputState& state, int32_t instance) {
    auto entry = state.controllers.find(instance);
    return entry == state.controllers.end() || entry->second.controller == nullptr ? nullptr : &entry->second;
}

// The one connected controller of the model; for the handheld with none of its own, the one virtual
// pad the launcher shows in its stead. Two candidates are ambiguous: none.
int32_t choose_target(const InputState& state, uint16_t vendor, uint16_t product) {
    int32_t exact = no_overlay_target;
    int exact_count = 0;
    int32_t stand_in = no_overlay_target;
    int stand_in_count = 0;
    for (const auto& [id, entry] : state.controllers) {
        if (entry.controller == nullptr || SDL_GameControllerGetVendor(entry.controller) != vendor) {
            continue;
        }
        const uint16_t entry_product = SDL_GameControllerGetProduct(entry.controller);
        if (entry_product == product) {
            exact = id;
            ++exact_count;
        } else if (entry_product == launcher_pad_product) {
            stand_in = id;
            ++stand_in_count;
        }
    }
    if (exact_count == 1) {
        return exact;
    }
    if (exact_count == 0 && vendor == handheld_vendor && product == handheld_product && stand_in_count == 1) {
        return stand_in;
    }
    return no_overlay_target;
}

} // namespace

void set_controller_button_overlay(uint16_t vendor, uint16_t product, uint32_t mask, uint32_t pressed) {
    // The target is chosen by asking SDL for vendor and product, so SDL's lock comes first.
    detail::ControllerLock sdl_lock;
    detail::with_input_state([&](InputState& state) {
        const uint64_t s = ++state.event_sequence;
        const uint32_t old_mask = state.overlay_mask;
        ControllerState* old_target = connected(state, state.overlay_target);
        for (uint32_t button = 0; button < 32; ++button) {
            const bool dropped = ((old_mask >> button) & 1u) && !((mask >> button) & 1u);
            if (dropped && button < overlay_button_count) {
                detail::release_atom(button_atom(state.overlay_chord_state, button));
                if (old_target != nullptr) {
                    detail::release_atom(button_atom(old_target->chord_state, button));
                }
            }
        }
        state.overlay_vendor = vendor;
        state.overlay_product = product;
        state.overlay_mask = mask;
        state.overlay_pressed = pressed & mask;

        const int32_t target = choose_target(state, vendor, product);
        if (target == state.overlay_target) {
            // A button already held when the overlay is switched on was not seen starting.
            const uint64_t t = old_mask == 0 && mask != 0 ? 0 : s;
            update_overlay(state, state.overlay_chord_state, t);
            if (ControllerState* current = connected(state, target); current != nullptr && mask != 0) {
                update_overlay(state, current->chord_state, t);
            }
            return;
        }
        // Whatever the old and the new target hold may belong to the other one: block it all.
        ControllerState* new_target = connected(state, target);
        for (ControllerState* entry : {old_target, new_target}) {
            if (entry != nullptr) {
                entry->chord_state.block_all();
            }
        }
        state.overlay_chord_state.block_all();
        state.overlay_target = target;
        update_overlay(state, state.overlay_chord_state, 0);
        if (new_target != nullptr) {
            update_overlay(state, new_target->chord_state, 0);
        }
    });
}

int32_t controller_overlay_source() {
    return detail::with_input_state([](InputState& state) {
        return state.overlay_mask != 0 && connected(state, state.overlay_target) != nullptr ? state.overlay_target
                                                                                             : no_overlay_target;
    });
}

bool controller_button_is_overlaid(int32_t instance_id, uint8_t button) {
    return detail::with_input_state([&](const InputState& state) {
        return button < overlay_button_count && instance_id == state.overlay_target &&
               ((state.overlay_mask >> button) & 1u);
    });
}

} // namespace gameinput
