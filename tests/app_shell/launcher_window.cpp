#include "launcher_window.hpp"

#include "test_support/run_program.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

namespace launcher_window {

namespace {

// The launcher's theme colours: its page (Background1) and its title's ink (Primary).
struct Rgb {
    int r, g, b;
};
constexpr Rgb launcher_page{2, 7, 18};
constexpr Rgb launcher_title{29, 93, 226};

// Counts one pixel of the window; `top` when it lies in the window's top half.
void count(LauncherInk& counted, const Rgb& rgb, bool top) {
    const auto is = [&](const Rgb& colour) { return rgb.r == colour.r && rgb.g == colour.g && rgb.b == colour.b; };
    if (is(launcher_page)) ++counted.page;
    if (is(launcher_title)) ++(top ? counted.title_top : counted.title_bottom);
}

std::uint32_t little_endian(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value |= std::uint32_t(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return value;
}

} // namespace

unsigned long program_window(int pid) {
    const dwg::test::ProgramResult found = dwg::test::run_program(
        {"xdotool", "search", "--all", "--pid", std::to_string(pid), "--name", "^Starmoor Recompiled"});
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

WindowPicture window_picture(unsigned long window) {
    WindowPicture picture;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return picture;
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
            picture.width = attributes.width;
            picture.height = attributes.height;
            picture.visible_x = x0 - left;
            picture.visible_y = y0 - top;
            picture.visible_width = x1 - x0;
            picture.visible_height = y1 - y0;
            picture.rgb.resize(std::size_t(picture.visible_width) * picture.visible_height);
            for (int y = 0; y < picture.visible_height; ++y) {
                for (int x = 0; x < picture.visible_width; ++x) {
                    picture.rgb[std::size_t(y) * picture.visible_width + x] =
                        static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF);
                }
            }
            XDestroyImage(image);
        }
    }
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return picture;
}

LauncherInk launcher_ink(unsigned long window) {
    LauncherInk counted;
    const WindowPicture picture = window_picture(window);
    for (int y = picture.visible_y; y < picture.visible_y + picture.visible_height; ++y) {
        for (int x = picture.visible_x; x < picture.visible_x + picture.visible_width; ++x) {
            const std::uint32_t pixel = picture.at(x, y);
            const Rgb rgb{static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>((pixel >> 8) & 0xFF),
                          static_cast<int>(pixel & 0xFF)};
            count(counted, rgb, y < picture.height / 2);
        }
    }
    return counted;
}

std::optional<LauncherInk> captured_launcher_ink(const std::filesystem::path& capture) {
    std::ifstream in(capture, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    constexpr std::size_t header = 54;
    // The header is written first: its file size says when the rows are all there.
    if (bytes.size() < header || bytes.compare(0, 2, "BM") != 0 || little_endian(bytes, 2) != bytes.size()) {
        return std::nullopt;
    }
    const std::uint32_t width = little_endian(bytes, 18);
    const std::uint32_t height = 0u - little_endian(bytes, 22); // negative: rows top-down
    if (std::uint64_t(width) * height * 4 + header != bytes.size()) return std::nullopt;
    LauncherInk counted;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::size_t at = header + (std::size_t(y) * width + x) * 4;
            const Rgb rgb{static_cast<unsigned char>(bytes[at + 2]), static_cast<unsigned char>(bytes[at + 1]),
                          static_cast<unsigned char>(bytes[at])};
            count(counted, rgb, y < height / 2);
        }
    }
    return counted;
}

} // namespace launcher_window
