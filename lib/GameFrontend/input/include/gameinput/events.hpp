#pragma once

// SDL event intake. Once per pass of the main loop the application calls handle_events, which drains
// SDL's queue through sdl_event_filter: input is recorded into the device state, bindings are
// published (menu actions become UI events), a running capture is fed, controllers are registered
// and forgotten, dropped files collected, and the events the UI should see are queued to it. After
// the queue, the pass serves requests raised elsewhere (open or toggle the settings menu, toggle
// enhanced textures), tells the mods menu once that the game has started and switches SDL's
// relative mouse mode.
//
// Everything runs on the main thread except the requests and toggle pulses, which any thread may raise.

#include <cstdint>

#include <SDL2/SDL_events.h>

namespace gameinput {

// The tag in the high half of a menu-input event's code; the low half is action * 4, the controller
// bit * 2 and 1 for a press.
inline constexpr int32_t menu_input_tag = 0x4457;

void handle_events();
// True only for a close request before a game has started: the program quits.
bool sdl_event_filter(void* user_data, SDL_Event* event, bool synthesized);
// Forwards the event to the UI unless input is held back (an assignment short of players, a capture,
// or the pass in which a capture ended).
void queue_if_enabled(SDL_Event* event);

void request_config_open(const char* source);
void request_r4_toggle(const char* source);

// Who holds the enhanced-texture toggle; one bit each.
enum class VisualToggleSource : uint32_t {
    Binding = 1,
    Diagnostic = 4,
};
// While one source holds the toggle, presses of others add nothing.
void set_visual_enhancement_toggle_pressed(VisualToggleSource source, bool pressed, const char* text);
void pulse_visual_enhancement_toggle(VisualToggleSource source, const char* text);

} // namespace gameinput
