// Frame captures from a real swap chain: a hidden SDL window on the X test server, the software
// rasteriser with validation on. A framebuffer's render target holds a known pattern; presents
// 1, 61 and 121 are captured, and each file's rows, top first, hold the swap-chain image's bytes
// as presented: the pattern between the VI renderer's black bars, in the chain's B, G, R, A order.
// A present with nothing of a game shown (no video mode yet, as under the launcher) is captured
// the same way, with what the front end's draw hook drew.

#include "present_compose_support.hpp"
#include "present_window.hpp"
#include "re64/common/render_hooks.hpp"
#include "rhi/vulkan_queue.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace present_diagnostics_gpu_test {

constexpr int WindowWidth = 96;
constexpr int WindowHeight = 48;
constexpr uint32_t PictureWidth = 32;
constexpr uint32_t PictureHeight = 24;
constexpr uint32_t Address = 0x100000;

std::array<uint8_t, 4> texel(uint32_t i, uint32_t j) {
    return {uint8_t(i * 8 + 3), uint8_t(j * 10 + 1), 120, 255};
}

// The presented image: each texel 2 x 2 pixels at x 16..79, black bars on either side.
std::vector<uint8_t> expectedImage() {
    std::vector<uint8_t> image(size_t(WindowWidth) * WindowHeight * 4);
    for (uint32_t y = 0; y < uint32_t(WindowHeight); y++) {
        for (uint32_t x = 0; x < uint32_t(WindowWidth); x++) {
            std::array<uint8_t, 4> bgra = {0, 0, 0, 255};
            if (x >= 16 && x < 80) {
                const std::array<uint8_t, 4> rgba = texel((x - 16) / 2, y / 2);
                bgra = {rgba[2], rgba[1], rgba[0], rgba[3]};
            }
            std::memcpy(&image[(size_t(y) * WindowWidth + x) * 4], bgra.data(), 4);
        }
    }
    return image;
}

// An empty folder of this process's own under the temporary directory.
std::filesystem::path freshFolder(const std::string& name) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

// The queue's semaphores go with it: the present engine must be done with them first.
void waitForThePresentEngine(RE64::RenderWorker& worker) {
    rhi::VulkanQueue& native = *static_cast<rhi::VulkanCommandQueue&>(*worker.commandQueue).queue;
    std::lock_guard<std::mutex> lock(*native.mutex);
    vkQueueWaitIdle(native.vk);
}

