#include "launcher_window.hpp"

#include "test_support/run_program.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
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

namespace {

// Runs `read` on a connection of its own whose request errors are ignored: the window may go at any
// time, and a failed request is an answer here, not the end of the caller.
template <typename Read>
void with_display(Read read) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return;
    const XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    read(display);
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
}

// Where the shown window lies on the root window, with the screen's size; none while it is not shown.
struct Placement {
    int left, top, width, height, screen_width, screen_height;
};
std::optional<Placement> placement(Display* display, unsigned long window) {
    XWindowAttributes attributes{}, screen{};
    Window child = 0;
    int left = 0, top = 0;
    if (XGetWindowAttributes(display, window, &attributes) == 0 || attributes.map_state != IsViewable ||
        XGetWindowAttributes(display, DefaultRootWindow(display), &screen) == 0 ||
        XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &left, &top, &child) == 0) {
        return std::nullopt;
    }
    return Placement{left, top, attributes.width, attributes.height, screen.width, screen.height};
}

} // namespace

WindowPicture window_picture(unsigned long window) {
    WindowPicture picture;
    with_display([&](Display* display) {
        const std::optional<Placement> shown = placement(display, window);
        if (!shown) return;
        // Read through the root window: the window can be larger than the virtual screen, and only its
        // part on the screen can be read.
        const int x0 = std::max(shown->left, 0), y0 = std::max(shown->top, 0);
        const int x1 = std::min(shown->left + shown->width, shown->screen_width);
        const int y1 = std::min(shown->top + shown->height, shown->screen_height);
        XImage* image = x1 > x0 && y1 > y0 ? XGetImage(display, DefaultRootWindow(display), x0, y0,
                                                       static_cast<unsigned>(x1 - x0), static_cast<unsigned>(y1 - y0),
                                                       AllPlanes, ZPixmap)
                                           : nullptr;
        if (image == nullptr) return;
        picture = {shown->width, shown->height, x0 - shown->left, y0 - shown->top, x1 - shown->left, y1 - shown->top, {}};
        const std::size_t columns = std::size_t(x1 - x0), rows = std::size_t(y1 - y0);
        picture.rgb.resize(columns * rows);
        // The tests poll the window many times a second: a 32-bit little-endian image (the virtual
        // server's) is read row by row, any other through Xlib's per-pixel conversion.
        const bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst && image->red_mask == 0xFF0000 &&
                            image->green_mask == 0xFF00 && image->blue_mask == 0xFF;
        for (std::size_t y = 0; y < rows; ++y) {
            std::uint32_t* row = picture.rgb.data() + y * columns;
            if (direct) {
                std::memcpy(row, image->data + y * std::size_t(image->bytes_per_line), columns * 4);
                for (std::size_t x = 0; x < columns; ++x) row[x] &= 0xFFFFFF;
            } else {
                for (std::size_t x = 0; x < columns; ++x) {
                    row[x] = static_cast<std::uint32_t>(XGetPixel(image, int(x), int(y)) & 0xFFFFFF);
                }
            }
        }
        XDestroyImage(image);
    });
    return picture;
}

std::vector<std::uint8_t> WindowPicture::bgra() const {
    std::vector<std::uint8_t> bytes(std::size_t(width) * std::size_t(height) * 4);
    for (std::size_t at = 3; at < bytes.size(); at += 4) bytes[at] = 0xFF;
    for (int y = top; y < bottom; ++y) {
        std::uint8_t* pixel = &bytes[(std::size_t(y) * std::size_t(width) + std::size_t(left)) * 4];
        for (int x = left; x < right; ++x, pixel += 4) {
            const std::uint32_t colour = at(x, y);
            pixel[0] = std::uint8_t(colour), pixel[1] = std::uint8_t(colour >> 8), pixel[2] = std::uint8_t(colour >> 16);
        }
    }
    return bytes;
}

LauncherInk launcher_ink(unsigned long window) {
    LauncherInk counted;
    const WindowPicture picture = window_picture(window);
    for (int y = picture.top; y < picture.bottom; ++y) {
        for (int x = picture.left; x < picture.right; ++x) {
            const std::uint32_t pixel = picture.at(x, y);
            const Rgb rgb{static_cast<int>(pixel >> 16), static_cast<int>((pixel >> 8) & 0xFF),
                          static_cast<int>(pixel & 0xFF)};
            count(counted, rgb, y < picture.height / 2);
        }
    }
    return counted;
}

std::optional<Rgb8> window_pixel(unsigned long window, int x, int y) {
    std::optional<Rgb8> colour;
    with_display([&](Display* display) {
        const std::optional<Placement> shown = placement(display, window);
        const int screen_x = shown ? shown->left + x : -1, screen_y = shown ? shown->top + y : -1;
        if (!shown || screen_x < 0 || screen_y < 0 || screen_x >= shown->screen_width ||
            screen_y >= shown->screen_height) {
            return;
        }
        // Read through the root window: only the window's part on the screen can be read.
        if (XImage* image = XGetImage(display, DefaultRootWindow(display), screen_x, screen_y, 1, 1, AllPlanes, ZPixmap)) {
            const unsigned long pixel = XGetPixel(image, 0, 0);
            colour = Rgb8{static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>((pixel >> 8) & 0xFF),
                          static_cast<int>(pixel & 0xFF)};
            XDestroyImage(image);
        }
    });
    return colour;
}

void park_pointer() {
    with_display([](Display* display) {
        const Window root = DefaultRootWindow(display);
        XWindowAttributes screen{};
        if (XGetWindowAttributes(display, root, &screen) != 0) {
            XWarpPointer(display, None, root, 0, 0, 0, 0, screen.width - 1, screen.height - 1);
        }
    });
}

bool ask_to_close(unsigned long window) {
    bool sent = false;
    // The window may be gone already (the program quitting): the request then fails harmlessly.
    with_display([&](Display* display) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &event);
        sent = true;
    });
    return sent;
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
