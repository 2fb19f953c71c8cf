#pragma once

// What the frame benchmarks on the recording driver share: the device with the shader library and
// the raster shader cache, workloads of framebuffer pairs full of single-triangle game calls, and
// draw buffers sized for a number of draws so that no round grows them.

#include "re64/passes/raster_shader_cache.hpp"
#include "re64/passes/texture_cache_access.hpp"
#include "re64/gpu/render_worker.hpp"
#include "re64/gpu/shader_library.hpp"
#include "re64/frame/workload.hpp"
#include "recording/recording_interface.hpp"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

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

// The pairs' 16-bit colour images, one after another from 0x100000, and the depth image they share.
constexpr uint32_t PairWidth = 320, PairHeight = 240;
constexpr uint32_t PairDepthAddress = 0x300000;
constexpr uint32_t pairColorAddress(uint32_t pair) { return 0x100000 + pair * 0x40000; }

// A new workload of `pairs` pairs with `pairDraws` single-triangle calls each, whose images the first
// frame loads from zeroed RAM; its draw buffers sized for them. Every vertex uses transform 0.
inline void fillPairs(RE64::Workload& workload, RE64::RenderWorker& worker, uint32_t pairs, uint32_t pairDraws) {
    const uint32_t draws = pairs * pairDraws;
    workload.begin(1);
    RE64::DrawData& d = workload.drawData;
    d.viewports.assign(1, {RE64::float3(160.0f, 120.0f, 0.5f), RE64::float3(160.0f, 120.0f, 0.5f)});
    d.clipRatios.assign(1, {1, 1, -1, -1});
    d.viewportOrigins.assign(1, RE64::DrawCall::NoOrigin);
    d.worldIndices.assign(3 * draws, 0);
    for (uint32_t i = 0; i < 3 * draws; i++) {
        d.faceIndices.push_back(i);
    }
    workload.fbPairCount = pairs;
    RE64::adjustVector(workload.fbPairs, pairs);
    const std::vector<uint8_t> ram(size_t(PairWidth) * 2 * PairHeight, 0);
    for (uint32_t p = 0; p < pairs; p++) {
        RE64::FramebufferPair& pair = workload.fbPairs[p];
        pair.reset();
        pair.colorAddress = pairColorAddress(p);
        pair.colorSiz = 2;
        pair.colorWidth = PairWidth;
        pair.drawColorRect = pixels(0, 0, PairWidth, PairHeight);
        pair.changeProjection(0, RE64::Projection::Type::Perspective);
        for (uint32_t j = 0; j < pairDraws; j++) {
            const uint32_t i = p * pairDraws + j;
            RE64::GameCall call;
            call.callDesc.callIndex = i;
            call.callDesc.otherMode.L = (1u << 4) | (1u << 5); // depth compare and update
            call.callDesc.rect =
                pixels(int32_t(i % 300), int32_t(i % 200), int32_t(i % 300) + 20, int32_t(i % 200) + 20);
            call.callDesc.scissorRect = pixels(0, 0, PairWidth - (i / 2) % 2, PairHeight);
            call.callDesc.triangleCount = 1;
            call.shaderDesc.omL = call.callDesc.otherMode.L;
            call.faceIndicesStart = 3 * i;
            pair.addGameCall(call);
        }
        pair.gameCallCount = pairDraws;
        workload.fbStorage.store(p, pair.colorAddress, ram.data(), uint32_t(ram.size()));
        // The calls test and write depth, so the pairs share one depth image.
        pair.depthAddress = PairDepthAddress;
        if (p == 0) {
            workload.fbStorage.store(p, pair.depthAddress, ram.data(), uint32_t(ram.size()));
        }
    }
    workload.drawCallCount = draws;
    sizeDrawBuffers(workload, worker, draws);
}

} // namespace re64_bench
