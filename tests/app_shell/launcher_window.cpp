#include "launcher_window.hpp"

#include "test_support/run_program.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <string>

namespace launcher_window {

namespace {

// The launcher's theme colours: its page (Background1) and its title's ink (Primary).
struct Rgb {
    int r, g, b;
};
constexpr Rgb launcher_page{2, 7, 18};
constexpr Rgb launcher_title{29, 93, 226};

} // namespace

unsigned long program_window() {
    const dwg::test::ProgramResult found =
        dwg::test::run_program({"xdotool", "search", "--name", "^Starmoor Recompiled"});
    return found.exited && found.status == 0 && !found.out.empty() ? std::stoul(found.out) : 0;
}

bool ask_to_close(unsigned long window) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    XCloseDisplay(display);
    return true;
}

LauncherInk launcher_ink(unsigned long window) {
    LauncherInk counted;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return counted;
    // The window may go at any time: a failed request is an answer here, not the end of the caller.
    const XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    // Read through the root window: the window is larger than the virtual screen, and only its part
    // on the screen can be read.
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes{}, screen{};
    Window child = 0;
    int left = 0, top = 0;
    if (XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable &&
        XGetWindowAttributes(display, root, &screen) != 0 &&
        XTranslateCoordinates(display, window, root, 0, 0, &left, &top, &child) != 0) {
        const int x0 = std::max(left, 0), y0 = std::max(top, 0);
        const int x1 = std::min(left + attributes.width, screen.width);
        const int y1 = std::min(top + attributes.height, screen.height);
        XImage* image = x1 > x0 && y1 > y0 ? XGetImage(display, root, x0, y0, static_cast<unsigned>(x1 - x0),
                                                       static_cast<unsigned>(y1 - y0), AllPlanes, ZPixmap)
                                           : nullptr;
        if (image != nullptr) {
            for (int y = y0; y < y1; ++y) {
                for (int x = x0; x < x1; ++x) {
                    const unsigned long pixel = XGetPixel(image, x - x0, y - y0);
                    const Rgb rgb{static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>((pixel >> 8) & 0xFF),
                                  static_cast<int>(pixel & 0xFF)};
                    const auto is = [&](const Rgb& colour) {
                        return rgb.r == colour.r && rgb.g == colour.g && rgb.b == colour.b;
                    };
                    if (is(launcher_page)) ++counted.page;
                    if (is(launcher_title)) ++(y - top < attributes.height / 2 ? counted.title_top : counted.title_bottom);
                }
            }
            XDestroyImage(image);
        }
    }
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return counted;
}

} // namespace launcher_window
