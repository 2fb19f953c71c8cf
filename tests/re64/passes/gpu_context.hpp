#pragma once

// One Vulkan device on the software rasteriser with the validation layer reporting into the running
// test, a direct queue, and the shader library set up on it: built once per test program.

#include "re64/gpu/shader_library.hpp"

#include "rhi/render_interface.hpp"

#include <functional>
#include <memory>

namespace re64_test {

struct GpuContext {
    std::unique_ptr<rhi::RenderInterface> renderInterface;
    std::unique_ptr<rhi::RenderDevice> device;
    std::unique_ptr<rhi::RenderCommandQueue> queue;
    std::unique_ptr<RE64::ShaderLibrary> library;
    std::unique_ptr<RE64::ShaderLibrary> highColor;

    // Null when no device could be made; the library is set up with usesHDR off.
    static GpuContext* get();
    static void release();

    // The common shaders of the "High" (16-bit) colour format, built on first use.
    RE64::ShaderLibrary& highColorLibrary();

    // Records on a fresh list, submits and waits.
    void run(const std::function<void(rhi::RenderCommandList&)>& record);
};

} // namespace re64_test
