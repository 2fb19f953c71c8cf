#include "app_shell/gfx_callbacks.hpp"

#include "app_shell/identity.hpp"
#include "app_shell/shell_state.hpp"
#include "app_shell/window_loss.hpp"

#include "gameinput/controllers.hpp"
#include "vorezadi/render_hooks.hpp"

#include <SDL.h>

#include <stdexcept>
#include <string>

namespace dwg::app {

SDL_Window* window = nullptr;

namespace {

constexpr int window_width = 1600;
constexpr int window_height = 900;

} // namespace

void* create_gfx() {
    SDL_SetHint(SDL_HINT_WINDOWS_DPI_AWARENESS, "permonitorv2");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_MOUSE_RELATIVE_MODE_WARP, "0");
    SDL_SetHint(SDL_HINT_MOUSE_RELATIVE_SYSTEM_SCALE, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_HAPTIC | SDL_INIT_GAMECONTROLLER) != 0) {
        throw std::runtime_error(std::string("Failed to initialize SDL video/input: ") + SDL_GetError());
    }
    gameinput::discover_connected_controllers();
    return nullptr;
}

SDL_Window* create_window(void*) {
    const std::string title(program_name);
    SDL_Window* made = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, window_width,
                                        window_height,
                                        SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_VULKAN);
    if (made == nullptr) {
        throw std::runtime_error(std::string("Failed to create window: ") + SDL_GetError());
    }
    window = made;
    // The UI builds its state on this window when the renderer sets it up.
    vorezadi::window = made;
    game_window_id.store(SDL_GetWindowID(made), std::memory_order_relaxed);
    watch_window_loss(made);
    return made;
}

void release_window() {
    if (release_watched_window()) {
        window = nullptr;
        vorezadi::window = nullptr;
    }
}

dazaredovir::gfx_callbacks_t gfx_callbacks() {
    return {create_gfx, create_window, update_gfx};
}

} // namespace dwg::app
