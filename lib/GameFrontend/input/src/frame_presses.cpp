#include "gameinput/frame_presses.hpp"

#include "action_edges.hpp"
#include "gameinput/controllers.hpp"
#include "gameinput/players.hpp"
#include "gameinput/profiles.hpp"
#include "profile_reads.hpp"

namespace gameinput {

namespace detail {

ActionEdgeTable& action_edges() {
    static ActionEdgeTable table;
    return table;
}

int edge_player_count() {
    if (players::is_single_player_mode()) {
        return 1;
    }
    const uint64_t assigned = players::get_number_of_assigned_players();
    return assigned > static_cast<uint64_t>(max_player_count) ? max_player_count : static_cast<int>(assigned);
}

} // namespace detail

namespace {

// Actions taken as one-shot presses: their pending presses wait for take_binding_press.
bool taken_one_shot(size_t input) {
    const auto action = static_cast<GameInput>(input);
    return get_game_input_is_menu(action) || action == GameInput::SAVE_STATE || action == GameInput::RESTORE_STATE ||
           action == GameInput::TOGGLE_VISUALS;
}

bool in_table(int32_t player) {
    return player >= 0 && player < max_player_count;
}

} // namespace

void begin_binding_frame() {
    const bool enabled = !game_input_disabled() && !all_input_disabled();
    const int count = detail::edge_player_count();
    detail::ActionEdgeTable& table = detail::action_edges();
    for (int player = 0; player < count; ++player) {
        for (auto& half : table[static_cast<size_t>(player)]) {
            for (size_t input = 0; input < game_input_count; ++input) {
                if (taken_one_shot(input)) {
                    continue;
                }
                const uint8_t pending = half[input].pending_presses.exchange(0);
                half[input].frame_presses.exchange(enabled ? pending : uint8_t{0});
            }
        }
    }
}

bool binding_frame_pressed(int32_t player, GameInput input, InputDevice device) {
    const auto action = static_cast<size_t>(input);
    if (!in_table(player) || device == InputDevice::None || action >= game_input_count) {
        return false;
    }
    const uint8_t mask = detail::action_edges()[static_cast<size_t>(player)][static_cast<size_t>(
        detail::edge_half(device))][action].frame_presses.load();
    if (mask == 0) {
        return false;
    }
    const int profile = profiles::get_input_profile_for_player(player, device);
    std::array<InputField, binding_slot_count> slots{};
    if (!detail::with_profile_mappings(profile, [&](const auto& mappings) { slots = mappings[action]; })) {
        return false;
    }
    for (size_t slot = 0; slot < binding_slot_count; ++slot) {
        if (((mask >> slot) & 1u) && !input_uses_suppressed_axis(slots[slot])) {
            return true;
        }
    }
    return false;
}

bool take_binding_press(GameInput input, InputDevice device, int32_t player) {
    const auto action = static_cast<size_t>(input);
    if (action >= game_input_count || !in_table(player)) {
        return false;
    }
    auto& halves = detail::action_edges()[static_cast<size_t>(player)];
    auto take = [&](int half) { return halves[static_cast<size_t>(half)][action].pending_presses.exchange(0) != 0; };
    switch (device) {
    case InputDevice::Keyboard:
        return take(detail::keyboard_half);
    case InputDevice::Controller:
        return take(detail::controller_half);
    case InputDevice::None: {
        const bool keyboard = take(detail::keyboard_half);
        const bool controller = take(detail::controller_half);
        return keyboard || controller;
    }
    default:
        return false;
    }
}

} // namespace gameinput
