#pragma once

// The SDL calls of the relative-mouse switch, which tests replace: a virtual display cannot be made to
// refuse relative mouse mode.

#include <SDL2/SDL.h>

namespace gameinput::detail {

struct RelativeMouseCalls {
    SDL_Window* (*keyboard_focus)() = SDL_GetKeyboardFocus;
    SDL_bool (*get_relative_mode)() = SDL_GetRelativeMouseMode;
    int (*set_relative_mode)(SDL_bool enabled) = SDL_SetRelativeMouseMode;
    int (*show_cursor)(int toggle) = SDL_ShowCursor;
};

// Main thread only, like the pump that uses them. An empty record restores SDL's own.
void set_relative_mouse_calls(const RelativeMouseCalls& calls);

} // namespace gameinput::detail
