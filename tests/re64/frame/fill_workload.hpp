#pragma once

// Hand-built workloads for the GPU tests of frame rendering: one framebuffer pair over a small
// 16-bit colour image, drawn by fill-mode rectangles, with the GPU buffers frame rendering binds.

#include "re64/frame/buffer_pair.hpp"
#include "re64/gpu/render_worker.hpp"
#include "re64/frame/workload.hpp"

#include <cstdint>
#include <mutex>
#include <vector>

namespace frame_test {

// Side of the square colour image, in pixels.
constexpr uint32_t FillImageSize = 16;
// Fill colours, RGBA 5551.
constexpr uint32_t FillBlue = 0x003F, FillRed = 0xF801, FillGreen = 0x07C1;
constexpr uint32_t CycleFill = 3u << 20;

inline RE64::FixedRect px(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return RE64::FixedRect(left * 4, top * 4, right * 4, bottom * 4);
}

// A fill-mode rectangle over `rect` in `color`.
inline RE64::GameCall fill(uint32_t callIndex, const RE64::FixedRect& rect, uint32_t color) {
    RE64::GameCall call;
    call.callDesc.callIndex = callIndex;
    call.callDesc.otherMode.H = CycleFill;
    call.callDesc.rect = rect;
    call.callDesc.scissorRect = px(0, 0, FillImageSize, FillImageSize);
    call.callDesc.triangleCount = 2;
    call.callDesc.fillColor = color;
    call.shaderDesc.omH = CycleFill;
    return call;
}

// Makes `workload` one pair over the image at `address` that draws `calls` over RAM of zeros.
inline void buildFillWorkload(RE64::Workload& workload, rhi::RenderDevice& device, RE64::RenderWorker* worker,
                              uint64_t id, uint32_t address, const std::vector<RE64::GameCall>& calls) {
    constexpr uint32_t Size = FillImageSize;
    workload.workloadId = id;
    workload.fbPairCount = 1;
    RE64::FramebufferPair& pair = workload.fbPairs[0];
    pair.reset();
    pair.colorAddress = address;
    pair.colorSiz = 2;
    pair.colorWidth = Size;
    pair.drawColorRect = px(0, 0, Size, Size);
    RE64::DrawData& data = workload.drawData;
    data.viewports.assign(1, {RE64::float3(8.0f, 8.0f, 0.5f), RE64::float3(8.0f, 8.0f, 0.5f)});
    data.clipRatios.assign(1, {1, 1, -1, -1});
    data.viewportOrigins.assign(1, RE64::DrawCall::NoOrigin);
    pair.changeProjection(0, RE64::Projection::Type::Rectangle);
    for (const RE64::GameCall& call : calls) {
        pair.addGameCall(call);
    }
    workload.drawCallCount = pair.gameCallCount;
    const std::vector<uint8_t> ram(size_t(Size) * Size * 2, 0);
    workload.fbStorage.store(0, address, ram.data(), uint32_t(ram.size()));
    namespace Pair = RE64::DrawBufferPair;
    for (uint32_t p : {Pair::RDPParams, Pair::RDPTiles, Pair::GPUTiles, Pair::RenderParams, Pair::RSPLights,
                       Pair::FaceIndices, Pair::RasterPositions, Pair::RasterTexcoords, Pair::RasterColors}) {
        RE64::BufferPair& buffers = workload.drawBuffers.pairs[p];
        std::lock_guard lock(*buffers.mutex);
        buffers.grow(device, 256, RE64::DrawBufferPairs[p].bufferFlags, {});
    }
    for (uint32_t o = 0; o < RE64::OutputBuffers::Count; ++o) {
        RE64::updateOutputBuffer(worker, workload.outputBuffers[o], 256, RE64::OutputBufferEntries[o].bufferFlags);
    }
}

} // namespace frame_test
