#include "app_shell/window_loss.hpp"

#include <SDL.h>
#include <SDL_syswm.h>

#include <X11/Xlib.h>

#include <atomic>
#include <cstdio>

namespace dwg::app {

namespace {

std::atomic<unsigned long> watched_window{0}; // the X window; 0 before the watch starts
// Main thread: the watched window and SDL's connection to its X server, until released.
SDL_Window* watched = nullptr;
Display* display = nullptr;
std::atomic<bool> lost{false};
std::atomic<int> x_errors{0};

// Set once by watch_window_loss, before the filter is installed.
SDL_EventFilter previous_filter = nullptr;
void* previous_userdata = nullptr;

int report_x_error(Display* connection, XErrorEvent* error) {
    const int earlier = x_errors.fetch_add(1);
    if (earlier == printed_x_error_limit) {
        std::fprintf(stderr, "X error (not fatal): more errors follow, not printed\n");
    }
    if (earlier < printed_x_error_limit) {
        char text[256] = {};
        XGetErrorText(connection, error->error_code, text, sizeof text);
        std::fprintf(stderr, "X error (not fatal): %s, request %u.%u, resource 0x%lx\n", text,
                     static_cast<unsigned>(error->request_code), static_cast<unsigned>(error->minor_code),
                     error->resourceid);
    }
    return 0;
}

int filter_system_events(void*, SDL_Event* event) {
    if (event->type == SDL_SYSWMEVENT) {
        const SDL_SysWMmsg* message = event->syswm.msg;
        if (message != nullptr && message->subsystem == SDL_SYSWM_X11 &&
            message->msg.x11.event.type == DestroyNotify &&
            message->msg.x11.event.xdestroywindow.window == watched_window.load()) {
            lost.store(true);
        }
        return 0;
    }
    return previous_filter != nullptr ? previous_filter(previous_userdata, event) : 1;
}

} // namespace

void watch_window_loss(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
        return;
    }
    XSetErrorHandler(report_x_error);
    watched = window;
    display = info.info.x11.display;
    watched_window.store(info.info.x11.window);
    lost.store(false);
    // A filter of an earlier watch, when SDL kept it, is this one: chaining to it would recurse.
    if (SDL_GetEventFilter(&previous_filter, &previous_userdata) != SDL_TRUE ||
        previous_filter == filter_system_events) {
        previous_filter = nullptr;
        previous_userdata = nullptr;
    }
    SDL_SetEventFilter(filter_system_events, nullptr);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

bool window_lost() {
    return lost.load();
}

bool release_watched_window() {
    if (watched == nullptr) {
        return false;
    }
    SDL_DestroyWindow(watched);
    XSync(display, False);
    watched = nullptr;
    display = nullptr;
    return true;
}

} // namespace dwg::app
