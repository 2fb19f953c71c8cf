#include "recording/recording_interface.hpp"

#include "rhi/vulkan_selection.hpp"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace rhi {

RecordingInterface::RecordingInterface(const RecordingInterfaceReport& report) : report(report) {
    for (const RecordingDeviceReport& device : report.devices) {
        deviceNames.push_back(device.description.name);
    }
}

RecordingInterface::~RecordingInterface() = default;

std::unique_ptr<RenderDevice> RecordingInterface::createDevice(const std::string& preferredDeviceName) {
    if (report.devices.empty()) {
        std::fprintf(stderr, "Unable to find devices that support Vulkan.\n");
        return nullptr;
    }
    std::vector<PhysicalDeviceCandidate> candidates;
    for (const RecordingDeviceReport& device : report.devices) {
        candidates.push_back(
            {device.description.name, static_cast<uint32_t>(device.description.type), device.apiVersion});
    }
    const auto chosen = choosePhysicalDevice(candidates, preferredDeviceName);
    if (!chosen.has_value()) {
        std::fprintf(stderr, "Unable to find a device with the required features.\n");
        return nullptr;
    }
    std::unique_ptr<RecordingDevice> device;
    try {
        device = std::make_unique<RecordingDevice>(report.devices[*chosen], this);
    } catch (const std::runtime_error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return nullptr;
    }
    std::lock_guard lock(mutex);
    liveDevices.push_back(device.get());
    return device;
}

const std::vector<std::string>& RecordingInterface::getDeviceNames() const {
    return deviceNames;
}

const RenderInterfaceCapabilities& RecordingInterface::getCapabilities() const {
    return report.capabilities;
}

RecordingDevice* RecordingInterface::lastDevice() const {
    std::lock_guard lock(mutex);
    return liveDevices.empty() ? nullptr : liveDevices.back();
}

void RecordingInterface::forget(RecordingDevice* device) {
    std::lock_guard lock(mutex);
    liveDevices.erase(std::remove(liveDevices.begin(), liveDevices.end(), device), liveDevices.end());
}

} // namespace rhi
