#pragma once

// What the frame benchmarks on the recording driver share: the device with the shader library and
// the raster shader cache, and draw buffers sized for a number of draws so that no round grows them.

#include "re64/raster_shader_cache.hpp"
#include "re64/texture_cache_access.hpp"
#include "re64/render_worker.hpp"
#include "re64/shader_library.hpp"
#include "re64/workload.hpp"
#include "recording/recording_interface.hpp"

#include <cstdint>
#include <memory>
#include <mutex>

namespace re64_bench {

struct RecordingRaster {
    RecordingRaster() : device(renderInterface.createDevice("")) {
        library.setupCommonShaders(renderInterface, *device);
        library.setupMultisamplingShaders(renderInterface, *device, {});
        cache.setup(device.get(), rhi::RenderShaderFormat::SPIRV, library, {});
        cache.getGPUShaderUber()->waitForPipelineCreation();
    }

    rhi::RecordingInterface renderInterface{rhi::RecordingInterfaceReport{}};
    std::unique_ptr<rhi::RenderDevice> device;
    RE64::ShaderLibrary library{false, false};
    RE64::RasterShaderCache cache{1, 1};
};

// A texture cache with no textures: the draws sample none.
class EmptyTextureCache final : public RE64::TextureCacheAccess {
public:
    uint64_t acquireTextureRead() override { return 1; }
    void releaseTextureRead(uint64_t) override {}
    bool useTexture(uint64_t, uint64_t, uint32_t&) override { return false; }
    rhi::RenderTexture* getTexture(uint32_t) override { return nullptr; }
    void copyTextureMap(RE64::TextureMapSnapshot& out) override { out = RE64::TextureMapSnapshot{}; }
};

// Quarter-pixel rectangle of whole pixels.
inline RE64::FixedRect pixels(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return RE64::FixedRect(left * 4, top * 4, right * 4, bottom * 4);
}

// The draw-buffer pairs and output buffers a frame of `draws` single-triangle calls uses.
inline void sizeDrawBuffers(RE64::Workload& workload, RE64::RenderWorker& worker, uint32_t draws) {
    rhi::RenderDevice& device = *worker.device;
    namespace Pair = RE64::DrawBufferPair;
    for (uint32_t p : {Pair::RDPParams, Pair::RDPTiles, Pair::GPUTiles, Pair::RenderParams, Pair::RSPLights,
                       Pair::FaceIndices, Pair::RasterPositions, Pair::RasterTexcoords, Pair::RasterColors}) {
        RE64::BufferPair& buffers = workload.drawBuffers.pairs[p];
        std::lock_guard lock(*buffers.mutex);
        buffers.grow(device, 3 * uint64_t(draws) * 16, RE64::DrawBufferPairs[p].bufferFlags, {});
    }
    for (uint32_t o = 0; o < RE64::OutputBuffers::Count; o++) {
        RE64::updateOutputBuffer(&worker, workload.outputBuffers[o], 3 * uint64_t(draws) * 16,
                                 RE64::OutputBufferEntries[o].bufferFlags);
    }
}

} // namespace re64_bench
