// A test that mixes drivers fails plainly: the recording driver refuses a Vulkan object instead of
// casting it blindly.
#include "gpu_fixture.hpp"
#include "recording/recording_command_list.hpp"
#include "recording/recording_device.hpp"
#include "texture_descs.hpp"

#include <gtest/gtest.h>

namespace {

using MixedDriversTest = rhi_test::GpuTest;

TEST_F(MixedDriversTest, ARecordedBarrierRefusesAVulkanTexture) {
    auto vulkanDevice = renderInterface->createDevice("");
    ASSERT_NE(vulkanDevice, nullptr);
    auto vulkanTexture =
        vulkanDevice->createTexture(rhi_test::make2D(8, 8, rhi::RenderFormat::R8G8B8A8_UNORM, rhi::RenderTextureFlag::NONE));

    rhi::RecordingDevice recordingDevice;
    auto queue = recordingDevice.createCommandQueue(rhi::RenderCommandListType::DIRECT);
    auto list = queue->createCommandList();
    list->begin();
    const rhi::RenderTextureBarrier barrier{vulkanTexture.get(), rhi::RenderTextureLayout::COPY_DEST};
    EXPECT_EQ(rhi_test::thrownText<std::invalid_argument>(
                  [&] { list->barriers(rhi::RenderBarrierStage::COPY, nullptr, 0, &barrier, 1); }, {}),
              "Recording device was given a texture that it did not create (another driver's or another device's "
              "object)");
    EXPECT_EQ(rhi::recordedCommandNames(static_cast<rhi::RecordingCommandList&>(*list).commands),
              std::vector<std::string>{"Begin"});
}

} // namespace
