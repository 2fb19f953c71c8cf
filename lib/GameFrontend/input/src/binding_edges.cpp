#include <algorithm>
#include <vector>

#include "action_edges.hpp"
#include "gameinput/binding.hpp"
#include "gameinput/chords.hpp"
#include "gameinput/controllers.hpp"
#include "gameinput/player_assignment.hpp"
#include "profile_reads.hpp"

namespace gameinput {

bool all_input_disabled() {
    return playerassignment::is_blocking_input() || binding::is_binding();
}

namespace detail {

namespace {

bool is_stick_direction(size_t action) {
    return action <= static_cast<size_t>(GameInput::X_AXIS_POS);
}

// Menu actions only while a UI context has the input, the menu toggle always, the rest only while none has.
bool enabled_now(size_t action, bool everything_held_back, bool capturing) {
    const auto input = static_cast<GameInput>(action);
    if (everything_held_back || get_game_input_disabled(input)) {
        return false;
    }
    if (input == GameInput::TOGGLE_MENU) {
        return true;
    }
    return get_game_input_is_menu(input) == capturing;
}

struct SlotMasks {
    uint8_t pressed = 0;
    uint8_t blocked = 0;
};

SlotMasks read_slots(int player, size_t action, const std::array<InputField, binding_slot_count>& slots) {
    SlotMasks masks;
    for (size_t k = 0; k < binding_slot_count; ++k) {
        const InputField& binding = slots[k];
        // The stick directions are read as a whole by the pad sample; only their wheel bindings press.
        if (binding.input_type == InputType::None ||
            (is_stick_direction(action) && binding.input_type != InputType::MouseWheel)) {
            continue;
        }
        if (get_event_input_digital(player, binding)) {
            masks.pressed |= static_cast<uint8_t>(1u << k);
        } else if (input_field_blocked(player, binding)) {
            masks.blocked |= static_cast<uint8_t>(1u << k);
        }
    }
    return masks;
}

} // namespace

std::array<PublishedAction, game_input_count> publish_binding_edges() {
    // Asked before any lock is taken.
    const bool capturing = game_input_disabled();
    const bool held_back = all_input_disabled() || binding::is_binding() || binding::should_skip_events();
    const int count = edge_player_count();

    // Each active player's bindings for both devices, copied once per publication.
    struct PlayerBindings {
        std::array<bool, 2> has_profile{}; // by half
        std::array<ProfileMappings, 2> mappings{};
    };
    std::vector<PlayerBindings> bindings(static_cast<size_t>(count));
    for (int player = 0; player < count; ++player) {
        const std::array<int, 2> pair = player_profile_pair(player);
        PlayerBindings& own = bindings[static_cast<size_t>(player)];
        for (const InputDevice device : {InputDevice::Keyboard, InputDevice::Controller}) {
            const auto half = static_cast<size_t>(edge_half(device));
            const int profile = pair[device == InputDevice::Controller ? 0 : 1];
            own.has_profile[half] =
                with_profile_mappings(profile, [&](const ProfileMappings& mappings) { own.mappings[half] = mappings; });
        }
    }

    std::array<PublishedAction, game_input_count> published{};
    ActionEdgeTable& table = action_edges();
    for (size_t action = 0; action < game_input_count; ++action) {
        PublishedAction& result = published[action];
        result.enabled = enabled_now(action, held_back, capturing);
        const int players = get_game_input_is_menu(static_cast<GameInput>(action)) ? std::min(count, 1) : count;
        for (int player = 0; player < players; ++player) {
            for (const InputDevice device : {InputDevice::Keyboard, InputDevice::Controller}) {
                const auto half = static_cast<size_t>(edge_half(device));
                const PlayerBindings& own = bindings[static_cast<size_t>(player)];
                ActionEdge& edge = table[static_cast<size_t>(player)][half][action];
                SlotMasks masks;
                if (own.has_profile[half]) {
                    masks = read_slots(player, action, own.mappings[half][action]);
                }
                if (result.enabled) {
                    edge.pending_presses.fetch_and(static_cast<uint8_t>(~masks.blocked));
                    edge.frame_presses.fetch_and(static_cast<uint8_t>(~masks.blocked));
                    edge.pending_presses.fetch_or(static_cast<uint8_t>(masks.pressed & ~edge.held_slots));
                } else {
                    edge.pending_presses.exchange(0);
                    edge.frame_presses.exchange(0);
                }
                if (player == 0 && masks.pressed != 0) {
                    result.player0_pressed = true;
                    result.by_controller = result.by_controller || device == InputDevice::Controller;
                }
                edge.held_slots = masks.pressed;
            }
        }
    }
    return published;
}

} // namespace detail

} // namespace gameinput
