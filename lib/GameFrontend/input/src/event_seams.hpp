#pragma once

// The SDL calls behind relative mouse mode (the pump's switch and the filter's motion), which tests
// replace: a virtual display cannot be made to refuse relative mouse mode.

#include <SDL2/SDL.h>

namespace gameinput::detail {

struct RelativeMouseCalls {
    SDL_Window* (*keyboard_focus)() = SDL_GetKeyboardFocus;
    SDL_bool (*get_relative_mode)() = SDL_GetRelativeMouseMode;
    int (*set_relative_mode)(SDL_bool enabled) = SDL_SetRelativeMouseMode;
    int (*show_cursor)(int toggle) = SDL_ShowCursor;
};

// Main thread only, like the pump and the filter that use them. Null members restore SDL's own.
void set_relative_mouse_calls(const RelativeMouseCalls& calls);
const RelativeMouseCalls& relative_mouse_calls();

} // namespace gameinput::detail
