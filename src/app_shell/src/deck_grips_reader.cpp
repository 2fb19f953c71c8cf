#include "app_shell/deck_grips.hpp"
#include "app_shell/deck_grips_protocol.hpp"

#include "deck_grips_buttons.hpp"

#include <linux/hidraw.h>
#include <linux/input.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace dwg::deck_grips {

namespace {

using Clock = std::chrono::steady_clock;
namespace proto = protocol;

constexpr int evdev_nodes = 64;
constexpr int hidraw_nodes = 32;
constexpr std::size_t raw_candidate_count = 8;
constexpr int source_evdev = 8;
constexpr int source_none = 9;
constexpr auto scan_interval = std::chrono::seconds(2);
constexpr int open_flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
// Room for a folder prefix and a node number; a longer prefix is cut and finds nothing.
constexpr std::size_t path_capacity = 512;

struct Held {
    bool l4 = false;
    bool r4 = false;
    bool l5 = false;
    bool r5 = false;
    bool select = false;
};

struct RawCandidate {
    int fd = -1;
    char path[path_capacity] = {};
    bool valid = false; // a state report has been seen
    Held held;
};

// The reader's state: main thread only (poll, use_device_access).
DeviceAccess access;
int event_fd = -1;
bool evdev_lower_available = false;
Held evdev_held;
std::array<RawCandidate, raw_candidate_count> raw;
Clock::time_point next_scan{};
int published_source = source_none;
bool raw_reported = false;
bool unavailable_reported = false;

void node_path(char (&path)[path_capacity], const std::string& prefix, int number) {
    std::snprintf(path, path_capacity, "%s%d", prefix.c_str(), number);
}

bool has_key(const std::uint8_t (&bits)[proto::key_bitmap_size], unsigned code) {
    return (bits[code / 8] & (1u << (code % 8))) != 0;
}

bool any_raw_open() {
    for (const RawCandidate& candidate : raw) {
        if (candidate.fd >= 0) {
            return true;
        }
    }
    return false;
}

int first_valid_raw() {
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i].fd >= 0 && raw[i].valid) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int current_source() {
    const int valid = first_valid_raw();
    if (valid >= 0) {
        return valid;
    }
    return event_fd >= 0 ? source_evdev : source_none;
}

Edges held_snapshot(int source) {
    Edges edges;
    const bool from_raw = source < source_evdev;
    const Held& held = from_raw ? raw[static_cast<std::size_t>(source)].held : evdev_held;
    edges.l4_held = held.l4;
    edges.r4_held = held.r4;
    edges.l5_held = held.l5;
    edges.r5_held = held.r5;
    edges.select_held = held.select;
    edges.upper_available = from_raw || event_fd >= 0;
    edges.lower_available = from_raw || (event_fd >= 0 && evdev_lower_available);
    return edges;
}

void publish(SnapshotCallback callback) {
    const int source = current_source();
    if (callback == nullptr) {
        published_source = source;
        return;
    }
    if (source != published_source) {
        callback(Edges{});
        published_source = source;
    }
    callback(held_snapshot(source));
}

// A matching evdev node becomes the device; anything else is closed.
void scan_evdev(int& last_error) {
    for (int number = 0; number < evdev_nodes && event_fd < 0; ++number) {
        char path[path_capacity];
        node_path(path, access.evdev_prefix, number);
        const int fd = access.open_node(path, open_flags);
        if (fd < 0) {
            if (errno != ENOENT) {
                last_error = errno;
            }
            continue;
        }
        input_id id{};
        std::uint8_t keys[proto::key_bitmap_size] = {};
        const bool matches = access.identity_ioctl(fd, proto::request_evdev_id, &id) >= 0 &&
                             id.vendor == handheld_vendor && id.product == handheld_product &&
                             access.identity_ioctl(fd, proto::request_evdev_key_bits, keys) >= 0 &&
                             has_key(keys, proto::key_l4) && has_key(keys, proto::key_r4);
        if (!matches) {
            close(fd);
            continue;
        }
        event_fd = fd;
        evdev_lower_available = has_key(keys, proto::key_l5) && has_key(keys, proto::key_r5);
        unavailable_reported = false;
        std::fprintf(stderr, "DWG_CONTROLLER deck_grips=evdev path=%s\n", path);
    }
}

// Every matching raw node is kept, up to the number of candidate slots.
void scan_hidraw(int& last_error) {
    std::size_t kept = 0;
    for (int number = 0; number < hidraw_nodes; ++number) {
        char path[path_capacity];
        node_path(path, access.hidraw_prefix, number);
        const int fd = access.open_node(path, open_flags);
        if (fd < 0) {
            if (errno != ENOENT) {
                last_error = errno;
            }
            continue;
        }
        hidraw_devinfo info{};
        const bool matches = access.identity_ioctl(fd, proto::request_hidraw_info, &info) >= 0 &&
                             static_cast<std::uint16_t>(info.vendor) == handheld_vendor &&
                             static_cast<std::uint16_t>(info.product) == handheld_product;
        RawCandidate* slot = nullptr;
        for (RawCandidate& candidate : raw) {
            if (candidate.fd < 0) {
                slot = &candidate;
                break;
            }
        }
        if (!matches || slot == nullptr) {
            close(fd);
            continue;
        }
        slot->fd = fd;
        std::memcpy(slot->path, path, sizeof path);
        slot->valid = false;
        slot->held = {};
        unavailable_reported = false;
        ++kept;
    }
    if (kept > 0) {
        std::fprintf(stderr, "DWG_CONTROLLER deck_grips=raw_hid_candidates count=%zu\n", kept);
    }
}

