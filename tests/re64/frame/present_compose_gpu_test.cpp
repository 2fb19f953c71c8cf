// The present composition onto a real swap chain: a hidden SDL window on the X test server, the
// software rasteriser with validation on. A framebuffer's render target holding a known pattern is
// shown through the VI pass, and the draw hook copies the swap-chain image out before it is
// presented: the pattern centred between the VI renderer's black bars.

#include "present_compose_support.hpp"
#include "present_window.hpp"
#include "re64/common/render_hooks.hpp"
#include "rhi/vulkan_queue.hpp"

#include <gtest/gtest.h>


#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace present_compose_gpu_test {

constexpr int WindowWidth = 96;
constexpr int WindowHeight = 48;
constexpr uint32_t PictureWidth = 32;
constexpr uint32_t PictureHeight = 24;
constexpr uint32_t Address = 0x100000;

std::array<uint8_t, 4> texel(uint32_t i, uint32_t j) {
    return {uint8_t(i * 8), uint8_t(j * 10), 200, 255};
}

// What the draw hook reads the frame into; set by the test while it composes.
struct Readback {
    RE64::PresentQueue* queue = nullptr;
    rhi::RenderBuffer* buffer = nullptr;
    uint32_t copies = 0;
};
Readback readback;

bool copyOutHook(rhi::RenderCommandList* list, rhi::RenderFramebuffer* framebuffer) {
    RE64::PresentQueue& queue = *readback.queue;
    rhi::RenderTexture* image = nullptr;
    for (uint32_t i = 0; i < queue.swapChainFramebuffers.size(); i++) {
        if (queue.swapChainFramebuffers[i].get() == framebuffer) {
            image = queue.ext.swapChain->getTexture(i);
        }
    }
    if (image == nullptr) {
        return false;
    }
    const rhi::RenderTextureBarrier toCopy{image, rhi::RenderTextureLayout::COPY_SOURCE};
    list->barriers(rhi::RenderBarrierStage::COPY, nullptr, 0, &toCopy, 1);
    list->copyTextureRegion(rhi::RenderTextureCopyLocation::PlacedFootprint(readback.buffer,
                                                                            rhi::RenderFormat::B8G8R8A8_UNORM,
                                                                            WindowWidth, WindowHeight, 1, WindowWidth),
                            rhi::RenderTextureCopyLocation::Subresource(image));
    const rhi::RenderTextureBarrier toColor{image, rhi::RenderTextureLayout::COLOR_WRITE};
    list->barriers(rhi::RenderBarrierStage::GRAPHICS, nullptr, 0, &toColor, 1);
    list->setFramebuffer(framebuffer);
    readback.copies++;
    return true;
}

TEST(PresentComposeOnSwapChain, AFramebufferPatternShowsBetweenBlackBars) {
    re64_test::PresentWindow rig;
    ASSERT_EQ(rig.open("present composition", WindowWidth, WindowHeight), "");
    {
        std::unique_ptr<rhi::RenderDevice>& device = rig.device;
        RE64::ShaderLibrary& library = *rig.library;
        std::unique_ptr<RE64::RenderWorker>& presentWorker = rig.presentWorker;
        std::unique_ptr<rhi::RenderSwapChain>& swapChain = rig.swapChain;
        ASSERT_EQ(swapChain->getWidth(), uint32_t(WindowWidth));
        ASSERT_EQ(swapChain->getHeight(), uint32_t(WindowHeight));

        RE64::RenderTargetManager targets;
        RE64::SharedQueueResources shared;
        shared.framebufferManager = std::make_unique<RE64::FramebufferManager>();
        shared.renderTargetManager = &targets;
        shared.userConfig.filtering = RE64::UserConfiguration::Filtering::Nearest;
        shared.enhancementConfig.removeBlackBorders = true;

        // The game's 320 x 240 framebuffer, rendered at a scale of 0.1: a 32 x 24 target.
        shared.framebufferManager->get(Address, 2, 320, 240);
        RE64::RenderTarget* target =
            targets.get(RE64::RenderTargetKey(Address, 320, 2, RE64::Framebuffer::Type::Color));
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
        auto staging =
            device->createBuffer({texels.size(), rhi::RenderHeapType::UPLOAD, rhi::RenderBufferFlag::NONE, false});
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

        const uint64_t windowBytes = uint64_t(WindowWidth) * WindowHeight * 4;
        auto readbackBuffer =
            device->createBuffer({windowBytes, rhi::RenderHeapType::READBACK, rhi::RenderBufferFlag::NONE, false});
        std::vector<uint8_t> shown(windowBytes);
        {
            RE64::PresentQueue queue;
            RE64::PresentCompositor compositor;
            present_compose_test::setupComposedQueue(queue, compositor, device.get(), swapChain.get(),
                                                     presentWorker.get(), shared, library);
            readback = {&queue, readbackBuffer.get(), 0};
            RE64::SetRenderHooks(nullptr, &copyOutHook, nullptr, nullptr);

            RE64::Present& present = queue.presents[0];
            present.vi = re64_test::pictureVI(Address);
            present.presentId = 1;
            present.workloadId = 1;
            bool swapChainValid = true;
            {
                std::lock_guard lock(queue.presentMutex);
                compositor.threadPresent(queue, present, swapChainValid);
            }
            RE64::SetRenderHooks(nullptr, nullptr, nullptr, nullptr);
            EXPECT_TRUE(swapChainValid);
            EXPECT_EQ(readback.copies, 1u);
            EXPECT_EQ(queue.presentedId, 1u);
            {
                // The semaphores go with the queue: let the present engine finish with them first.
                rhi::VulkanQueue& native = *static_cast<rhi::VulkanCommandQueue&>(*presentWorker->commandQueue).queue;
                std::lock_guard<std::mutex> lock(*native.mutex);
                vkQueueWaitIdle(native.vk);
            }
            const rhi::RenderRange all{0, windowBytes};
            std::memcpy(shown.data(), readbackBuffer->map(0, &all), windowBytes);
            const rhi::RenderRange none{0, 0};
            readbackBuffer->unmap(0, &none);
        }

        // 96 / 48 is wider than 32 / 24: each texel becomes 2 x 2 pixels at x 16..79, with black bars
        // of 16 pixels on either side.
        uint32_t mismatches = 0;
        for (uint32_t y = 0; y < uint32_t(WindowHeight); y++) {
            for (uint32_t x = 0; x < uint32_t(WindowWidth); x++) {
                std::array<uint8_t, 4> expected = {0, 0, 0, 255}; // B, G, R, A
                if (x >= 16 && x < 80) {
                    const std::array<uint8_t, 4> rgba = texel((x - 16) / 2, y / 2);
                    expected = {rgba[2], rgba[1], rgba[0], rgba[3]};
                }
                const uint8_t* got = &shown[(y * WindowWidth + x) * 4];
                if (std::memcmp(got, expected.data(), 4) != 0 && mismatches++ < 8) {
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << int(got[0]) << " " << int(got[1])
                                  << " " << int(got[2]) << " " << int(got[3]) << ", expected " << int(expected[0])
                                  << " " << int(expected[1]) << " " << int(expected[2]) << " " << int(expected[3]);
                }
            }
        }
        EXPECT_EQ(mismatches, 0u);
        targets.destroyAll();
    }
}

} // namespace present_compose_gpu_test
