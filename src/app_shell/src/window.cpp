#include "app_shell/gfx_callbacks.hpp"

#include "app_shell/identity.hpp"
#include "app_shell/shell_state.hpp"
#include "app_shell/window_loss.hpp"

#include "gameinput/controllers.hpp"
#include "vorezadi/frame_requests.hpp"
#include "vorezadi/render_hooks.hpp"

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

namespace dwg::app {

SDL_Window* window = nullptr;

namespace {

constexpr int window_width = 1600;
constexpr int window_height = 900;

// How long a named display that does not answer yet is waited for: a display server that is still
// starting (a desktop session coming up, a virtual server just launched) refuses connections for a
// moment, and SDL would then settle on a driver that needs no display.
constexpr std::chrono::seconds display_wait{10};
constexpr std::chrono::milliseconds display_retry{100};

// SDL tries its display drivers in turn and, when none can open its display, settles on one that
// needs none; those cannot show the game's Vulkan window.
bool shows_no_window(const char* driver) {
    for (const char* headless : {"offscreen", "dummy", "evdev"}) {
        if (driver != nullptr && std::strcmp(driver, headless) == 0) return true;
    }
    return driver == nullptr;
}

// The displays the environment names, as the user set them; empty when it names none.
std::string named_displays() {
    std::string names;
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(variable);
        if (value == nullptr || *value == '\0') continue;
        names += (names.empty() ? "" : " or ") + std::string("\"") + value + "\" (" + variable + ")";
    }
    return names;
}

[[noreturn]] void fail_start(const std::string& reason) {
    throw std::runtime_error("Failed to initialize SDL video/input: " + reason);
}

// Starts SDL's video on a driver that can show a window, waiting up to display_wait for a named
// display to answer. The user's own driver choice (SDL_VIDEODRIVER) is tried once.
void start_video() {
    const std::string displays = named_displays();
    const bool chosen = SDL_GetHint(SDL_HINT_VIDEODRIVER) != nullptr;
    const auto deadline = std::chrono::steady_clock::now() + display_wait;
    while (true) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            fail_start(SDL_GetError());
        }
        const char* driver = SDL_GetCurrentVideoDriver();
        if (!shows_no_window(driver)) {
            return;
        }
        const std::string fallback = driver != nullptr ? driver : "none";
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        if (displays.empty()) {
            fail_start("no display to open a window on: neither DISPLAY nor WAYLAND_DISPLAY is set");
        }
        if (chosen || std::chrono::steady_clock::now() >= deadline) {
            const std::string waited = chosen ? "" : ", waited " + std::to_string(display_wait.count()) + " s";
            fail_start("cannot open the display " + displays + ": no video driver can show a window there (SDL " +
                       "settled on \"" + fallback + "\"" + waited + ")");
        }
        std::this_thread::sleep_for(display_retry);
    }
}

// Before a game runs the screen is drawn again only on request: a window shown, exposed or resized
// needs a new picture whatever the UI's input routing does with the event.
int request_picture_on_window_event(void*, SDL_Event* event) {
    if (event->type == SDL_WINDOWEVENT) {
        vorezadi::request_frame();
    }
    return 0;
}

} // namespace

void* create_gfx() {
    SDL_SetHint(SDL_HINT_WINDOWS_DPI_AWARENESS, "permonitorv2");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_MOUSE_RELATIVE_MODE_WARP, "0");
    SDL_SetHint(SDL_HINT_MOUSE_RELATIVE_SYSTEM_SCALE, "0");
    start_video();
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_HAPTIC | SDL_INIT_GAMECONTROLLER) != 0) {
        fail_start(SDL_GetError());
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
    SDL_AddEventWatch(request_picture_on_window_event, nullptr);
    return made;
}

void release_window() {
    if (release_watched_window()) {
        SDL_DelEventWatch(request_picture_on_window_event, nullptr);
        window = nullptr;
        vorezadi::window = nullptr;
    }
}

dazaredovir::gfx_callbacks_t gfx_callbacks() {
    return {create_gfx, create_window, update_gfx};
}

} // namespace dwg::app
