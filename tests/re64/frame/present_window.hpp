#pragma once

// What the present tests draw into: a hidden SDL window on the X test server, the software
// rasteriser with validation on, the shader library's common shaders and a two-image B8G8R8A8 swap
// chain on a "Present Graphics" worker. Torn down in reverse, the window last.

#include "re64/gpu/render_worker.hpp"
#include "re64/gpu/shader_library.hpp"
#include "rhi/render_interface.hpp"
#include "test_support/vulkan_validation.hpp"
#include "test_video.hpp"

#include <SDL2/SDL.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace re64_test {

struct PresentWindow {
    PresentWindow() = default;
    PresentWindow(const PresentWindow&) = delete;
    PresentWindow& operator=(const PresentWindow&) = delete;

    ~PresentWindow() {
        swapChain.reset();
        presentWorker.reset();
        library.reset();
        device.reset();
        renderInterface.reset();
        if (window != nullptr) {
            SDL_DestroyWindow(window);
        }
        SDL_Quit();
    }

    // Empty when everything is up, else what failed.
    std::string open(const std::string& title, int width, int height) {
        setenv("VK_INSTANCE_LAYERS", dwg::test::validation_layer_name(), 0);
        dlopen("libvulkan_lvp.so", RTLD_NOW | RTLD_NODELETE);
        if (rhi_test::initialiseTestVideo() != 0) {
            return SDL_GetError();
        }
        const std::string name = title + " " + std::to_string(getpid());
        window = SDL_CreateWindow(name.c_str(), 40, 30, width, height, SDL_WINDOW_VULKAN | SDL_WINDOW_HIDDEN);
        if (window == nullptr) {
            return SDL_GetError();
        }
        messenger = dwg::test::validation_messenger_info();
        renderInterface = rhi::CreateVulkanInterface(window, &messenger);
        if (renderInterface == nullptr) {
            return "no render interface";
        }
        device = renderInterface->createDevice("");
        if (device == nullptr) {
            return "no render device";
        }
        unsetenv("RE64_PROFILE_GEOMETRY_COVERAGE");
        library = std::make_unique<RE64::ShaderLibrary>(false, false);
        library->setupCommonShaders(*renderInterface, *device);
        presentWorker =
            std::make_unique<RE64::RenderWorker>(device.get(), "Present Graphics", rhi::RenderCommandListType::DIRECT);
        rhi::RenderSwapChainDesc desc;
        desc.window = window;
        desc.format = rhi::RenderFormat::B8G8R8A8_UNORM;
        desc.bufferCount = 2;
        swapChain = presentWorker->commandQueue->createSwapChain(desc);
        if (swapChain == nullptr || !swapChain->resize()) {
            return "no swap chain";
        }
        return {};
    }

    SDL_Window* window = nullptr;
    VkDebugUtilsMessengerCreateInfoEXT messenger{};
    std::unique_ptr<rhi::RenderInterface> renderInterface;
    std::unique_ptr<rhi::RenderDevice> device;
    std::unique_ptr<RE64::ShaderLibrary> library;
    std::unique_ptr<RE64::RenderWorker> presentWorker;
    std::unique_ptr<rhi::RenderSwapChain> swapChain;
};

} // namespace re64_test
