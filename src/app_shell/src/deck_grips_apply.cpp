#include "app_shell/deck_grips.hpp"

#include "deck_grips_buttons.hpp"

#include "gameinput/chords.hpp"
#include "gameinput/events.hpp"

#include <SDL2/SDL_events.h>
#include <SDL2/SDL_gamecontroller.h>

#include <cstdint>

namespace dwg::deck_grips {

namespace {

// Main thread only, like poll.
std::uint32_t previous_raw = 0;

constexpr std::uint32_t bit(SDL_GameControllerButton button) { return 1u << button; }

} // namespace

void forget_previous_buttons() { previous_raw = 0; }

void apply_deck_snapshot(const Edges& snapshot) {
    std::uint32_t pressed = 0;
    pressed |= snapshot.select_held ? bit(SDL_CONTROLLER_BUTTON_BACK) : 0;
    pressed |= snapshot.r4_held ? bit(SDL_CONTROLLER_BUTTON_PADDLE1) : 0;
    pressed |= snapshot.l4_held ? bit(SDL_CONTROLLER_BUTTON_PADDLE2) : 0;
    pressed |= snapshot.r5_held ? bit(SDL_CONTROLLER_BUTTON_PADDLE3) : 0;
    pressed |= snapshot.l5_held ? bit(SDL_CONTROLLER_BUTTON_PADDLE4) : 0;
    std::uint32_t available = 0;
    if (snapshot.upper_available) {
        available |= bit(SDL_CONTROLLER_BUTTON_BACK) | bit(SDL_CONTROLLER_BUTTON_PADDLE1) |
                     bit(SDL_CONTROLLER_BUTTON_PADDLE2);
    }
    if (snapshot.lower_available) {
        available |= bit(SDL_CONTROLLER_BUTTON_PADDLE3) | bit(SDL_CONTROLLER_BUTTON_PADDLE4);
    }
    gameinput::set_controller_button_overlay(handheld_vendor, handheld_product, available, pressed);

    for (int button = 0; button < SDL_CONTROLLER_BUTTON_MAX; ++button) {
        const std::uint32_t mask = 1u << button;
        if (((pressed ^ previous_raw) & mask) == 0) {
            continue;
        }
        SDL_Event event{};
        event.type = (pressed & mask) != 0 ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
        event.cbutton.which = gameinput::controller_overlay_source();
        event.cbutton.button = static_cast<std::uint8_t>(button);
        gameinput::sdl_event_filter(nullptr, &event, true);
    }
    previous_raw = pressed;
}

} // namespace dwg::deck_grips
