// The present thread through a real swap chain: a small hidden window on the X test server,
// presented by the software rasteriser with validation on, resized once on the way.

#include "gpu_fixture.hpp"
#include "present_thread_support.hpp"
#include "test_video.hpp"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>

#include <memory>
#include <string>

namespace {

using present_thread_test::TestComposition;
using present_thread_test::WorkloadGate;

constexpr int WindowWidth = 96;
constexpr int WindowHeight = 64;

class PresentThreadGpuTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("VK_INSTANCE_LAYERS", dwg::test::validation_layer_name(), 0);
        dlopen("libvulkan_lvp.so", RTLD_NOW | RTLD_NODELETE);
    }

    void SetUp() override {
        ASSERT_EQ(rhi_test::initialiseTestVideo(), 0) << SDL_GetError();
        const std::string title = "present thread " + std::to_string(getpid());
        window = SDL_CreateWindow(title.c_str(), 40, 30, WindowWidth, WindowHeight,
                                  SDL_WINDOW_VULKAN | SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        messenger = dwg::test::validation_messenger_info();
        renderInterface = rhi::CreateVulkanInterface(window, &messenger);
        ASSERT_NE(renderInterface, nullptr);
        device = renderInterface->createDevice("");
        ASSERT_NE(device, nullptr);
        presentWorker = std::make_unique<RE64::RenderWorker>(device.get(), "Present Graphics",
                                                             rhi::RenderCommandListType::DIRECT);
        rhi::RenderSwapChainDesc desc;
        desc.window = window;
        desc.format = rhi::RenderFormat::B8G8R8A8_UNORM;
        desc.bufferCount = 2;
        swapChain = presentWorker->commandQueue->createSwapChain(desc);
        appWindow.window = window;
    }

    void TearDown() override {
        queue.reset();
        swapChain.reset();
        presentWorker.reset();
        device.reset();
        renderInterface.reset();
        appWindow.window = nullptr;
        if (window != nullptr) {
            SDL_DestroyWindow(window);
        }
        SDL_Quit();
    }

    void publish(uint64_t presentId) {
        RE64::Present& present = queue->presents[queue->writeCursor];
        present.presentId = presentId;
        present.workloadId = presentId;
        queue->advanceToNextPresent();
    }

    SDL_Window* window = nullptr;
    VkDebugUtilsMessengerCreateInfoEXT messenger{};
    std::unique_ptr<rhi::RenderInterface> renderInterface;
    std::unique_ptr<rhi::RenderDevice> device;
    std::unique_ptr<RE64::RenderWorker> presentWorker;
    std::unique_ptr<rhi::RenderSwapChain> swapChain;
    RE64::ApplicationWindow appWindow;
    WorkloadGate workloads;
    RE64::SharedQueueResources shared;
    TestComposition composition;
    std::unique_ptr<RE64::PresentQueue> queue = std::make_unique<RE64::PresentQueue>();
};

TEST_F(PresentThreadGpuTest, HundredPresentsWithOneResizeThenACleanStop) {
    composition.showsFrames = true;
    queue->composition = &composition;
    queue->setup(present_thread_test::externalOf(appWindow, device.get(), swapChain.get(), presentWorker.get(),
                                                 workloads, shared));

    for (uint64_t id = 1; id <= 50; id++) {
        publish(id);
    }
    queue->waitForPresentId(50);
    queue->waitForIdle();
    {
        std::lock_guard lock(shared.configurationMutex);
        EXPECT_EQ(shared.swapChainWidth, uint32_t(WindowWidth));
        EXPECT_EQ(shared.swapChainHeight, uint32_t(WindowHeight));
        shared.swapChainSizeChanged = false;
    }
    // Only while the present thread waits for the next present does another thread touch the window.
    SDL_SetWindowSize(window, WindowWidth * 2, WindowHeight + 16);
    for (uint64_t id = 51; id <= 100; id++) {
        publish(id);
    }
    queue->waitForPresentId(100);
    queue->requestShutdown();
    workloads.requestShutdown();
    queue->waitForShutdown();

    const auto seen = composition.seenPresents();
    ASSERT_EQ(seen.size(), 100u) << "no present was skipped";
    for (size_t i = 0; i < seen.size(); i++) {
        ASSERT_EQ(seen[i].presentId, i + 1);
    }
    EXPECT_EQ(queue->presentedId, 100u);
    EXPECT_EQ(queue->skippedPresents, 0u);
    EXPECT_EQ(queue->shutdownStage.load(), 8u);
    EXPECT_EQ(queue->presentSemaphores.size(), swapChain->getTextureCount());
    std::lock_guard lock(shared.configurationMutex);
    EXPECT_EQ(shared.swapChainWidth, uint32_t(WindowWidth * 2));
    EXPECT_EQ(shared.swapChainHeight, uint32_t(WindowHeight + 16));
    EXPECT_TRUE(shared.swapChainSizeChanged);
}

} // namespace
