#include <vector>

#include "action_edges.hpp"
#include "gameinput/events.hpp"
#include "gameinput/ui_hooks.hpp"

namespace gameinput::detail {

namespace {

// The publication's memory of menu events; touched only on the main thread.
struct MenuEvents {
    std::array<bool, game_input_count> emitted{}; // a press was queued and its release not yet
    std::array<bool, game_input_count> held{};    // player 0 pressed the action at the last publication
};

MenuEvents& menu_events() {
    static MenuEvents state;
    return state;
}

SDL_Event menu_input_event(size_t action, bool by_controller, bool press) {
    SDL_Event event{};
    event.type = SDL_USEREVENT;
    event.user.code = static_cast<int32_t>((static_cast<uint32_t>(menu_input_tag) << 16) |
                                           (static_cast<uint32_t>(action) << 2) | (by_controller ? 2u : 0u) |
                                           (press ? 1u : 0u));
    return event;
}

} // namespace

void publish_menu_bindings() {
    const std::array<PublishedAction, game_input_count> published = publish_binding_edges();
    const bool no_players = edge_player_count() == 0;
    MenuEvents& state = menu_events();
    std::vector<SDL_Event> queued;
    for (size_t action = 0; action < game_input_count; ++action) {
        const bool menu = get_game_input_is_menu(static_cast<GameInput>(action));
        const PublishedAction& result = published[action];
        if (no_players) {
            if (menu && state.emitted[action]) {
                queued.push_back(menu_input_event(action, false, false));
                state.emitted[action] = false;
            }
            state.held[action] = false;
            continue;
        }
        const bool pressed = result.player0_pressed;
        if (!menu) {
            state.held[action] = pressed;
            continue;
        }
        if (pressed && result.enabled) {
            if (!state.held[action]) {
                queued.push_back(menu_input_event(action, result.by_controller, true));
                state.emitted[action] = true;
            }
            state.held[action] = true;
        } else if (state.emitted[action]) {
            queued.push_back(menu_input_event(action, false, false));
            state.emitted[action] = false;
            state.held[action] = false;
        } else {
            state.held[action] = pressed;
        }
    }
    if (!queued.empty()) {
        const auto hooks = get_ui_hooks();
        for (const SDL_Event& event : queued) {
            hooks->queue_event(event);
        }
    }
}

void reset_menu_bindings_for_testing() {
    menu_events() = MenuEvents{};
}

void clear_pending_presses() {
    for (auto& player : action_edges()) {
        for (auto& half : player) {
            for (ActionEdge& edge : half) {
                edge.pending_presses.exchange(0);
                edge.frame_presses.exchange(0);
            }
        }
    }
}

} // namespace gameinput::detail