TEST(PresentDiagnosticsOnSwapChain, ScheduledCapturesHoldThePresentedBytes) {
    const std::filesystem::path folder = freshFolder("re64-capture-gpu");
    const std::string prefix = (folder / "frame").string();
    re64_test::PresentWindow rig;
    ASSERT_EQ(rig.open("present capture", WindowWidth, WindowHeight), "");
    uint32_t captures = 0;
    {
        std::unique_ptr<rhi::RenderDevice>& device = rig.device;
        RE64::ShaderLibrary& library = *rig.library;
        std::unique_ptr<RE64::RenderWorker>& presentWorker = rig.presentWorker;
        std::unique_ptr<rhi::RenderSwapChain>& swapChain = rig.swapChain;
        ASSERT_TRUE(swapChain->supportsTextureCopySource());

        RE64::RenderTargetManager targets;
        RE64::SharedQueueResources shared;
        shared.framebufferManager = std::make_unique<RE64::FramebufferManager>();
        shared.renderTargetManager = &targets;
        shared.userConfig.filtering = RE64::UserConfiguration::Filtering::Nearest;
        shared.enhancementConfig.removeBlackBorders = true;
        shared.framebufferManager->get(Address, 2, 320, 240);
        RE64::RenderTarget* target = targets.get(RE64::RenderTargetKey(Address, 320, 2, RE64::Framebuffer::Type::Color));
        target->resize(presentWorker.get(), PictureWidth, PictureHeight);
        target->resolutionScale = {0.1f, 0.1f};
        {
            std::lock_guard lock(shared.framebufferMutex);
            shared.colorImageAddresses = {Address};
        }
        std::vector<uint8_t> texels(PictureWidth * PictureHeight * 4);
        for (uint32_t j = 0; j < PictureHeight; j++) {
            for (uint32_t i = 0; i < PictureWidth; i++) {
                std::memcpy(&texels[(j * PictureWidth + i) * 4], texel(i, j).data(), 4);
            }
        }
        auto staging = device->createBuffer({texels.size(), rhi::RenderHeapType::UPLOAD, rhi::RenderBufferFlag::NONE, false});
        std::memcpy(staging->map(0, nullptr), texels.data(), texels.size());
        staging->unmap(0, nullptr);
        {
            RE64::RenderWorkerExecution upload(presentWorker.get());
            rhi::RenderCommandList* list = presentWorker->commandList.get();
            const rhi::RenderTextureBarrier toUpload{target->texture.get(), rhi::RenderTextureLayout::COPY_DEST};
            list->barriers(rhi::RenderBarrierStage::COPY, nullptr, 0, &toUpload, 1);
            list->copyTextureRegion(rhi::RenderTextureCopyLocation::Subresource(target->texture.get()),
                                    rhi::RenderTextureCopyLocation::PlacedFootprint(
                                        staging.get(), target->format, PictureWidth, PictureHeight, 1, PictureWidth));
        }

        // The switches are read once, by the queue's set-up.
        setenv("RE64_CAPTURE_FRAME_PREFIX", prefix.c_str(), 1);
        setenv("RE64_CAPTURE_FRAME_COUNT", "3", 1);
        setenv("RE64_CAPTURE_FRAME_INTERVAL", "60", 1);
        setenv("RE64_CAPTURE_FRAME_START", "1", 1);
        {
            RE64::PresentQueue queue;
            RE64::PresentCompositor compositor;
            present_compose_test::setupComposedQueue(queue, compositor, device.get(), swapChain.get(),
                                                     presentWorker.get(), shared, library);
            for (const char* name : {"RE64_CAPTURE_FRAME_PREFIX", "RE64_CAPTURE_FRAME_COUNT",
                                     "RE64_CAPTURE_FRAME_INTERVAL", "RE64_CAPTURE_FRAME_START"}) {
                unsetenv(name);
            }
            RE64::Present& present = queue.presents[0];
            present.vi = re64_test::pictureVI(Address);
            bool swapChainValid = true;
            for (uint64_t id = 1; id <= 121 && swapChainValid; id++) {
                present.presentId = id;
                present.workloadId = id;
                std::lock_guard lock(queue.presentMutex);
                compositor.threadPresent(queue, present, swapChainValid);
            }
            EXPECT_TRUE(swapChainValid);
            captures = queue.diagnostics.capturesTaken;
            waitForThePresentEngine(*presentWorker);
        }
        targets.destroyAll();
    }

    EXPECT_EQ(captures, 3u);
    const std::vector<uint8_t> expected = expectedImage();
    for (const char* name : {"frame-re64-001.bmp", "frame-re64-002.bmp", "frame-re64-003.bmp"}) {
        SCOPED_TRACE(name);
        std::ifstream in(folder / name, std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        ASSERT_EQ(bytes.size(), 54 + expected.size());
        uint32_t mismatches = 0;
        for (size_t p = 0; p < expected.size(); p += 4) {
            if (std::memcmp(&bytes[54 + p], &expected[p], 4) != 0 && mismatches++ < 8) {
                const size_t pixel = p / 4;
                ADD_FAILURE() << "pixel (" << pixel % WindowWidth << ", " << pixel / WindowWidth << ") is "
                              << int(bytes[54 + p]) << " " << int(bytes[55 + p]) << " " << int(bytes[56 + p]) << " "
                              << int(bytes[57 + p]);
            }
        }
        EXPECT_EQ(mismatches, 0u);
    }
    std::filesystem::remove_all(folder);
}

// The front end's picture (the launcher's UI) over a VI that shows nothing.
bool drawUiColour(rhi::RenderCommandList* list, rhi::RenderFramebuffer* framebuffer) {
    list->setFramebuffer(framebuffer);
    list->clearColor(0, rhi::RenderColor{0.2f, 0.4f, 0.6f, 1.0f});
    return true;
}

TEST(PresentDiagnosticsOnSwapChain, AFrameWithoutAGamePictureIsCapturedWithWhatTheHookDrew) {
    const std::filesystem::path folder = freshFolder("re64-capture-ui-gpu");
    re64_test::PresentWindow rig;
    ASSERT_EQ(rig.open("present capture ui", WindowWidth, WindowHeight), "");
    uint32_t captures = 0;
    {
        RE64::RenderTargetManager targets;
        RE64::SharedQueueResources shared;
        shared.framebufferManager = std::make_unique<RE64::FramebufferManager>();
        shared.renderTargetManager = &targets;
        setenv("RE64_CAPTURE_FRAME_PREFIX", (folder / "ui").string().c_str(), 1);
        RE64::SetRenderHooks(nullptr, &drawUiColour, nullptr, nullptr);
        {
            RE64::PresentQueue queue;
            RE64::PresentCompositor compositor;
            present_compose_test::setupComposedQueue(queue, compositor, rig.device.get(), rig.swapChain.get(),
                                                     rig.presentWorker.get(), shared, *rig.library);
            unsetenv("RE64_CAPTURE_FRAME_PREFIX");
            RE64::Present& present = queue.presents[0];
            ASSERT_FALSE(present.vi.visible());
            present.presentId = 1;
            present.workloadId = 0; // no workload ever ran
            bool swapChainValid = true;
            {
                std::lock_guard lock(queue.presentMutex);
                compositor.threadPresent(queue, present, swapChainValid);
            }
            EXPECT_TRUE(swapChainValid);
            captures = queue.diagnostics.capturesTaken;
            waitForThePresentEngine(*rig.presentWorker);
        }
        RE64::SetRenderHooks(nullptr, nullptr, nullptr, nullptr);
        targets.destroyAll();
    }
    EXPECT_EQ(captures, 1u);
    std::ifstream in(folder / "ui-re64-001.bmp", std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    ASSERT_EQ(bytes.size(), 54u + size_t(WindowWidth) * WindowHeight * 4);
    const std::array<uint8_t, 4> bgra = {153, 102, 51, 255};
    uint32_t others = 0;
    for (size_t p = 54; p < bytes.size(); p += 4) {
        others += std::memcmp(&bytes[p], bgra.data(), 4) != 0;
    }
    EXPECT_EQ(others, 0u);
    std::filesystem::remove_all(folder);
}

} // namespace present_diagnostics_gpu_test
