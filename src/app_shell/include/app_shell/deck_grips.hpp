#pragma once

#include <chrono>
#include <string>

// The back grips (L4, R4, L5, R5) and select of the supported handheld, which the standard
// game-controller layer does not always report, read straight from the Linux input devices: the
// controller's evdev node when its key map has the grips, else its raw HID interfaces (only while
// the lower grips are missing). `poll` runs once per main-loop pass on the main thread and never
// waits: every descriptor is non-blocking, and devices are looked for at most every 2 seconds while
// none is open.
namespace dwg::deck_grips {

inline constexpr unsigned short handheld_vendor = 0x28DE;
inline constexpr unsigned short handheld_product = 0x1205;

// One poll's snapshot. `*_pressed`: went down during this poll; `*_held`: is down. The field order
// is fixed.
struct Edges {
    bool l4_pressed = false;
    bool r4_pressed = false;
    bool select_pressed = false;
    bool select_held = false;
    bool l5_pressed = false;
    bool r5_pressed = false;
    bool l5_held = false;
    bool r5_held = false;
    bool lower_available = false; // L5 and R5 are read from a device
    bool l4_held = false;
    bool upper_available = false; // L4, R4 and select are read from a device
    bool r4_held = false;

    friend bool operator==(const Edges&, const Edges&) = default;
};

using SnapshotCallback = void (*)(const Edges&);

// Reads everything pending and returns this poll's snapshot. The callback (may be null) receives
// held-state snapshots as they change, all pressed flags false; when the device they come from
// changes it first receives an all-false snapshot, so every button is released. Device problems are
// printed on stderr ("DWG_CONTROLLER deck_grips=…" lines) and release the buttons.
Edges poll(SnapshotCallback callback) noexcept;

// The shell's callback: the snapshot becomes the handheld's overlaid controller buttons (back,
// paddles 1 to 4) in the input layer, and each change an SDL button event through its event filter.
void apply_deck_snapshot(const Edges& snapshot);

// What the reader reaches outside itself. The program uses the defaults; tests give other folders,
// a clock of their own and nodes that are not devices.
struct DeviceAccess {
    std::string evdev_prefix = "/dev/input/event"; // followed by 0..63
    std::string hidraw_prefix = "/dev/hidraw";     // followed by 0..31
    std::chrono::steady_clock::time_point (*now)() = &std::chrono::steady_clock::now;
    // open(2) and the identity ioctl(2)s (EVIOCGID, EVIOCGBIT(EV_KEY), HIDIOCGRAWINFO), with their
    // results and errno.
    int (*open_node)(const char* path, int flags);
    int (*identity_ioctl)(int fd, unsigned long request, void* answer);

    DeviceAccess();
};

// Closes whatever the reader opened, forgets its state (the snapshot callback's included) and reads
// through `access` from now on.
void use_device_access(const DeviceAccess& access);

} // namespace dwg::deck_grips
