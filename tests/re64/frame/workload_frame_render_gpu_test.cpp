// Frame rendering on the software rasteriser with validation on: a frame of two workloads over one
// colour image, read back and compared with a hand-worked table.
#include "fill_workload.hpp"
#include "frame_gpu_fixture.hpp"
#include "texture_cache_map_double.hpp"

#include "re64/frame/framebuffer_manager.hpp"
#include "re64/frame/shared_queue_resources.hpp"
#include "re64/frame/workload.hpp"
#include "re64/state/workload_frame_render.hpp"
#include "test_support/images.hpp"

#include <gtest/gtest.h>

#include <array>
#include <mutex>

namespace {

using Pixel = std::array<uint8_t, 4>;
using frame_test::fill;
using frame_test::FillBlue;
using frame_test::FillGreen;
using frame_test::FillRed;
using frame_test::px;
constexpr uint32_t Size = frame_test::FillImageSize;
constexpr uint32_t Address = 0x100000;

class WorkloadFrameRenderOnGpu : public frame_test::FrameGpuTest {};

TEST_F(WorkloadFrameRenderOnGpu, TwoWorkloadsDrawTheWorkedTable) {
    const auto shaders = makeRasterShaders();
    RE64::ShaderLibrary& library = shaders->library;
    RE64::RasterShaderCache& cache = shaders->cache;

    // Workload 0 clears the image to blue and fills a red square (4..12); workload 1 fills its upper
    // right quarter green.
    std::array<std::unique_ptr<RE64::Workload>, 6> workloads;
    std::array<RE64::Workload*, 6> records{};
    for (size_t i = 0; i < workloads.size(); ++i) {
        workloads[i] = std::make_unique<RE64::Workload>();
        records[i] = workloads[i].get();
    }
    const std::vector<std::vector<RE64::GameCall>> calls = {
        {fill(0, px(0, 0, Size, Size), FillBlue), fill(1, px(4, 4, 12, 12), FillRed)},
        {fill(0, px(8, 0, Size, 8), FillGreen)},
    };
    for (uint32_t w = 0; w < 2; ++w) {
        frame_test::buildFillWorkload(*workloads[w], *device, worker.get(), 10 + w, Address, calls[w]);
    }

    RE64::SharedQueueResources shared;
    RE64::FramebufferManager fbManager;
    RE64::RenderTargetManager targetManager;
    RE64::RenderFramebufferManager framebuffers(device.get());
    RE64::FramebufferRenderer renderer(worker.get(), &library);
    re64_test::TextureCacheMapDouble textures;
    RE64::FramebufferChangePool changePool;
    RE64::NativeTarget native;
    std::mutex submitMutex, cursorMutex;
    std::array<RE64::WorkloadQueue::SlotSubmission, RE64::WorkloadQueue::WorkloadCount> slots{};
    std::unique_ptr<RE64::RenderTarget> sharedDepth;
    RE64::WorkloadFrameInputs in;
    in.workloads = records;
    in.interpolationWorkers[0] = worker.get();
    in.nativeTargets[0] = &native;
    in.sharedResources = &shared;
    in.framebufferManager = &fbManager;
    in.renderTargetManager = &targetManager;
    in.rasterShaderCache = &cache;
    in.textureCache = &textures;
    in.shaderLibrary = &library;
    in.workerSubmitMutex = &submitMutex;
    in.cursorMutex = &cursorMutex;
    in.slotSubmissions = &slots;
    in.framebufferRenderer = &renderer;
    in.renderFramebufferManager = &framebuffers;
    in.changePool = &changePool;
    in.sharedDepthTarget = &sharedDepth;
    RE64::WorkloadFrameRenderer frameRenderer;
    RE64::GameFrame frame;
    frame.workloadIndices = {0, 1};
    RE64::FrameRenderRequest request;
    request.currentFrame = &frame;
    EXPECT_NE(frameRenderer.render(in, request), 0u);
    worker->wait();

    RE64::RenderTarget* target = targetManager.get(RE64::RenderTargetKey(Address, Size, 2, RE64::Framebuffer::Type::Color));
    ASSERT_FALSE(target->isEmpty());
    const std::vector<uint8_t> texels = dwg::test::read_back_texels(
        *device, *worker->commandQueue, *target->texture, rhi::RenderFormat::R8G8B8A8_UNORM, Size, Size);
    const Pixel blue{0, 0, 255, 255}, red{255, 0, 0, 255}, green{0, 255, 0, 255};
    uint32_t wrong = 0;
    for (uint32_t y = 0; y < Size; ++y) {
        for (uint32_t x = 0; x < Size; ++x) {
            Pixel expected = blue;
            if (x >= 4 && x < 12 && y >= 4 && y < 12) {
                expected = red;
            }
            if (x >= 8 && y < 8) {
                expected = green; // the second workload's fill
            }
            const uint8_t* t = &texels[(size_t(y) * Size + x) * 4];
            const Pixel got{t[0], t[1], t[2], t[3]};
            if (got != expected && wrong++ < 8) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << "): " << int(got[0]) << "," << int(got[1]) << ","
                              << int(got[2]) << "," << int(got[3]);
            }
        }
    }
    EXPECT_EQ(wrong, 0u);
}

} // namespace
