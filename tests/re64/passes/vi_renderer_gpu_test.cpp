// The VI renderer onto a real swap chain: a hidden SDL window on the X test server, presented by the
// software rasteriser with validation on. A 32 x 24 picture in a 96 x 48 window is pillarboxed at
// twice its size, and the swap-chain image is read back before it is presented.
#include "re64/gpu/shader_library.hpp"
#include "re64/frame/vi.hpp"
#include "re64/passes/vi_renderer.hpp"
#include "rhi/vulkan_queue.hpp"
#include "test_support/vulkan_validation.hpp"
#include "test_video.hpp"
#include "texture_descs.hpp"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vi_gpu_test {

constexpr int WindowWidth = 96;
constexpr int WindowHeight = 48;
constexpr uint32_t PictureWidth = 32;
constexpr uint32_t PictureHeight = 24;

// Texel (i, j) of the picture, as RGBA bytes.
std::array<uint8_t, 4> texel(uint32_t i, uint32_t j) {
    return {uint8_t(i * 8), uint8_t(j * 10), 200, 255};
}

class VIRendererOnSwapChain : public testing::Test {
protected:
    void SetUp() override {
        setenv("VK_INSTANCE_LAYERS", dwg::test::validation_layer_name(), 0);
        dlopen("libvulkan_lvp.so", RTLD_NOW | RTLD_NODELETE);
        ASSERT_EQ(rhi_test::initialiseTestVideo(), 0) << SDL_GetError();
        const std::string title = "vi renderer " + std::to_string(getpid());
        window = SDL_CreateWindow(title.c_str(), 40, 30, WindowWidth, WindowHeight, SDL_WINDOW_VULKAN | SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        messenger = dwg::test::validation_messenger_info();
        renderInterface = rhi::CreateVulkanInterface(window, &messenger);
        ASSERT_NE(renderInterface, nullptr);
        device = renderInterface->createDevice("");
        ASSERT_NE(device, nullptr);
        queue = device->createCommandQueue(rhi::RenderCommandListType::DIRECT);
        unsetenv("RE64_PROFILE_GEOMETRY_COVERAGE");
        library = std::make_unique<RE64::ShaderLibrary>(false, false);
        library->setupCommonShaders(*renderInterface, *device);
        rhi::RenderSwapChainDesc desc;
        desc.window = window;
        desc.format = rhi::RenderFormat::B8G8R8A8_UNORM;
        desc.bufferCount = 2;
        swapChain = queue->createSwapChain(desc);
        ASSERT_TRUE(swapChain->resize());
        ASSERT_TRUE(swapChain->supportsTextureCopySource());
    }

    void TearDown() override {
        swapChain.reset();
        library.reset();
        queue.reset();
        device.reset();
        renderInterface.reset();
        if (window != nullptr) {
            SDL_DestroyWindow(window);
        }
        SDL_Quit();
    }

    std::unique_ptr<rhi::RenderBuffer> hostBuffer(uint64_t size, rhi::RenderHeapType heap) {
        return device->createBuffer({size, heap, rhi::RenderBufferFlag::NONE, false});
    }

    SDL_Window* window = nullptr;
    VkDebugUtilsMessengerCreateInfoEXT messenger{};
    std::unique_ptr<rhi::RenderInterface> renderInterface;
    std::unique_ptr<rhi::RenderDevice> device;
    std::unique_ptr<rhi::RenderCommandQueue> queue;
    std::unique_ptr<RE64::ShaderLibrary> library;
    std::unique_ptr<rhi::RenderSwapChain> swapChain;
};

TEST_F(VIRendererOnSwapChain, ThePictureShowsCentredBetweenBlackBars) {
    ASSERT_EQ(swapChain->getWidth(), uint32_t(WindowWidth));
    ASSERT_EQ(swapChain->getHeight(), uint32_t(WindowHeight));
    // 320 x 240 by the VI at a scale of 0.1: a 32 x 24 picture.
    const uint32_t registers[14] = {0x3216, 0x200500, 320, 2, 0, 0x03E52239, 525, 0x0C15, 0x0C150C15, 0x006C02EC,
                                    0x002501FF, 0x000E0204, 0x200, 0x400};
    const RE64::VI vi = RE64::VI::fromRegisters(registers);
    ASSERT_EQ(vi.fbSize(), (RE64::VI::Size{320, 240}));

    std::vector<uint8_t> texels(PictureWidth * PictureHeight * 4);
    for (uint32_t j = 0; j < PictureHeight; j++) {
        for (uint32_t i = 0; i < PictureWidth; i++) {
            std::memcpy(&texels[(j * PictureWidth + i) * 4], texel(i, j).data(), 4);
        }
    }
    auto staging = hostBuffer(texels.size(), rhi::RenderHeapType::UPLOAD);
    std::memcpy(staging->map(0, nullptr), texels.data(), texels.size());
    staging->unmap(0, nullptr);
    const rhi::RenderTextureDesc pictureDesc =
        rhi_test::make2D(PictureWidth, PictureHeight, rhi::RenderFormat::R8G8B8A8_UNORM, rhi::RenderTextureFlag::NONE);
    auto picture = device->createTexture(pictureDesc);
    const uint64_t windowBytes = uint64_t(WindowWidth) * WindowHeight * 4;
    auto readback = hostBuffer(windowBytes, rhi::RenderHeapType::READBACK);

    auto acquired = device->createCommandSemaphore();
    auto rendered = device->createCommandSemaphore();
    auto fence = device->createCommandFence();
    uint32_t index = 0;
    ASSERT_TRUE(swapChain->acquireTexture(acquired.get(), &index));
    rhi::RenderTexture* image = swapChain->getTexture(index);
    const rhi::RenderTexture* colors[] = {image};
    rhi::RenderFramebufferDesc framebufferDesc;
    framebufferDesc.colorAttachments = colors;
    framebufferDesc.colorAttachmentsCount = 1;
    auto framebuffer = device->createFramebuffer(framebufferDesc);

    RE64::VIRenderer renderer;
    auto list = queue->createCommandList();
    list->begin();
    // The picture up, and into the shader-read layout the VI renderer expects.
    const rhi::RenderTextureBarrier toUpload{picture.get(), rhi::RenderTextureLayout::COPY_DEST};
    list->barriers(rhi::RenderBarrierStage::COPY, nullptr, 0, &toUpload, 1);
    list->copyTextureRegion(rhi::RenderTextureCopyLocation::Subresource(picture.get()),
                            rhi::RenderTextureCopyLocation::PlacedFootprint(staging.get(), pictureDesc.format,
                                                                            PictureWidth, PictureHeight, 1, PictureWidth));
    const rhi::RenderTextureBarrier toDraw[] = {{picture.get(), rhi::RenderTextureLayout::SHADER_READ},
                                                {image, rhi::RenderTextureLayout::COLOR_WRITE}};
    list->barriers(rhi::RenderBarrierStage::GRAPHICS, nullptr, 0, toDraw, 2);
    list->setFramebuffer(framebuffer.get());
    list->clearColor(0, {0.0f, 0.0f, 0.0f, 1.0f});
    RE64::VIRenderer::RenderParams params;
    params.device = device.get();
    params.commandList = list.get();
    params.texture = picture.get();
    params.swapChain = swapChain.get();
    params.shaderLibrary = library.get();
    params.resolutionScale[0] = 0.1f;
    params.resolutionScale[1] = 0.1f;
    params.textureWidth = PictureWidth;
    params.textureHeight = PictureHeight;
    params.filtering = 0; // nearest: each texel becomes 2 x 2 pixels
    params.vi = &vi;
    renderer.render(params);
    // The image as it goes to the window.
    const rhi::RenderTextureBarrier toCopy{image, rhi::RenderTextureLayout::COPY_SOURCE};
    list->barriers(rhi::RenderBarrierStage::COPY, nullptr, 0, &toCopy, 1);
    list->copyTextureRegion(rhi::RenderTextureCopyLocation::PlacedFootprint(readback.get(), rhi::RenderFormat::B8G8R8A8_UNORM,
                                                                            WindowWidth, WindowHeight, 1, WindowWidth),
                            rhi::RenderTextureCopyLocation::Subresource(image));
    const rhi::RenderTextureBarrier toPresent{image, rhi::RenderTextureLayout::PRESENT};
    list->barriers(rhi::RenderBarrierStage::NONE, nullptr, 0, &toPresent, 1);
    list->end();
    const rhi::RenderCommandList* lists[] = {list.get()};
    const rhi::RenderCommandSemaphore* waits[] = {acquired.get()};
    const rhi::RenderBarrierStages stages[] = {rhi::RenderBarrierStage::GRAPHICS | rhi::RenderBarrierStage::COPY};
    const rhi::RenderCommandSemaphore* signals[] = {rendered.get()};
    ASSERT_NE(queue->executeCommandLists(lists, 1, waits, stages, 1, signals, 1, fence.get()), 0u);
    queue->waitForCommandFence(fence.get());
    rhi::RenderCommandSemaphore* presentWaits[] = {rendered.get()};
    EXPECT_TRUE(swapChain->present(index, presentWaits, 1));
    {
        // The semaphores go with this frame: let the present engine finish with them first.
        rhi::VulkanQueue& native = *static_cast<rhi::VulkanCommandQueue&>(*queue).queue;
        std::lock_guard<std::mutex> lock(*native.mutex);
        vkQueueWaitIdle(native.vk);
    }

    std::vector<uint8_t> shown(windowBytes);
    const rhi::RenderRange all{0, windowBytes};
    std::memcpy(shown.data(), readback->map(0, &all), windowBytes);
    const rhi::RenderRange none{0, 0};
    readback->unmap(0, &none);

    // 96 / 48 is wider than 32 / 24: s = 48 / 24 = 2 and the picture spans x 16..79, with black bars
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
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << int(got[0]) << " " << int(got[1]) << " "
                              << int(got[2]) << " " << int(got[3]) << ", expected " << int(expected[0]) << " "
                              << int(expected[1]) << " " << int(expected[2]) << " " << int(expected[3]);
            }
        }
    }
    EXPECT_EQ(mismatches, 0u);
}

} // namespace vi_gpu_test
