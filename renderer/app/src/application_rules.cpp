#include "re64/app/application.hpp"

#include <algorithm>

namespace RE64 {

uint32_t Application::threadsAvailableFor(uint32_t hardwareConcurrency) {
    return hardwareConcurrency == 0 ? 1 : hardwareConcurrency;
}

Application::ShaderThreadCounts Application::shaderThreadCounts(uint32_t threadsAvailable) {
    if (threadsAvailable < 2) {
        return {1, 1};
    }
    // Half the threads compile specialised shaders; the ubershader's pipelines may use all but two.
    return {threadsAvailable / 2, std::max(threadsAvailable - 2, 1u)};
}

uint32_t Application::textureStreamThreadCount(uint32_t threadsAvailable) {
    return threadsAvailable > 3 ? threadsAvailable / 4 : 1;
}

uint64_t Application::replacementPoolMaxSize(uint64_t dedicatedVideoMemory) {
    constexpr uint64_t MinimumPool = 0x20000000; // 512 MiB
    // Two thirds of the memory once that is more than the minimum (from 768 MiB on); the product
    // cannot overflow for any memory size a device reports (below 8 EiB).
    const uint64_t twice = dedicatedVideoMemory * 2;
    return twice > 0x5FFFFFFF ? twice / 3 : MinimumPool;
}

rhi::RenderSwapChainDesc Application::swapChainDesc(SDL_Window* window, const UserConfiguration& userConfig,
                                                    const rhi::RenderDeviceCapabilities& capabilities,
                                                    UserConfiguration::GraphicsAPI graphicsAPI) {
    rhi::RenderSwapChainDesc desc;
    desc.window = window;
    desc.format = rhi::RenderFormat::B8G8R8A8_UNORM;
    desc.bufferCount = userConfig.displayBuffering == UserConfiguration::DisplayBuffering::Triple ? 3 : 2;
    desc.presentWait = false;
    desc.maxFrameLatency = 0;
    if (capabilities.presentWait) {
        desc.presentWait = true;
        desc.maxFrameLatency = graphicsAPI == UserConfiguration::GraphicsAPI::Vulkan ? 2 : 1;
    }
    return desc;
}

bool Application::selectHDR(const UserConfiguration& userConfig, const rhi::RenderDeviceCapabilities& capabilities) {
    switch (userConfig.internalColorFormat) {
    case UserConfiguration::InternalColorFormat::High:
        return true;
    case UserConfiguration::InternalColorFormat::Automatic:
        return capabilities.preferHDR;
    default:
        return false;
    }
}

} // namespace RE64
