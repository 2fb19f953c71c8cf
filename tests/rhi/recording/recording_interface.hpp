#pragma once

// The recording driver's RenderInterface: lists the devices of its report and creates recording
// devices from them by the Vulkan driver's choice rule (the preferred name first, else the best
// device type). No device at all, or none the rule accepts, gives null with the Vulkan driver's
// line on stderr. The interface outlives its devices.

#include "recording/recording_device.hpp"
#include "recording/recording_report.hpp"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace rhi {

class RecordingInterface : public RenderInterface {
public:
    const RecordingInterfaceReport report;

    explicit RecordingInterface(const RecordingInterfaceReport& report = {});
    ~RecordingInterface() override;
    RecordingInterface(const RecordingInterface&) = delete;
    RecordingInterface& operator=(const RecordingInterface&) = delete;

    std::unique_ptr<RenderDevice> createDevice(const std::string& preferredDeviceName) override;
    const std::vector<std::string>& getDeviceNames() const override;
    const RenderInterfaceCapabilities& getCapabilities() const override;

    // The newest device this interface created that still lives, or null: how a test reaches the
    // device that the code under test created and owns.
    RecordingDevice* lastDevice() const;

    // Called by devices as they go.
    void forget(RecordingDevice* device);

private:
    std::vector<std::string> deviceNames;
    mutable std::mutex mutex;
    std::vector<RecordingDevice*> liveDevices; // in creation order; guarded by mutex
};

} // namespace rhi
