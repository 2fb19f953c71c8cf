// The render thread with real frame rendering on the software rasteriser, validation on: two
// hand-built workloads through the ring, one drawn as the game drew it and one generating frames at
// 120 Hz over a VI of 60 Hz, published to a stand-in present side and read back as a hand-worked
// table of their fill colours.

#include "fill_workload.hpp"
#include "frame_gpu_fixture.hpp"
#include "output_consumer.hpp"
#include "texture_cache_map_double.hpp"

#include "re64/frame/framebuffer_manager.hpp"
#include "re64/state/present_queue.hpp"
#include "re64/gpu/render_target.hpp"
#include "re64/gpu/render_target_manager.hpp"
#include "re64/frame/shared_queue_resources.hpp"
#include "re64/state/workload_queue.hpp"
#include "test_support/images.hpp"

#include <gtest/gtest.h>

#include <array>
#include <mutex>
#include <vector>

namespace workload_loop_gpu_test {

using frame_test::fill;
using frame_test::FillBlue;
using frame_test::FillGreen;
using frame_test::FillRed;
using frame_test::px;
using Pixel = std::array<uint8_t, 4>;
constexpr uint32_t Size = frame_test::FillImageSize;
constexpr uint32_t Address = 0x100000;
const Pixel Blue{0, 0, 255, 255}, Red{255, 0, 0, 255}, Green{0, 255, 0, 255};

class WorkloadLoopOnGpu : public frame_test::FrameGpuTest {
protected:
    // Counts the texels that differ from `expected(x, y)`, reporting the first few.
    template <typename Expected>
    uint32_t differences(RE64::RenderTarget& target, Expected expected) {
        const std::vector<uint8_t> texels = dwg::test::read_back_texels(
            *device, *worker->commandQueue, *target.texture, rhi::RenderFormat::R8G8B8A8_UNORM, Size, Size);
        uint32_t wrong = 0;
        for (uint32_t y = 0; y < Size; ++y) {
            for (uint32_t x = 0; x < Size; ++x) {
                const uint8_t* t = &texels[(size_t(y) * Size + x) * 4];
                const Pixel got{t[0], t[1], t[2], t[3]};
                if (got != expected(x, y) && wrong++ < 4) {
                    ADD_FAILURE() << "pixel (" << x << ", " << y << "): " << int(got[0]) << "," << int(got[1])
                                  << "," << int(got[2]) << "," << int(got[3]);
                }
            }
        }
        return wrong;
    }
};

TEST_F(WorkloadLoopOnGpu, TwoWorkloadsThroughTheRingPublishTheWorkedTable) {
    const auto shaders = makeRasterShaders();
    RE64::ShaderLibrary& library = shaders->library;
    RE64::RasterShaderCache& cache = shaders->cache;
    RE64::RenderWorker workloadWorker(device.get(), "Workload Graphics", rhi::RenderCommandListType::DIRECT);
    RE64::RenderWorker presentWorker(device.get(), "Present Graphics", rhi::RenderCommandListType::DIRECT);
    re64_test::TextureCacheMapDouble textures;
    RE64::RenderTargetManager targets;
    RE64::SharedQueueResources shared;
    shared.framebufferManager = std::make_unique<RE64::FramebufferManager>();
    shared.renderTargetManager = &targets;
    shared.userConfig.refreshRate = RE64::UserConfiguration::RefreshRate::Manual;
    shared.userConfig.refreshRateTarget = 120;
    RE64::PresentQueue presentQueue; // not running: no present is waited for

    RE64::WorkloadQueue queue;
    RE64::WorkloadQueue::External ext;
    ext.device = device.get();
    ext.workloadWorker = &workloadWorker;
    ext.presentWorker = &presentWorker;
    ext.presentQueue = &presentQueue;
    ext.sharedResources = &shared;
    ext.rasterShaderCache = &cache;
    ext.textureCache = &textures;
    ext.shaderLibrary = &library;
    ext.graphicsAPI = RE64::UserConfiguration::GraphicsAPI::Vulkan;
    testing::internal::CaptureStderr();
    queue.setup(ext);
    testing::internal::GetCapturedStderr();
    frame_test::OutputConsumer consumer(shared);

    const auto produce = [&](uint64_t id, uint32_t viRate, const std::vector<RE64::GameCall>& calls) {
        ASSERT_TRUE(queue.waitForWorkloadSlot(id));
        RE64::Workload& w = queue.writeWorkload();
        w.begin(id);
        frame_test::buildFillWorkload(w, *device, worker.get(), id, Address, calls);
        w.presentId = id;
        w.logicalRefreshRate = viRate;
        queue.advanceToNextWorkload();
        queue.waitForWorkloadId(id);
        queue.waitForIdle();
    };

    // Workload 1: blue with a red square (4..12). No framebuffer was shown yet, so there is no present
    // target and the frame is drawn once into the pair's own target.
    produce(1, 120, {fill(0, px(0, 0, Size, Size), FillBlue), fill(1, px(4, 4, 12, 12), FillRed)});
    RE64::RenderTarget* own = targets.get(RE64::RenderTargetKey(Address, Size, 2, RE64::Framebuffer::Type::Color));
    ASSERT_FALSE(own->isEmpty());
    EXPECT_EQ(differences(*own, [](uint32_t x, uint32_t y) {
                  return x >= 4 && x < 12 && y >= 4 && y < 12 ? Red : Blue;
              }),
              0u);
    {
        std::lock_guard<std::mutex> lock(shared.outputMutex);
        EXPECT_TRUE(shared.outputTargets[0].empty() && shared.outputTargets[1].empty()) << "nothing generated";
    }

    // The present side showed that framebuffer (as the present thread marks it).
    {
        std::lock_guard<std::mutex> lock(shared.managerMutex);
        RE64::Framebuffer* shown = shared.framebufferManager->find(Address);
        ASSERT_NE(shown, nullptr);
        shown->displayed = true;
    }

    // Workload 2, for the next present: green with a blue upper-left quarter, generated as two
    // frames (120 over 60) into output slot 0, both published.
    produce(2, 60, {fill(0, px(0, 0, Size, Size), FillGreen), fill(1, px(0, 0, 8, 8), FillBlue)});
    std::vector<RE64::RenderTarget*> outputs;
    std::vector<RE64::InterpolatedTargetSubmission> sources;
    {
        std::lock_guard<std::mutex> lock(shared.outputMutex);
        EXPECT_EQ(shared.outputSlots[0].availableCount, 2u);
        EXPECT_EQ(shared.outputSlots[0].frameCount, 2u);
        outputs = shared.outputTargets[0];
        sources = shared.outputSources[0];
    }
    ASSERT_EQ(outputs.size(), 2u);
    for (uint32_t g = 0; g < 2; g++) {
        SCOPED_TRACE(g);
        ASSERT_NE(sources[g].worker, nullptr);
        EXPECT_NE(sources[g].submissionSequence, 0u);
        EXPECT_FLOAT_EQ(sources[g].weight, g == 0 ? 0.5f : 1.0f);
        sources[g].worker->waitForSubmission(sources[g].submissionSequence);
        ASSERT_FALSE(outputs[g]->isEmpty());
        EXPECT_EQ(differences(*outputs[g], [](uint32_t x, uint32_t y) { return x < 8 && y < 8 ? Blue : Green; }),
                  0u);
    }
    consumer.stop();
    queue.requestShutdown();
    queue.waitForShutdown();
}

} // namespace workload_loop_gpu_test
