#include "app_shell/deck_grips.hpp"
#include "app_shell/deck_grips_protocol.hpp"

#include <fcntl.h>
#include <linux/hidraw.h>
#include <linux/input.h>
#include <sys/ioctl.h>

namespace dwg::deck_grips {

namespace protocol {
static_assert(event_type_key == EV_KEY);
static_assert(key_select == BTN_SELECT);
static_assert(key_l4 == BTN_DPAD_RIGHT + 1, "the grips follow the d-pad buttons");
static_assert(key_r5 < key_bitmap_size * 8 && key_bitmap_size * 8 <= KEY_CNT);
static_assert(input_event_size == sizeof(input_event));
static_assert(request_evdev_id == EVIOCGID);
static_assert(request_evdev_key_bits == EVIOCGBIT(EV_KEY, key_bitmap_size));
static_assert(request_hidraw_info == HIDIOCGRAWINFO);
} // namespace protocol

namespace {

int open_device(const char* path, int flags) { return ::open(path, flags); }

int device_ioctl(int fd, unsigned long request, void* answer) { return ::ioctl(fd, request, answer); }

} // namespace

DeviceAccess::DeviceAccess() : open_node(&open_device), identity_ioctl(&device_ioctl) {}

} // namespace dwg::deck_grips
