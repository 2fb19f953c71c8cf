#pragma once

#include <cstddef>
#include <cstdint>

// What the handheld's devices speak: the evdev key codes of its grips and select, the size of an
// input event and of a raw HID state report, and the identity requests. Written out here, checked
// against the kernel's headers where they define them.
namespace dwg::deck_grips::protocol {

inline constexpr std::uint16_t event_type_key = 0x01;
inline constexpr std::uint16_t key_l4 = 0x224;
inline constexpr std::uint16_t key_r4 = 0x225;
inline constexpr std::uint16_t key_l5 = 0x226;
inline constexpr std::uint16_t key_r5 = 0x227;
inline constexpr std::uint16_t key_select = 0x13A;

// struct input_event on a 64-bit system: a timeval, then type, code and value.
inline constexpr std::size_t input_event_size = 24;
// The key bitmap asked for: enough bits for the grip codes.
inline constexpr std::size_t key_bitmap_size = 72;

inline constexpr std::size_t raw_report_size = 64;
inline constexpr std::uint8_t raw_report_header[4] = {0x01, 0x00, 0x09, 0x40};

// _IOR('E', 0x02, struct input_id), _IOC(_IOC_READ, 'E', 0x20 + EV_KEY, 72) and
// _IOR('H', 0x03, struct hidraw_devinfo).
inline constexpr unsigned long request_evdev_id = 0x80084502ul;
inline constexpr unsigned long request_evdev_key_bits = 0x80484521ul;
inline constexpr unsigned long request_hidraw_info = 0x80084803ul;

} // namespace dwg::deck_grips::protocol
