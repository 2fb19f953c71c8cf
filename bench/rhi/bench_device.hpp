#pragma once

// The device a render-interface benchmark measures on: the first one the Vulkan loader offers,
// without a window. Null members when there is none (the reason is on stderr).

#include "rhi/render_interface.hpp"

#include <memory>

namespace rhi_bench {

struct BenchDevice {
    std::unique_ptr<rhi::RenderInterface> renderInterface;
    std::unique_ptr<rhi::RenderDevice> device; // declared last: destroyed before its interface
};

inline BenchDevice openBenchDevice() {
    BenchDevice opened;
    opened.renderInterface = rhi::CreateVulkanInterface(nullptr);
    if (opened.renderInterface != nullptr) {
        opened.device = opened.renderInterface->createDevice("");
    }
    return opened;
}

} // namespace rhi_bench
