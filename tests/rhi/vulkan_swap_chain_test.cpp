// Swap chains of a real window on the X test server, presented by the software rasteriser with
// validation on. What reaches the window is read back through a copy and through a capture of the
// X screen; what the surface reports is changed through swapped entry points.
#include "rhi/vulkan_device.hpp"
#include "rhi/vulkan_queue.hpp"
#include "rhi/vulkan_swap_chain.hpp"
#include "rhi/vulkan_texture.hpp"
#include "seams/entry_point_swap.hpp"
#include "gpu_fixture.hpp"
#include "test_video.hpp"
#include "test_support/run_program.hpp"
#include "test_support/vulkan_validation.hpp"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using rhi::RenderFormat;
using rhi::RenderTextureLayout;
namespace Stage = rhi::RenderBarrierStage;
using CapabilitiesSwap = rhi_test::EntryPointSwap<vkGetPhysicalDeviceSurfaceCapabilitiesKHR>;
using CreateSwap = rhi_test::EntryPointSwap<vkCreateSwapchainKHR>;

constexpr int WindowX = 40;
constexpr int WindowY = 30;
constexpr int WindowWidth = 160;
constexpr int WindowHeight = 120;

class VulkanSwapChainTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("VK_INSTANCE_LAYERS", dwg::test::validation_layer_name(), 0);
        dlopen("libvulkan_lvp.so", RTLD_NOW | RTLD_NODELETE);
    }

    void SetUp() override {
        ASSERT_EQ(rhi_test::initialiseTestVideo(), 0) << SDL_GetError();
        // Hidden, so the windows of tests running at the same time never cover the one that is
        // captured; the surface presents to an unmapped window all the same.
        title = "rhi swap chain " + std::to_string(getpid());
        window = SDL_CreateWindow(title.c_str(), WindowX, WindowY, WindowWidth, WindowHeight,
                                  SDL_WINDOW_VULKAN | SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        messenger = dwg::test::validation_messenger_info();
        renderInterface = rhi::CreateVulkanInterface(window, &messenger);
        ASSERT_NE(renderInterface, nullptr);
        device = renderInterface->createDevice("");
        ASSERT_NE(device, nullptr);
        queue = device->createCommandQueue(rhi::RenderCommandListType::DIRECT);
    }

    void TearDown() override {
        queue.reset();
        device.reset();
        renderInterface.reset();
        if (window != nullptr) {
            SDL_DestroyWindow(window);
        }
        SDL_Quit();
    }

    rhi::RenderSwapChainDesc desc(uint32_t bufferCount = 2) const {
        rhi::RenderSwapChainDesc d;
        d.window = window;
        d.format = RenderFormat::B8G8R8A8_UNORM;
        d.bufferCount = bufferCount;
        return d;
    }

    // Acquires, clears the image to `color` (and copies it into `readback` when given), and
    // presents; false when acquire or present said the chain is out of date.
    bool frame(rhi::RenderSwapChain& chain, const rhi::RenderColor& color, rhi::RenderBuffer* readback = nullptr) {
        auto acquired = device->createCommandSemaphore();
        auto rendered = device->createCommandSemaphore();
        auto fence = device->createCommandFence();
        uint32_t index = 0;
        if (!chain.acquireTexture(acquired.get(), &index)) {
            return false;
        }
        rhi::RenderTexture* texture = chain.getTexture(index);
        const rhi::RenderTexture* colors[] = {texture};
        rhi::RenderFramebufferDesc framebufferDesc;
        framebufferDesc.colorAttachments = colors;
        framebufferDesc.colorAttachmentsCount = 1;
        auto framebuffer = device->createFramebuffer(framebufferDesc);
        auto list = queue->createCommandList();
        list->begin();
        const rhi::RenderTextureBarrier toColor{texture, RenderTextureLayout::COLOR_WRITE};
        list->barriers(Stage::GRAPHICS, nullptr, 0, &toColor, 1);
        list->setFramebuffer(framebuffer.get());
        list->clearColor(0, color);
        if (readback != nullptr) {
            const rhi::RenderTextureBarrier toCopy{texture, RenderTextureLayout::COPY_SOURCE};
            list->barriers(Stage::COPY, nullptr, 0, &toCopy, 1);
            list->copyTextureRegion(rhi::RenderTextureCopyLocation::PlacedFootprint(readback, RenderFormat::B8G8R8A8_UNORM,
                                                                                    chain.getWidth(), chain.getHeight(), 1,
                                                                                    chain.getWidth()),
                                    rhi::RenderTextureCopyLocation::Subresource(texture));
        }
        const rhi::RenderTextureBarrier toPresent{texture, RenderTextureLayout::PRESENT};
        list->barriers(Stage::NONE, nullptr, 0, &toPresent, 1);
        list->end();
        const rhi::RenderCommandList* lists[] = {list.get()};
        const rhi::RenderCommandSemaphore* waits[] = {acquired.get()};
        const rhi::RenderBarrierStages stages[] = {Stage::GRAPHICS | Stage::COPY};
        const rhi::RenderCommandSemaphore* signals[] = {rendered.get()};
        EXPECT_NE(queue->executeCommandLists(lists, 1, waits, stages, 1, signals, 1, fence.get()), 0u);
        queue->waitForCommandFence(fence.get());
        rhi::RenderCommandSemaphore* presentWaits[] = {rendered.get()};
        const bool presented = chain.present(index, presentWaits, 1);
        // The semaphores go with this frame: let the present engine finish with them first.
        rhi::VulkanQueue& native = *static_cast<rhi::VulkanCommandQueue&>(*queue).queue;
        std::lock_guard<std::mutex> lock(*native.mutex);
        vkQueueWaitIdle(native.vk);
        return presented;
    }

    rhi::VulkanDevice& vulkanDevice() { return static_cast<rhi::VulkanDevice&>(*device); }

    std::string title; // unique on the X server, which other test programs share
    SDL_Window* window = nullptr;
    VkDebugUtilsMessengerCreateInfoEXT messenger{};
    std::unique_ptr<rhi::RenderInterface> renderInterface;
    std::unique_ptr<rhi::RenderDevice> device;
    std::unique_ptr<rhi::RenderCommandQueue> queue;
};

