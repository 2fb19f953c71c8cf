#include <cmath>

#include "output_state.hpp"

namespace dwg::audio {

namespace {

constexpr size_t longest_name = 1024;

} // namespace

OutputDevices output_devices() {
    std::lock_guard lock(devices_mutex);
    return devices;
}

uint64_t output_revision() {
    return devices_revision.load();
}

bool select_output(const std::string& name) {
    if (name.size() > longest_name || name.find('\0') != std::string::npos) {
        return false;
    }
    {
        std::lock_guard lock(devices_mutex);
        if (name == devices.selected) {
            return true;
        }
        devices.selected = name;
        devices.revision = ++devices_revision;
    }
    reopen_device.store(true);
    wake_worker();
    return true;
}

void refresh_outputs() {
    reopen_device.store(true);
    wake_worker();
}

void test_output(double volume) {
    int percent = 0;
    if (std::isfinite(volume) && volume > 0) {
        percent = volume > 100 ? 100 : static_cast<int>(volume);
    }
    test_volume.store(percent);
    test_pending.store(true);
    wake_worker();
}

} // namespace dwg::audio
