#include "launcher_window.hpp"

#include "test_support/run_program.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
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

// Runs `read` with this connection's request errors ignored: the window may go at any time, and a
// failed request is an answer here, not the end of the caller.
template <typename Read>
void ignoring_errors(Display* display, Read read) {
    const XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    read();
    XSync(display, False);
    XSetErrorHandler(previous);
}

// Runs `read` on a connection of its own, its request errors ignored.
template <typename Read>
void with_display(Read read) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return;
    ignoring_errors(display, [&] { read(display); });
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

// A shared-memory segment, marked for removal as soon as made so that it goes with the process
// however that ends (the X server can still attach it while this process holds it).
struct Segment {
    XShmSegmentInfo info{};
    std::size_t size = 0;

    static std::unique_ptr<Segment> make(std::size_t bytes) {
        const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (id < 0) return nullptr;
        void* address = shmat(id, nullptr, 0);
        shmctl(id, IPC_RMID, nullptr);
        if (address == reinterpret_cast<void*>(-1)) return nullptr;
        auto segment = std::make_unique<Segment>();
        segment->info = XShmSegmentInfo{0, id, static_cast<char*>(address), False};
        segment->size = bytes;
        return segment;
    }
    ~Segment() { shmdt(info.shmaddr); }
};

} // namespace

struct WindowReader::Connection {
    Display* display = XOpenDisplay(nullptr);
    bool shared_memory = display != nullptr && XShmQueryExtension(display);
    std::unique_ptr<Segment> segment; // attached to the server while held

    ~Connection() {
        if (display == nullptr) return;
        if (segment) ignoring_errors(display, [&] { XShmDetach(display, &segment->info); });
        XCloseDisplay(display);
    }

    // A segment of at least `bytes` the server has attached; none when the server cannot attach one
    // (another machine's or another user's), after which the pixels come through the connection.
    Segment* attached(std::size_t bytes) {
        if (segment && segment->size >= bytes) return segment.get();
        if (segment) XShmDetach(display, &segment->info);
        segment = Segment::make(bytes);
        if (segment) {
            XShmAttach(display, &segment->info);
            XSync(display, False);
        }
        return segment.get();
    }

    // The root window's pixels in [x, y, x + width, y + height), or null. The image is the caller's to
    // give to `XDestroyImage` after clearing the data of one that holds the segment's.
    XImage* read_root(int x, int y, unsigned width, unsigned height) {
        const Window root = DefaultRootWindow(display);
        if (shared_memory) {
            const int screen = DefaultScreen(display);
            XImage* image = XShmCreateImage(display, DefaultVisual(display, screen),
                                            unsigned(DefaultDepth(display, screen)), ZPixmap, nullptr, nullptr, width, height);
            Segment* pixels = image != nullptr ? attached(std::size_t(image->bytes_per_line) * height) : nullptr;
            if (pixels != nullptr) {
                image->data = pixels->info.shmaddr;
                image->obdata = reinterpret_cast<char*>(&pixels->info);
                if (XShmGetImage(display, root, image, x, y, AllPlanes)) return image;
                shared_memory = false; // the server could not attach it
                image->data = nullptr;
            }
            if (image != nullptr) XDestroyImage(image);
        }
        return XGetImage(display, root, x, y, width, height, AllPlanes, ZPixmap);
    }
};

WindowReader::WindowReader() : connection_(std::make_unique<Connection>()) {}
WindowReader::~WindowReader() = default;

void WindowReader::read(unsigned long window, WindowPicture& picture) {
    picture.width = picture.height = picture.left = picture.top = picture.right = picture.bottom = 0;
    picture.rgb.clear();
    Display* display = connection_->display;
    if (display == nullptr) return;
    ignoring_errors(display, [&] {
        const std::optional<Placement> shown = placement(display, window);
        if (!shown) return;
        // Read through the root window: the window can be larger than the virtual screen, and only its
        // part on the screen can be read.
        const int x0 = std::max(shown->left, 0), y0 = std::max(shown->top, 0);
        const int x1 = std::min(shown->left + shown->width, shown->screen_width);
        const int y1 = std::min(shown->top + shown->height, shown->screen_height);
        XImage* image = x1 > x0 && y1 > y0 ? connection_->read_root(x0, y0, static_cast<unsigned>(x1 - x0),
                                                                    static_cast<unsigned>(y1 - y0))
                                           : nullptr;
        if (image == nullptr) return;
        picture.width = shown->width, picture.height = shown->height;
        picture.left = x0 - shown->left, picture.top = y0 - shown->top;
        picture.right = x1 - shown->left, picture.bottom = y1 - shown->top;
        const std::size_t columns = std::size_t(x1 - x0), rows = std::size_t(y1 - y0);
        picture.rgb.resize(columns * rows);
        // A 32-bit little-endian image (the virtual server's) is read row by row, any other through
        // Xlib's per-pixel conversion.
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
        if (image->obdata != nullptr) image->data = nullptr; // the segment's, kept for the next read
        XDestroyImage(image);
    });
}

void WindowPicture::bgra(std::vector<std::uint8_t>& bytes) const {
    bytes.assign(std::size_t(width) * std::size_t(height) * 4, 0);
    for (std::size_t at = 3; at < bytes.size(); at += 4) bytes[at] = 0xFF;
    for (int y = top; y < bottom; ++y) {
        std::uint8_t* pixel = &bytes[(std::size_t(y) * std::size_t(width) + std::size_t(left)) * 4];
        for (int x = left; x < right; ++x, pixel += 4) {
            const std::uint32_t colour = at(x, y);
            pixel[0] = std::uint8_t(colour), pixel[1] = std::uint8_t(colour >> 8), pixel[2] = std::uint8_t(colour >> 16);
        }
    }
}

LauncherInk launcher_ink(const WindowPicture& picture) {
    LauncherInk counted;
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