rhi::VulkanSwapChain& vulkan(rhi::RenderSwapChain& chain) {
    return static_cast<rhi::VulkanSwapChain&>(chain);
}

// The texel at (x, y) of the named window as the X server shows it, as 8-bit red, green and blue,
// from a capture by xwd.
std::array<uint8_t, 3> shownPixel(const std::string& title, int x, int y) {
    FILE* pipe = popen(("xwd -silent -name '" + title + "'").c_str(), "r");
    if (pipe == nullptr) {
        throw std::runtime_error("xwd could not be started");
    }
    std::vector<uint8_t> dump;
    std::array<uint8_t, 65536> chunk{};
    for (size_t got; (got = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0;) {
        dump.insert(dump.end(), chunk.begin(), chunk.begin() + got);
    }
    if (pclose(pipe) != 0 || dump.size() < 100) {
        throw std::runtime_error("xwd failed");
    }
    // The header is 32-bit big-endian words.
    const auto word = [&](size_t index) {
        const uint8_t* p = dump.data() + index * 4;
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    };
    const uint32_t headerSize = word(0);
    const uint32_t byteOrder = word(7); // 0: least significant byte first
    const uint32_t imageWidth = word(4);
    const uint32_t bytesPerLine = word(12);
    const uint32_t masks[] = {word(14), word(15), word(16)};
    const uint32_t colorCount = word(19);
    // The bits-per-pixel field does not always say what the lines hold; their length does.
    if (imageWidth == 0 || bytesPerLine / imageWidth != 4) {
        throw std::runtime_error("the capture does not hold 4 bytes per pixel");
    }
    const size_t at = headerSize + colorCount * 12 + size_t(y) * bytesPerLine + size_t(x) * 4;
    if (at + 4 > dump.size()) {
        throw std::runtime_error("the capture is smaller than the screen position");
    }
    const uint8_t* p = dump.data() + at;
    const uint32_t value = byteOrder == 0 ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24
                                          : uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    std::array<uint8_t, 3> rgb{};
    for (int c = 0; c < 3; c++) {
        rgb[c] = uint8_t((value & masks[c]) >> std::countr_zero(masks[c]));
    }
    return rgb;
}

TEST_F(VulkanSwapChainTest, PresentsAClearedImageToTheWindow) {
    SDL_ShowWindow(window);
    auto chain = queue->createSwapChain(desc(2));
    EXPECT_EQ(chain->getWindow(), window);
    EXPECT_TRUE(chain->isEmpty());
    EXPECT_TRUE(chain->needsResize());
    EXPECT_EQ(chain->getTextureCount(), 3u) << "the surface asks for at least 3 images";
    ASSERT_TRUE(chain->resize());
    EXPECT_FALSE(chain->isEmpty());
    EXPECT_FALSE(chain->needsResize());
    EXPECT_EQ(chain->getWidth(), uint32_t(WindowWidth));
    EXPECT_EQ(chain->getHeight(), uint32_t(WindowHeight));
    EXPECT_GE(chain->getTextureCount(), 3u);
    ASSERT_TRUE(chain->supportsTextureCopySource());
    EXPECT_TRUE(chain->isVsyncEnabled());
    EXPECT_TRUE(chain->isPresentationRateLimited());
    EXPECT_EQ(chain->getRefreshRate(), 0u) << "the rasteriser has no display timing";

    const uint32_t pixels = WindowWidth * WindowHeight;
    auto readback = device->createBuffer({pixels * 4, rhi::RenderHeapType::READBACK, rhi::RenderBufferFlag::NONE, false});
    ASSERT_TRUE(frame(*chain, {0.2f, 0.4f, 0.6f, 1.0f}, readback.get()));
    std::vector<std::array<uint8_t, 4>> copied(pixels);
    const rhi::RenderRange all{0, pixels * 4};
    std::memcpy(copied.data(), readback->map(0, &all), pixels * 4);
    const rhi::RenderRange none{0, 0};
    readback->unmap(0, &none);
    const std::array<uint8_t, 4> bgra = {153, 102, 51, 255};
    EXPECT_EQ(std::count(copied.begin(), copied.end(), bgra), ptrdiff_t(pixels));

    // The server shows the image once it has taken the present; look a bounded number of times.
    const std::array<uint8_t, 3> shown = {51, 102, 153};
    // The server may take the image in parts, and windows of other test programs on the same
    // server may cover this one for a moment: raise it and look a bounded number of times.
    const std::array<std::pair<int, int>, 3> points = {
        {{2, 2}, {WindowWidth / 2, WindowHeight / 2}, {WindowWidth - 3, WindowHeight - 3}}};
    std::array<std::array<uint8_t, 3>, 3> seen{};
    const auto allShown = [&] {
        return std::all_of(seen.begin(), seen.end(), [&](const auto& pixel) { return pixel == shown; });
    };
    // Under a full parallel test run the server and the capture tool can be slow or briefly fail:
    // keep looking until a deadline rather than for a number of tries.
    std::string lastCaptureError;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!allShown() && std::chrono::steady_clock::now() < deadline) {
        SDL_RaiseWindow(window);
        SDL_PumpEvents();
        try {
            for (size_t i = 0; i < points.size(); i++) {
                seen[i] = shownPixel(title, points[i].first, points[i].second);
            }
        } catch (const std::runtime_error& error) {
            lastCaptureError = error.what();
        }
        if (!allShown()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (size_t i = 0; i < points.size(); i++) {
        EXPECT_EQ(seen[i], shown) << points[i].first << "," << points[i].second << " " << lastCaptureError;
    }
}

TEST_F(VulkanSwapChainTest, ImageCountsAndExtentFollowTheSurface) {
    {
        CapabilitiesSwap capabilities([](VkPhysicalDevice physical, VkSurfaceKHR surface, VkSurfaceCapabilitiesKHR* out) {
            const VkResult result = CapabilitiesSwap::original()(physical, surface, out);
            out->maxImageCount = 4;
            return result;
        });
        auto chain = queue->createSwapChain(desc(8));
        EXPECT_EQ(chain->getTextureCount(), 4u);
    }

    SDL_SetWindowSize(window, 1920, 1080);
    int w = 0;
    int h = 0;
    SDL_GetWindowSizeInPixels(window, &w, &h);
    ASSERT_EQ(w, 1920);
    ASSERT_EQ(h, 1080);
    auto chain = queue->createSwapChain(desc(2));
    CapabilitiesSwap capabilities([](VkPhysicalDevice physical, VkSurfaceKHR surface, VkSurfaceCapabilitiesKHR* out) {
        const VkResult result = CapabilitiesSwap::original()(physical, surface, out);
        out->currentExtent = {0xFFFFFFFFu, 0xFFFFFFFFu};
        out->minImageExtent = {1, 1};
        out->maxImageExtent = {1600, 900};
        return result;
    });
    // The real surface would refuse that extent: see the record, and answer out of date.
    VkExtent2D asked{};
    CreateSwap create([&](VkDevice, const VkSwapchainCreateInfoKHR* info, const VkAllocationCallbacks*, VkSwapchainKHR*) {
        asked = info->imageExtent;
        return VK_ERROR_OUT_OF_DATE_KHR;
    });
    EXPECT_FALSE(chain->resize());
    EXPECT_EQ(asked.width, 1600u);
    EXPECT_EQ(asked.height, 900u);
    EXPECT_TRUE(chain->isEmpty());
    EXPECT_TRUE(chain->needsResize());
}

TEST_F(VulkanSwapChainTest, ResizeFollowsTheWindowAndAZeroExtentEmptiesTheChain) {
    auto chain = queue->createSwapChain(desc());
    ASSERT_TRUE(chain->resize());
    ASSERT_TRUE(frame(*chain, {1, 0, 0, 1}));
    SDL_SetWindowSize(window, 200, 150);
    EXPECT_TRUE(chain->needsResize());
    ASSERT_TRUE(chain->resize());
    EXPECT_EQ(chain->getWidth(), 200u);
    EXPECT_EQ(chain->getHeight(), 150u);
    EXPECT_FALSE(chain->needsResize());
    for (uint32_t i = 0; i < chain->getTextureCount(); i++) {
        SCOPED_TRACE(i);
        const auto& texture = static_cast<const rhi::VulkanTexture&>(*chain->getTexture(i));
        EXPECT_EQ(texture.layout, RenderTextureLayout::UNKNOWN);
        EXPECT_EQ(texture.desc.width, 200u);
        EXPECT_NE(texture.imageView, VK_NULL_HANDLE);
    }
    EXPECT_TRUE(frame(*chain, {0, 1, 0, 1}));

    CapabilitiesSwap capabilities([](VkPhysicalDevice physical, VkSurfaceKHR surface, VkSurfaceCapabilitiesKHR* out) {
        const VkResult result = CapabilitiesSwap::original()(physical, surface, out);
        out->currentExtent = {0, 0};
        return result;
    });
    EXPECT_FALSE(chain->resize());
    EXPECT_EQ(chain->getWidth(), 0u);
    EXPECT_EQ(chain->getHeight(), 0u);
    EXPECT_TRUE(chain->isEmpty());
    EXPECT_EQ(chain->getRefreshRate(), 0u);
}

TEST_F(VulkanSwapChainTest, VsyncOffRunsImmediateWhereOffered) {
    auto chain = queue->createSwapChain(desc());
    ASSERT_TRUE(chain->resize());
    ASSERT_TRUE(vulkan(*chain).immediatePresentModeSupported) << "the X surface offers IMMEDIATE";
    chain->setVsyncEnabled(false);
    EXPECT_TRUE(chain->isVsyncEnabled()) << "a request until the next resize";
    EXPECT_TRUE(chain->needsResize());
    ASSERT_TRUE(chain->resize());
    EXPECT_FALSE(chain->isVsyncEnabled());
    EXPECT_FALSE(chain->isPresentationRateLimited());
    EXPECT_FALSE(chain->needsResize());
    for (int i = 0; i < 20; i++) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(frame(*chain, {0, 0, float(i) / 20, 1}));
    }
}

TEST_F(VulkanSwapChainTest, VsyncStaysWithoutImmediate) {
    rhi_test::EntryPointSwap<vkGetPhysicalDeviceSurfacePresentModesKHR> modes(
        [](VkPhysicalDevice, VkSurfaceKHR, uint32_t* count, VkPresentModeKHR* out) {
            *count = 1;
            if (out != nullptr) {
                out[0] = VK_PRESENT_MODE_FIFO_KHR;
            }
            return VK_SUCCESS;
        });
    auto chain = queue->createSwapChain(desc());
    ASSERT_TRUE(chain->resize());
    chain->setVsyncEnabled(false);
    EXPECT_FALSE(chain->needsResize());
    ASSERT_TRUE(chain->resize());
    EXPECT_TRUE(chain->isVsyncEnabled());
    EXPECT_TRUE(chain->isPresentationRateLimited());
}

TEST_F(VulkanSwapChainTest, SuboptimalAndOutOfDateAreOrdinaryStates) {
    auto chain = queue->createSwapChain(desc());
    ASSERT_TRUE(chain->resize());
    struct Case {
        VkResult result;
        bool expected;
    };
    const Case cases[] = {{VK_SUBOPTIMAL_KHR, true}, {VK_ERROR_OUT_OF_DATE_KHR, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        {
            rhi_test::EntryPointSwap<vkAcquireNextImageKHR> acquire(
                [&](VkDevice, VkSwapchainKHR, uint64_t, VkSemaphore, VkFence, uint32_t* index) {
                    *index = 0;
                    return c.result;
                });
            uint32_t index = 7;
            EXPECT_EQ(chain->acquireTexture(nullptr, &index), c.expected);
        }
        const VkPresentInfoKHR* seen = nullptr;
        uint32_t seenWaits = 99;
        rhi_test::EntryPointSwap<vkQueuePresentKHR> present([&](VkQueue, const VkPresentInfoKHR* info) {
            seen = info;
            seenWaits = info->waitSemaphoreCount;
            EXPECT_EQ(info->pWaitSemaphores, nullptr);
            EXPECT_EQ(info->pNext, nullptr);
            EXPECT_EQ(info->swapchainCount, 1u);
            return c.result;
        });
        EXPECT_EQ(chain->present(0, nullptr, 0), c.expected);
        EXPECT_NE(seen, nullptr);
        EXPECT_EQ(seenWaits, 0u);
    }
    // Other failures are errors.
    rhi_test::EntryPointSwap<vkQueuePresentKHR> present(
        [&](VkQueue, const VkPresentInfoKHR*) { return VK_ERROR_DEVICE_LOST; });
    testing::internal::CaptureStderr();
    EXPECT_THROW(chain->present(0, nullptr, 0), std::runtime_error);
    testing::internal::GetCapturedStderr();
}

// A lost surface (its window destroyed) is met wherever the chain calls the surface: the first call
// that meets it says so once, and from then on the chain presents nothing and never throws, so its
// owner can stop in order.
TEST_F(VulkanSwapChainTest, ALostSurfaceEndsPresentingWithoutAnError) {
    using AcquireSwap = rhi_test::EntryPointSwap<vkAcquireNextImageKHR>;
    using PresentSwap = rhi_test::EntryPointSwap<vkQueuePresentKHR>;
    const auto lostAcquire = [](VkDevice, VkSwapchainKHR, uint64_t, VkSemaphore, VkFence, uint32_t*) {
        return VK_ERROR_SURFACE_LOST_KHR;
    };
    const auto lostPresent = [](VkQueue, const VkPresentInfoKHR*) { return VK_ERROR_SURFACE_LOST_KHR; };
    const auto lostCapabilities = [](VkPhysicalDevice, VkSurfaceKHR, VkSurfaceCapabilitiesKHR*) {
        return VK_ERROR_SURFACE_LOST_KHR;
    };
    struct Case {
        const char* where;
        std::function<bool(rhi::RenderSwapChain&)> meet;
    };
    const Case cases[] = {
        {"vkAcquireNextImageKHR",
         [&](rhi::RenderSwapChain& chain) {
             AcquireSwap acquire(lostAcquire);
             uint32_t index = 0;
             return chain.acquireTexture(nullptr, &index);
         }},
        {"vkQueuePresentKHR",
         [&](rhi::RenderSwapChain& chain) {
             PresentSwap present(lostPresent);
             return chain.present(0, nullptr, 0);
         }},
        {"vkGetPhysicalDeviceSurfaceCapabilitiesKHR",
         [&](rhi::RenderSwapChain& chain) {
             CapabilitiesSwap capabilities(lostCapabilities);
             return chain.resize();
         }},
        {"vkCreateSwapchainKHR",
         [&](rhi::RenderSwapChain& chain) {
             CreateSwap create([](VkDevice, const VkSwapchainCreateInfoKHR*, const VkAllocationCallbacks*,
                                  VkSwapchainKHR*) { return VK_ERROR_SURFACE_LOST_KHR; });
             return chain.resize();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        auto chain = queue->createSwapChain(desc());
        ASSERT_TRUE(chain->resize());
        EXPECT_FALSE(vulkan(*chain).isSurfaceLost());
        testing::internal::CaptureStderr();
        EXPECT_FALSE(c.meet(*chain));
        // Met again (the driver still says lost), and then by the calls the present thread makes.
        EXPECT_FALSE(c.meet(*chain));
        {
            AcquireSwap acquire(lostAcquire);
            PresentSwap present(lostPresent);
            uint32_t index = 0;
            EXPECT_FALSE(chain->acquireTexture(nullptr, &index));
            EXPECT_FALSE(chain->present(0, nullptr, 0));
        }
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(said, std::string("The window's Vulkan surface is lost (") + c.where +
                            "): nothing more is presented\n");
        EXPECT_TRUE(vulkan(*chain).isSurfaceLost());
        // The surface is never asked again: a lost one does not come back.
        CapabilitiesSwap capabilities(lostCapabilities);
        EXPECT_FALSE(chain->resize());
        EXPECT_EQ(CapabilitiesSwap::calls(), 0u);
    }
}

TEST_F(VulkanSwapChainTest, RefusalsSayWhyAndChangeNothing) {
    const auto thrown = [](const std::function<void()>& body) {
        try {
            body();
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
        return std::string("(nothing thrown)");
    };
    {
        rhi_test::EntryPointSwap<vkGetPhysicalDeviceSurfaceSupportKHR> support(
            [](VkPhysicalDevice, uint32_t, VkSurfaceKHR, VkBool32* supported) {
                *supported = VK_FALSE;
                return VK_SUCCESS;
            });
        EXPECT_EQ(thrown([&] { queue->createSwapChain(desc()); }), "Command queue does not support present.");
    }
    rhi::RenderSwapChainDesc wrongFormat = desc();
    wrongFormat.format = RenderFormat::R32G32B32A32_FLOAT;
    EXPECT_EQ(thrown([&] { queue->createSwapChain(wrongFormat); }), "No compatible surface formats were found.");
    rhi_test::EntryPointSwap<vkGetPhysicalDeviceSurfaceFormatsKHR> noFormats(
        [](VkPhysicalDevice, VkSurfaceKHR, uint32_t* count, VkSurfaceFormatKHR*) {
            *count = 0;
            return VK_SUCCESS;
        });
    EXPECT_EQ(thrown([&] { queue->createSwapChain(desc()); }), "No compatible surface formats were found.");
}

TEST_F(VulkanSwapChainTest, ColorAttachmentUsageIsRequiredBeforeAnythingChanges) {
    auto chain = queue->createSwapChain(desc());
    ASSERT_TRUE(chain->resize());
    const VkSwapchainKHR before = vulkan(*chain).vk;
    const uint32_t count = chain->getTextureCount();
    SDL_SetWindowSize(window, 100, 80);
    CapabilitiesSwap capabilities([](VkPhysicalDevice physical, VkSurfaceKHR surface, VkSurfaceCapabilitiesKHR* out) {
        const VkResult result = CapabilitiesSwap::original()(physical, surface, out);
        out->supportedUsageFlags &= ~VkImageUsageFlags(VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT);
        return result;
    });
    try {
        chain->resize();
        ADD_FAILURE() << "nothing thrown";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Vulkan surface does not support color attachment usage.");
    }
    EXPECT_EQ(vulkan(*chain).vk, before);
    EXPECT_EQ(chain->getTextureCount(), count);
    EXPECT_EQ(chain->getWidth(), uint32_t(WindowWidth));
    EXPECT_FALSE(chain->isEmpty());
}

TEST_F(VulkanSwapChainTest, PresentWaitNeedsTheDevicesCapability) {
    ASSERT_FALSE(device->getCapabilities().presentWait);
    rhi::RenderSwapChainDesc paced = desc();
    paced.presentWait = true;
    paced.maxFrameLatency = 2;
    EXPECT_THROW(queue->createSwapChain(paced), std::invalid_argument);
}

TEST_F(VulkanSwapChainTest, AFailedRebuildLeavesNoDestroyedChainBehind) {
    std::vector<VkSwapchainKHR> destroyed;
    rhi_test::EntryPointSwap<vkDestroySwapchainKHR> destroy(
        [&](VkDevice vkDevice, VkSwapchainKHR swapchain, const VkAllocationCallbacks* allocator) {
            destroyed.push_back(swapchain);
            decltype(destroy)::original()(vkDevice, swapchain, allocator);
        });
    VkSwapchainKHR good = VK_NULL_HANDLE;
    {
        auto chain = queue->createSwapChain(desc());
        ASSERT_TRUE(chain->resize());
        good = vulkan(*chain).vk;
        {
            CreateSwap create([](VkDevice, const VkSwapchainCreateInfoKHR*, const VkAllocationCallbacks*, VkSwapchainKHR*) {
                return VK_ERROR_INITIALIZATION_FAILED;
            });
            testing::internal::CaptureStderr();
            EXPECT_THROW(chain->resize(), std::runtime_error);
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "Vulkan vkCreateSwapchainKHR failed (VkResult -3)\n");
        }
        EXPECT_TRUE(chain->isEmpty());
        EXPECT_TRUE(chain->needsResize());
        ASSERT_TRUE(chain->resize()) << "a later attempt recovers";
    }
    ASSERT_EQ(destroyed.size(), 2u);
    EXPECT_EQ(std::count(destroyed.begin(), destroyed.end(), good), 1);
}

TEST_F(VulkanSwapChainTest, TooFewImagesDestroyTheNewChain) {
    std::vector<VkSwapchainKHR> destroyed;
    rhi_test::EntryPointSwap<vkDestroySwapchainKHR> destroy(
        [&](VkDevice vkDevice, VkSwapchainKHR swapchain, const VkAllocationCallbacks* allocator) {
            destroyed.push_back(swapchain);
            decltype(destroy)::original()(vkDevice, swapchain, allocator);
        });
    auto chain = queue->createSwapChain(desc());
    VkSwapchainKHR created = VK_NULL_HANDLE;
    {
        rhi_test::EntryPointSwap<vkGetSwapchainImagesKHR> images(
            [&](VkDevice, VkSwapchainKHR swapchain, uint32_t* count, VkImage*) {
                created = swapchain;
                *count = 1;
                return VK_SUCCESS;
            });
        try {
            chain->resize();
            ADD_FAILURE() << "nothing thrown";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Vulkan swapchain returned fewer images than requested.");
        }
    }
    EXPECT_TRUE(chain->isEmpty());
    EXPECT_EQ(destroyed, std::vector<VkSwapchainKHR>{created});
    ASSERT_TRUE(chain->resize());
}

TEST_F(VulkanSwapChainTest, PresentsAndSubmissionsShareTheNativeQueue) {
    auto other = device->createCommandQueue(rhi::RenderCommandListType::DIRECT);
    ASSERT_TRUE(queue->sharesNativeQueue(other.get()));
    auto chain = queue->createSwapChain(desc());
    ASSERT_TRUE(chain->resize());
    chain->setVsyncEnabled(false);
    ASSERT_TRUE(chain->resize());
    std::thread submitter([&] {
        auto fence = device->createCommandFence();
        for (int i = 0; i < 10; i++) {
            auto list = other->createCommandList();
            list->begin();
            list->end();
            const rhi::RenderCommandList* lists[] = {list.get()};
            EXPECT_NE(other->executeCommandLists(lists, 1, nullptr, nullptr, 0, nullptr, 0, fence.get()), 0u);
            other->waitForCommandFence(fence.get());
        }
    });
    for (int i = 0; i < 10; i++) {
        EXPECT_TRUE(frame(*chain, {0, 0, 1, 1}));
    }
    submitter.join();
}

// The device's entry point for the refresh cycle stands in for the display-timing extension,
// which the rasteriser lacks; the loader would hand out such a pointer all the same.
struct RefreshCycleFake {
    static inline VkResult result = VK_SUCCESS;
    static inline uint64_t cycleNs = 0;
    static inline int calls = 0;
    static VKAPI_ATTR VkResult VKAPI_CALL call(VkDevice, VkSwapchainKHR, VkRefreshCycleDurationGOOGLE* duration) {
        calls++;
        duration->refreshDuration = cycleNs;
        return result;
    }
};

TEST_F(VulkanSwapChainTest, RefreshRateNeedsTheDisplayTimingCapability) {
    auto chain = queue->createSwapChain(desc());
    ASSERT_TRUE(chain->resize());
    ASSERT_FALSE(vulkanDevice().capabilities.displayTiming);
    struct Restore {
        PFN_vkGetRefreshCycleDurationGOOGLE saved = vkGetRefreshCycleDurationGOOGLE;
        rhi::VulkanDevice& device;
        ~Restore() {
            vkGetRefreshCycleDurationGOOGLE = saved;
            device.capabilities.displayTiming = false;
        }
    } restore{vkGetRefreshCycleDurationGOOGLE, vulkanDevice()};
    vkGetRefreshCycleDurationGOOGLE = &RefreshCycleFake::call;
    RefreshCycleFake::calls = 0;
    RefreshCycleFake::cycleNs = 6'944'444;
    RefreshCycleFake::result = VK_SUCCESS;
    EXPECT_EQ(chain->getRefreshRate(), 0u) << "a loaded entry point alone proves nothing";
    EXPECT_EQ(RefreshCycleFake::calls, 0);

    vulkanDevice().capabilities.displayTiming = true;
    EXPECT_EQ(chain->getRefreshRate(), 144u);
    RefreshCycleFake::cycleNs = 0;
    EXPECT_EQ(chain->getRefreshRate(), 0u);
    RefreshCycleFake::result = VK_ERROR_SURFACE_LOST_KHR;
    const auto lines = rhi_test::linesOf([&] { EXPECT_EQ(chain->getRefreshRate(), 0u); });
    EXPECT_EQ(lines, std::vector<std::string>{"vkGetRefreshCycleDurationGOOGLE failed with error code 0xC4653600."});
    EXPECT_EQ(RefreshCycleFake::calls, 3);
}

// Profiling is read once per process, so the lines are checked in a child run of this test.
constexpr const char* profileChildVariable = "RHI_TEST_SWAP_CHAIN_PROFILE_CHILD";

TEST_F(VulkanSwapChainTest, ProfilingPrintsTheSurfaceAndTheChain) {
    if (std::getenv(profileChildVariable) != nullptr) {
        auto chain = queue->createSwapChain(desc(2));
        ASSERT_TRUE(chain->resize());
        return;
    }
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    setenv(profileChildVariable, "1", 1);
    setenv("RE64_PROFILE_INTERVAL", "30", 1);
    const auto child = dwg::test::run_program(
        {"/proc/self/exe", std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name()});
    unsetenv(profileChildVariable);
    unsetenv("RE64_PROFILE_INTERVAL");
    ASSERT_TRUE(child.exited);
    ASSERT_EQ(child.status, 0) << child.out << child.err;
    std::vector<std::string> lines;
    for (const std::string& line : rhi_test::stderrLines(child.err)) {
        if (line.rfind("RE64_PROFILE", 0) == 0) {
            lines.push_back(line);
        }
    }
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "RE64_PROFILE vulkan_surface min_images=3 max_images=0 requested_images=2 selected_images=3",
                         "RE64_PROFILE vulkan_swapchain images=3 present_mode=2"}));
}

} // namespace
