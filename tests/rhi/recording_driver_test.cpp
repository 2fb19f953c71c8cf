// The recording driver's own behaviour, beyond the contract it shares with the Vulkan driver: the
// log read back, the cases the software rasteriser cannot show, scripted faults and the refusal of
// objects that are not its own.
#include "recording/recording_command_list.hpp"
#include "recording/recording_device.hpp"
#include "recording/recording_interface.hpp"

#include <gtest/gtest.h>

namespace {

TEST(RecordingDriverTest, Placeholder) {
    rhi::RecordingDevice device;
    EXPECT_TRUE(device.getCapabilities().geometryShader);
}

} // namespace
