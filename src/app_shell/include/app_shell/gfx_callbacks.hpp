#pragma once

#include "dazaredovir/dazaredovir.hpp"

#include <chrono>
#include <functional>

struct SDL_Window;

// The shell's graphics callbacks. The runtime core calls create_gfx and create_window once on the
// main thread while it starts, then update_gfx on every pass of its main loop (about every
// millisecond) until the program exits. update_gfx pumps SDL's events, quits once the window was
// destroyed from outside (window_loss.hpp), reads the handheld's grip
// buttons, serves the save-state and visual-toggle shortcuts, shows save-state notices, tells the
// enhancements the window's aspect ratio and carries out the diagnostic toggle and settings tab.
// Everything here runs on the main thread.
namespace dwg::app {

// The game window: set by create_window before the VI thread starts, then only read.
extern SDL_Window* window;

// Sets the four SDL hints (DPI awareness, focus click-through, no relative-mode warp, no relative
// system scale, in that order), starts SDL's video, joystick, haptic and game-controller subsystems
// and registers the connected controllers. Returns null: the shell keeps no graphics data. Throws
// std::runtime_error "Failed to initialize SDL video/input: <reason>": SDL's error, or, where SDL
// could start only a driver that shows no window ("offscreen", "dummy"), the display it could not
// open (DISPLAY, WAYLAND_DISPLAY) or that none is named. A named display that does not answer yet
// (its server still starting) is waited for up to 10 seconds first, unless SDL_VIDEODRIVER chose
// the driver.
void* create_gfx();
// The game window: the program's name and version as title, 1600 by 900, centred, resizable, high
// pixel density, for Vulkan; the renderer adopts it, and the UI builds its state on it
// (vorezadi::window); its loss from outside is watched (window_loss.hpp). Also records its SDL id (shell_state.hpp) for scripted mouse motion. Throws std::runtime_error "Failed to create window: <SDL's error>".
SDL_Window* create_window(void* gfx_data);
// Destroys the game window once the runtime has stopped, before SDL_Quit (see
// release_watched_window); forgets it when it was destroyed here.
void release_window();
// One pass of the main loop; nothing fails.
void update_gfx(void* gfx_data);

// The table the runtime core is given.
dazaredovir::gfx_callbacks_t gfx_callbacks();

// What update_gfx reads that a test needs to control; an empty slot makes the real call. Installed
// on the main thread; a default-constructed struct restores the real calls. A test seam: the
// program never installs any.
struct MainLoopCalls {
    // The clock of the save-state notice.
    std::function<std::chrono::steady_clock::time_point()> now;
};
void install_main_loop_calls(MainLoopCalls calls);

} // namespace dwg::app
