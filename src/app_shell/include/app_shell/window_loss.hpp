#pragma once

// The game window destroyed from outside (a window manager killing it, `xdotool windowclose`):
// nothing can be shown or asked any more, so the program quits as if the window had been closed.
//
// On X11, `watch_window_loss` installs an SDL event filter that takes the window's DestroyNotify
// from SDL's system window events (and drops every other system window event, which nothing else
// reads), and an X error handler that prints each error instead of ending the process: once the
// window is gone, requests that still name it (SDL's own, the Vulkan surface's) fail, and Xlib's
// default handler would exit in the middle of a frame with every thread still running. Other video
// drivers get neither.

struct SDL_Window;

namespace dwg::app {

// Main thread, once, after the window is made. The filter chains to one installed before it.
void watch_window_loss(SDL_Window* window);

// Whether the watched window was destroyed; any thread.
bool window_lost();

// Destroys the watched window and waits for the X server's answers, so that the errors of a window
// destroyed from outside still reach the handler above: SDL puts Xlib's default handler back when
// its video stops, and that one would end the process in SDL_Quit. Main thread, after the runtime
// stopped (nothing draws to the window any more) and before SDL_Quit; false when nothing was
// watched. The caller forgets the window.
bool release_watched_window();

// At most this many X errors are printed, then one line saying more follow (a gone window can fail
// every request of a frame).
inline constexpr int printed_x_error_limit = 16;

} // namespace dwg::app
