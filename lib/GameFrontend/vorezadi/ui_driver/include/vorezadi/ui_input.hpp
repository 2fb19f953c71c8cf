#pragma once

// Input routing: once per frame the prepare hook's event phase turns the queued SDL events and the
// input layer's menu inputs into engine input on the UI state's context. On the way it decides
// whether the mouse or the keyboard and controllers drive the UI (and so whether the cursor shows),
// lets the D-pad and the left stick drive menus with key repeat, keeps an input bound to a menu
// action from also reaching the engine as a raw key, swallows a second press of a key another
// source already holds, and puts focus back on an element when the user leaves mouse mode.
//
// Everything here runs on the present thread inside the prepare hook, under ui_state_mutex, except
// where a declaration says otherwise.

#include "vorezadi/input_hooks.hpp"
#include "vorezadi/ui_state.hpp"

#include <gameinput/game_input.hpp>
#include <uikit/input.hpp>

#include <SDL.h>

#include <chrono>

namespace vorezadi {

// The engine's key for an SDL keycode: the SDL adapter's conversion, then F15 to F24, which the
// adapter leaves unknown; key_unknown for anything else. Any thread.
uikit::KeyIdentifier convert_sdl_to_rml(int keycode);
// The arrow keycode of a D-pad button (SDLK_UP, SDLK_DOWN, SDLK_LEFT, SDLK_RIGHT); 0 for any other
// button and for a D-pad button bound to a menu action.
int cont_button_to_key(const SDL_ControllerButtonEvent& event);
// The arrow keycode of the left stick's direction at `value`: right or left for axis 0, up (value
// below 0) or down for axis 1; 0 for the other axes. Any thread.
int cont_axis_to_key(const SDL_ControllerAxisEvent& event, float value);
// Whether the input is bound to one of the six menu actions in player 0's profile for its device
// (controller buttons and axes: the Controller profile; keys, mouse buttons and wheel: the Keyboard
// profile). Only a binding's main input counts, not its modifiers. Any thread.
bool menu_atom_reserved(gameinput::InputAtom atom);

// The first element in tab order from `start` (itself first) that has the attribute "autofocus";
// null when none has it or nothing takes focus.
uikit::Element* find_autofocus_element(uikit::Element* start);

// The event phase of one frame (the prepare hook's, under ui_state_mutex): reads whether all input
// is disabled once, takes every queued event, makes at most one controller repeat, settles the
// controller flag and the primary input mode, and repairs or drops focus. Returns how many queued
// events it took.
int process_ui_events(UIState& state);
// Whether a held direction repeats (a later frame makes its next press).
bool controller_repeat_held();
// Forgets the held keys, the running repeat and the background option the hint took (the deinit
// hook: they belong to the UI that went; the next UI's first frame sets the hint again).
void forget_input_routing();

// Switches to mouse mode as if the mouse had been used, and drops the focus of the topmost
// mouse-capturing context when that switched it. Takes ui_state_mutex; any thread without a UI
// context open (the input layer calls it on the main thread).
void activate_mouse();
// Whether the last frame with mouse, keyboard or controller input had controller input (modal
// footers choose their prompts by it); false without a UI state. The caller holds ui_state_mutex.
bool get_cont_active();
void set_cont_active(bool active);

// Sets SDL's hint "SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS" from the general option, on the first call
// and whenever the option changed since the previous call. The prepare hook's first step.
void apply_background_input_mode();

// The steady clock the controller repeat reads; null restores std::chrono::steady_clock::now. Set
// while no frame runs.
using SteadyNow = std::chrono::steady_clock::time_point (*)();
void set_input_clock(SteadyNow now);

// The UI's input hooks with input routing's answers: the cursor from the primary input mode, and
// mouse mode when the input layer asks for it, and one drop's files to the mod installation flow.
class RoutingInputHooks : public InputHooks {
public:
    void activate_mouse() override;
    void drop_files(const std::vector<std::filesystem::path>& files) override;
    bool get_cursor_visible() override;
};

} // namespace vorezadi
