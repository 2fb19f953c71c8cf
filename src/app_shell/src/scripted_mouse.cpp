#include "app_shell/scripted_input.hpp"
#include "app_shell/shell_state.hpp"

#include <SDL2/SDL_error.h>
#include <SDL2/SDL_events.h>

#include <cinttypes>
#include <cstdio>

namespace dwg::scripted_input {

void inject_mouse_motion(std::uint64_t vi, std::uint32_t window_id) {
    const Event* event = active_event(app::scripted_inputs, vi);
    if (vi == 0 || event == nullptr || (event->mouse_x == 0 && event->mouse_y == 0)) {
        return;
    }
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.windowID = window_id;
    motion.motion.xrel = event->mouse_x;
    motion.motion.yrel = event->mouse_y;
    SDL_ClearError(); // a failure names its own cause, not an earlier one
    if (SDL_PushEvent(&motion) == 1) {
        std::fprintf(stderr, "DWG_SCRIPTED_MOUSE vi=%" PRIu64 " dx=%d dy=%d result=queued\n", vi, event->mouse_x,
                     event->mouse_y);
    } else {
        std::fprintf(stderr, "DWG_SCRIPTED_MOUSE vi=%" PRIu64 " result=failed error=%s\n", vi, SDL_GetError());
    }
}

} // namespace dwg::scripted_input