void scan() {
    int last_error = 0;
    if (event_fd < 0) {
        scan_evdev(last_error);
    }
    if (event_fd < 0 || !evdev_lower_available) {
        scan_hidraw(last_error);
    }
    if (event_fd < 0 && !any_raw_open() && !unavailable_reported) {
        std::fprintf(stderr, "DWG_CONTROLLER deck_grips=unavailable error=%d\n", last_error);
        unavailable_reported = true;
    }
}

void press(bool& held, bool now_down, bool& pressed) {
    if (now_down && !held) {
        pressed = true;
    }
    held = now_down;
}

void close_evdev(int error, SnapshotCallback callback) {
    std::fprintf(stderr, "DWG_CONTROLLER deck_grips=evdev_disconnected error=%d\n", error);
    close(event_fd);
    event_fd = -1;
    evdev_held = {};
    evdev_lower_available = false;
    publish(callback);
}

void read_evdev(SnapshotCallback callback, Edges& pressed) {
    for (;;) {
        input_event event{};
        const ssize_t count = read(event_fd, &event, sizeof event);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        }
        if (count <= 0) {
            close_evdev(count < 0 ? errno : 0, callback);
            return;
        }
        if (static_cast<std::size_t>(count) < sizeof event) {
            return; // a short read: what follows is read next poll
        }
        if (event.type != proto::event_type_key) {
            continue;
        }
        const bool down = event.value != 0;
        const bool went_down = event.value == 1;
        switch (event.code) {
        case proto::key_l4:
            evdev_held.l4 = down;
            pressed.l4_pressed |= went_down;
            break;
        case proto::key_r4:
            evdev_held.r4 = down;
            pressed.r4_pressed |= went_down;
            break;
        case proto::key_l5:
            evdev_held.l5 = down;
            pressed.l5_pressed |= went_down;
            break;
        case proto::key_r5:
            evdev_held.r5 = down;
            pressed.r5_pressed |= went_down;
            break;
        case proto::key_select:
            evdev_held.select = down;
            pressed.select_pressed |= went_down;
            break;
        default:
            break;
        }
        if (first_valid_raw() < 0) {
            publish(callback);
        }
    }
}

bool is_state_report(const std::uint8_t* report, ssize_t count) {
    return count == static_cast<ssize_t>(proto::raw_report_size) &&
           std::memcmp(report, proto::raw_report_header, sizeof proto::raw_report_header) == 0;
}

void decode_report(RawCandidate& candidate, const std::uint8_t* report, Edges& pressed) {
    press(candidate.held.l4, (report[13] & 0x02) != 0, pressed.l4_pressed);
    press(candidate.held.r4, (report[13] & 0x04) != 0, pressed.r4_pressed);
    press(candidate.held.select, (report[9] & 0x10) != 0, pressed.select_pressed);
    press(candidate.held.l5, (report[9] & 0x80) != 0, pressed.l5_pressed);
    press(candidate.held.r5, (report[10] & 0x01) != 0, pressed.r5_pressed);
}

void close_raw(RawCandidate& candidate, int error, SnapshotCallback callback) {
    std::fprintf(stderr, "DWG_CONTROLLER deck_grips=disconnected path=%s error=%d\n", candidate.path, error);
    close(candidate.fd);
    candidate = RawCandidate{};
    if (!any_raw_open()) {
        raw_reported = false;
    }
    publish(callback);
}

void read_raw(std::size_t index, SnapshotCallback callback, Edges& pressed) {
    RawCandidate& candidate = raw[index];
    for (;;) {
        // Larger than a report, so that a longer one shows its length and is ignored.
        std::uint8_t report[proto::raw_report_size * 2];
        const ssize_t count = read(candidate.fd, report, sizeof report);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        }
        if (count <= 0) {
            close_raw(candidate, count < 0 ? errno : 0, callback);
            return;
        }
        if (!is_state_report(report, count)) {
            continue;
        }
        if (!candidate.valid) {
            candidate.valid = true;
            if (!raw_reported) {
                std::fprintf(stderr, "DWG_CONTROLLER deck_grips=raw_hid path=%s\n", candidate.path);
                raw_reported = true;
            }
        }
        decode_report(candidate, report, pressed);
        if (first_valid_raw() == static_cast<int>(index)) {
            publish(callback);
        }
    }
}

} // namespace

Edges poll(SnapshotCallback callback) noexcept {
    const Clock::time_point now = access.now();
    if (!(event_fd >= 0 && evdev_lower_available) && !any_raw_open() && now >= next_scan) {
        next_scan = now + scan_interval;
        scan();
    }
    Edges pressed;
    if (event_fd >= 0) {
        read_evdev(callback, pressed);
    }
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i].fd >= 0) {
            read_raw(i, callback, pressed);
        }
    }
    publish(callback);

    Edges result = held_snapshot(published_source);
    result.l4_pressed = pressed.l4_pressed;
    result.r4_pressed = pressed.r4_pressed;
    result.select_pressed = pressed.select_pressed;
    result.l5_pressed = pressed.l5_pressed;
    result.r5_pressed = pressed.r5_pressed;
    return result;
}

void use_device_access(const DeviceAccess& replacement) {
    if (event_fd >= 0) {
        close(event_fd);
    }
    for (const RawCandidate& candidate : raw) {
        if (candidate.fd >= 0) {
            close(candidate.fd);
        }
    }
    access = replacement;
    event_fd = -1;
    evdev_lower_available = false;
    evdev_held = {};
    raw = {};
    next_scan = {};
    published_source = source_none;
    raw_reported = false;
    unavailable_reported = false;
    forget_previous_buttons();
}

} // namespace dwg::deck_grips
