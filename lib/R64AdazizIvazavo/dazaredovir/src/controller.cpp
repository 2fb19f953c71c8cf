#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

#include "controller_internal.hpp"
#include "dazaredovir/events.hpp"
#include "dazaredovir/input.hpp"
#include "dazaredovir/threads.hpp"

namespace dazaredovir {

namespace {

std::mutex callbacks_mutex;
input::callbacks_t installed{}; // guarded by callbacks_mutex

// 0 until osContInit; guest threads only, one at a time.
std::atomic<int32_t> max_controllers{0};

input::callbacks_t callbacks() {
    std::lock_guard lock(callbacks_mutex);
    return installed;
}

OSContStatus* status_record(uint8_t* rdram, uint32_t status, int channel) {
    return reinterpret_cast<OSContStatus*>(guest_ptr(rdram, status + 4 * static_cast<uint32_t>(channel)));
}

int32_t* pfs_channel(uint8_t* rdram, uint32_t pfs) {
    return reinterpret_cast<int32_t*>(guest_ptr(rdram, pfs + 8));
}

void report_channels(uint8_t* rdram, uint32_t status, uint8_t* bit_pattern) {
    input::callbacks_t table = callbacks();
    for (int channel = 0; channel < max_controllers.load(); ++channel) {
        OSContStatus* record = status_record(rdram, status, channel);
        input::connected_device_info_t info{0, 0};
        if (table.connected_device != nullptr) {
            info = table.connected_device(channel);
        }
        if (info.device == 0) {
            record->err_no = CONT_NO_RESPONSE_ERROR;
            continue;
        }
        record->err_no = 0;
        record->status = info.pak != 0 ? 1 : 0;
        record->type = info.device == 1 ? 5 : 0;
        if (bit_pattern != nullptr) {
            *bit_pattern |= static_cast<uint8_t>(1u << channel);
        }
    }
}

void set_rumble(uint8_t* rdram, uint32_t pfs, bool on) {
    if (auto* rumble = callbacks().set_rumble) {
        rumble(*pfs_channel(rdram, pfs), on);
    }
}

} // namespace

namespace input {

void set_callbacks(const callbacks_t& table) {
    std::lock_guard lock(callbacks_mutex);
    installed = table;
}

} // namespace input

void convert_to_n64_range(float x, float y, int8_t& out_x, int8_t& out_y) {
    constexpr float pi = 3.14159265358979323846f;
    float magnitude = std::min(1.0f, std::sqrt(x * x + y * y));
    float angle = std::atan2(y, x);
    // The angle to the nearest axis, 0 .. pi/4.
    float to_axis = std::fmod(2.0f * pi + angle, pi / 2.0f);
    if (to_axis > pi / 4.0f) {
        to_axis = pi / 2.0f - to_axis;
    }
    float sine_argument = pi - to_axis - 1.3941457f;
    double edge = std::sin(static_cast<double>(sine_argument));
    float scale = static_cast<float>(80.72390081142709 / edge) * magnitude;
    out_x = static_cast<int8_t>(static_cast<int>(std::cos(angle) * scale));
    out_y = static_cast<int8_t>(static_cast<int>(std::sin(angle) * scale));
}

void measure_input_latency() {}

void detail::forget_controller_init() { max_controllers.store(0); }

} // namespace dazaredovir

using namespace dazaredovir;

extern "C" int32_t osContInit(uint8_t* rdram, uint32_t, uint8_t* bit_pattern, uint32_t status) {
    *bit_pattern = 0;
    max_controllers.store(max_channels);
    report_channels(rdram, status, bit_pattern);
    return 0;
}

extern "C" int32_t osContReset(uint8_t*, uint32_t, uint32_t) {
    return 0;
}

extern "C" int32_t osContStartQuery(uint8_t*, uint32_t) {
    send_si_message();
    return 0;
}

extern "C" void osContGetQuery(uint8_t* rdram, uint32_t status) {
    report_channels(rdram, status, nullptr);
}

extern "C" int32_t osContStartReadData(uint8_t*, uint32_t) {
    if (auto* poll = callbacks().poll_inputs) {
        poll();
    }
    send_si_message();
    return 0;
}

extern "C" void osContGetReadData(OSContPad* pads) {
    input::callbacks_t table = callbacks();
    for (int channel = 0; channel < max_controllers.load(); ++channel) {
        uint16_t buttons = 0;
        float x = 0.0f;
        float y = 0.0f;
        OSContPad& pad = pads[channel];
        bool connected = table.connected_device != nullptr && table.connected_device(channel).device != 0;
        if (connected && table.get_input != nullptr && table.get_input(channel, &buttons, &x, &y)) {
            convert_to_n64_range(x, y, pad.stick_x, pad.stick_y);
            pad.err_no = 0;
            pad.button = buttons;
        } else {
            pad.err_no = CONT_NO_RESPONSE_ERROR;
            pad.button = 0;
            pad.stick_x = 0;
            pad.stick_y = 0;
        }
    }
}

extern "C" int32_t osContSetCh(uint8_t*, uint8_t channels) {
    max_controllers.store(std::min<int32_t>(channels, max_channels));
    return 0;
}

extern "C" int32_t osMotorInit(uint8_t* rdram, uint32_t, uint32_t pfs, int32_t channel) {
    *pfs_channel(rdram, pfs) = channel;
    return 0;
}

extern "C" int32_t osMotorStart(uint8_t* rdram, uint32_t pfs) {
    set_rumble(rdram, pfs, true);
    return 0;
}

extern "C" int32_t osMotorStop(uint8_t* rdram, uint32_t pfs) {
    set_rumble(rdram, pfs, false);
    return 0;
}

extern "C" int32_t __osMotorAccess(uint8_t* rdram, uint32_t pfs, int32_t flag) {
    set_rumble(rdram, pfs, flag != 0);
    return 0;
}
