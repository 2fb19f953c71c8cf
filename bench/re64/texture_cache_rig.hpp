#pragma once

// A texture cache on the recording test driver for the benchmarks: the device with the shader
// library's common shaders, the renderer's four workers and the cache over them.

#include "re64/gpu/render_worker.hpp"
#include "re64/gpu/shader_library.hpp"
#include "re64/textures/texture_cache.hpp"

#include "recording/recording_device.hpp"
#include "recording/recording_interface.hpp"

#include <memory>

namespace re64_bench {

struct TextureCacheRig {
    explicit TextureCacheRig(uint32_t streamThreads = 1) : device(renderInterface.createDevice("")) {
        library.setupCommonShaders(renderInterface, *device);
        cache = std::make_unique<RE64::TextureCache>(&direct, &copy, &workload, &framebuffer, streamThreads, &library);
    }
    ~TextureCacheRig() { cache.reset(); }

    rhi::RecordingInterface renderInterface;
    std::unique_ptr<rhi::RenderDevice> device;
    RE64::ShaderLibrary library{false, false};
    RE64::RenderWorker direct{device.get(), "Texture Direct", rhi::RenderCommandListType::DIRECT};
    RE64::RenderWorker copy{device.get(), "Texture Copy", rhi::RenderCommandListType::COPY};
    RE64::RenderWorker workload{device.get(), "Workload Graphics", rhi::RenderCommandListType::DIRECT};
    RE64::RenderWorker framebuffer{device.get(), "Framebuffer Graphics", rhi::RenderCommandListType::DIRECT};
    std::unique_ptr<RE64::TextureCache> cache;
};

} // namespace re64_bench
