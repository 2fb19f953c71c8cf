#pragma once

// The executable's window on the virtual X server, seen and handled from outside as a user and a
// window manager would: found by its process and title, its picture read back (from the X server or
// from the present diagnostics' capture), closed through the window manager's protocol. Shared by
// the executable's tests and the launcher start-up benchmark.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace launcher_window {

// The window of the program running as process `pid` (its title starts with the program's name), or
// 0 when there is none. Other tests may show windows of the same title meanwhile.
unsigned long program_window(int pid);

// Moves the pointer to the screen's bottom-right corner, off the menus: the virtual X server starts
// with it at the screen's centre, where it would hover (and so focus) a launcher entry.
void park_pointer();

// What a window manager sends when the user clicks the window's close button: WM_DELETE_WINDOW
// through WM_PROTOCOLS (the virtual X server has no window manager to send it). False when the
// display cannot be opened.
bool ask_to_close(unsigned long window);

// The window's picture as the X server holds it, in the window's own coordinates: the part of it on
// the screen (the window may be larger than the virtual screen). Nothing shows while the window
// cannot be read (not mapped yet, or gone).
struct WindowPicture {
    int width = 0, height = 0;                    // the window's size
    int left = 0, top = 0, right = 0, bottom = 0; // the part on the screen: [left, right) x [top, bottom)
    std::vector<std::uint32_t> rgb;               // 0xRRGGBB, row after row of that part

    bool empty() const { return rgb.empty(); }
    bool shows(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    // The pixel at window coordinates (x, y); 0 where the window does not show.
    std::uint32_t at(int x, int y) const {
        return shows(x, y) ? rgb[std::size_t(y - top) * std::size_t(right - left) + (x - left)] : 0;
    }
    // The whole window into `bytes` as a capture holds it (keeping their memory): B, G, R, A bytes
    // (A opaque), rows top to bottom, black where the window does not show.
    void bgra(std::vector<std::uint8_t>& bytes) const;
};

// A connection to the X server kept for many reads of a window's picture, as the tests and benchmarks
// poll it many times a second: the server copies the pixels into shared memory it keeps attached, so
// a read neither sends megabytes through the connection nor maps fresh memory (through the
// connection when the server cannot share memory). It must not outlive the X server.
class WindowReader {
  public:
    WindowReader();
    ~WindowReader();
    WindowReader(const WindowReader&) = delete;
    WindowReader& operator=(const WindowReader&) = delete;
    // The window's picture as the server holds it now, into `picture`, keeping its memory.
    void read(unsigned long window, WindowPicture& picture);

  private:
    struct Connection;
    std::unique_ptr<Connection> connection_;
};

// The launcher's picture as the X server holds it, counted in the launcher theme's colours: its
// page (Background1), and its title's ink (Primary) in the window's top half (the title sits
// centred at a quarter of the height) and bottom half. All zero while the window cannot be read
// (not mapped yet, or gone).
struct LauncherInk {
    long page = 0, title_top = 0, title_bottom = 0;
};
LauncherInk launcher_ink(const WindowPicture& picture);

// The colour the X server shows at (x, y) of the window, as red, green and blue; none while the
// window is not shown, or where that point lies off the screen.
struct Rgb8 {
    int r = 0, g = 0, b = 0;
    bool operator==(const Rgb8&) const = default;
};
std::optional<Rgb8> window_pixel(unsigned long window, int x, int y);

// The same count over a frame the present diagnostics captured (RE64_CAPTURE_*: a top-down 32-bit
// BMP in the swap chain's B, G, R, A order); none while the file is missing or not yet whole.
std::optional<LauncherInk> captured_launcher_ink(const std::filesystem::path& capture);

} // namespace launcher_window
