// The depth coverage of one captured workload: each pair's depth target reduced on the GPU to
// per-pixel depth extremes and copied to the host, then handed to the attachment writer.
#include "re64/frame/geometry_depth.hpp"
#include "re64/frame/geometry_profile.hpp"

#include "re64/performance_profiler.hpp"
#include "re64/gpu/render_target.hpp"
#include "re64/gpu/render_worker.hpp"
#include "re64/gpu/shader_library.hpp"

#include "rhi/render_interface.hpp"

#include <exception>
#include <string>

namespace RE64 {

namespace {

constexpr uint64_t GeometryDepthMaxPixels = 4'194'304;
constexpr size_t GeometryDepthMaxCopies = 8;
constexpr uint64_t GeometryDepthPairBytes = 8; // two floats per pixel

void recordDepthInstant(const GeometryReadback& readback, uint32_t pairIndex, const char* name, uint64_t value) {
    PerformanceProfiler::recordAttachmentInstant(readback.attachmentGroup, name, readback.workloadId,
                                                 readback.outputNumber << 32 | pairIndex, value);
}

void refuseDepth(GeometryReadback& readback, uint32_t pairIndex, uint64_t reason) {
    readback.succeeded = false;
    recordDepthInstant(readback, pairIndex, "Geometry.InvalidDepth", reason);
}

std::string depthSuffix(const GeometryReadback& readback, uint32_t pairIndex) {
    return ".depth-" + std::to_string(readback.workloadId) + "-" + std::to_string(readback.outputNumber) + "-" +
           std::to_string(pairIndex) + ".f32";
}

} // namespace

void recordGeometryDepth(RenderWorker* worker, RenderTarget& target, const ShaderLibrary& library, uint32_t pairIndex,
                         GeometryReadback& readback, rhi::RenderTextureLayout layout, GeometryDepthPool* pool) {
    if (!geometryCoverageEnabled()) {
        return;
    }
    PerformanceScope scope(PerformanceCategory::Cpu, "Geometry.DepthRecord", readback.workloadId, 0, 0);
    const uint32_t width = target.width;
    const uint32_t height = target.height;
    const uint32_t samples = target.multisampling.sampleCount;
    const ShaderRecord& entry = library.geometryDepth[samples < 2 ? 0 : 1];
    const uint64_t pixels = uint64_t(width) * height;
    if (pixels == 0 || pixels > GeometryDepthMaxPixels || readback.depthReadbacks.size() >= GeometryDepthMaxCopies ||
        entry.pipeline == nullptr || entry.pipelineLayout == nullptr || target.texture == nullptr) {
        refuseDepth(readback, pairIndex, 1);
        return;
    }
    const uint64_t size = pixels * GeometryDepthPairBytes;
    std::shared_ptr<GeometryDepthStorage> storage = pool != nullptr ? pool->acquire(size) : nullptr;
    if (storage == nullptr) {
        refuseDepth(readback, pairIndex, 4);
        return;
    }

    GeometryDepthDescriptorSet& set = *storage->descriptorSet;
    set.setTexture(set.depthTexture, target.texture.get(), rhi::RenderTextureLayout::SHADER_READ,
                   target.textureView.get());
    const rhi::RenderBufferStructuredView pairs{uint32_t(GeometryDepthPairBytes), 0};
    set.setBuffer(set.depthExtrema, storage->deviceBuffer.get(), size, &pairs);

    rhi::RenderCommandList& list = *worker->commandList;
    const rhi::RenderTextureBarrier toRead{target.texture.get(), rhi::RenderTextureLayout::SHADER_READ};
    list.barriers(rhi::RenderBarrierStage::COMPUTE, nullptr, 0, &toRead, 1);
    const rhi::RenderBufferBarrier toWrite{storage->deviceBuffer.get(), rhi::RenderBufferAccess::WRITE};
    list.barriers(rhi::RenderBarrierStage::COMPUTE, &toWrite, 1, nullptr, 0);
    list.setPipeline(entry.pipeline.get());
    list.setComputePipelineLayout(entry.pipelineLayout.get());
    list.setComputeDescriptorSet(set.descriptorSet.get(), 0);
    const uint32_t constants[3] = {width, height, samples};
    list.setComputePushConstants(0, constants, 0, sizeof(constants));
    list.dispatch((width + 7) / 8, (height + 7) / 8, 1);
    const rhi::RenderBufferBarrier toCopy[2] = {{storage->deviceBuffer.get(), rhi::RenderBufferAccess::READ},
                                                {storage->readbackBuffer.get(), rhi::RenderBufferAccess::WRITE}};
    list.barriers(rhi::RenderBarrierStage::COPY, toCopy, 2, nullptr, 0);
    list.copyBufferRegion({storage->readbackBuffer.get(), 0}, {storage->deviceBuffer.get(), 0}, size);
    const rhi::RenderTextureBarrier back{target.texture.get(), layout};
    list.barriers(rhi::RenderBarrierStage::GRAPHICS, nullptr, 0, &back, 1);
    target.noteRecordingWorker(worker);

    readback.depthReadbacks.push_back({std::move(storage), pairIndex, width, height, samples});
}

void finishGeometryDepth(GeometryReadback& readback) {
    for (GeometryDepthReadback& copy : readback.depthReadbacks) {
        const uint64_t size = uint64_t(copy.width) * copy.height * GeometryDepthPairBytes;
        GeometryDepthStorage& storage = *copy.storage;
        const void* data = nullptr;
        if (!storage.mapped && storage.readbackBuffer != nullptr) {
            try {
                const rhi::RenderRange range{0, size};
                data = storage.readbackBuffer->map(0, &range);
            } catch (const std::exception&) {
                data = nullptr; // reported below as an image that could not be read
            }
            storage.mapped = data != nullptr;
        }
        bool accepted = false;
        if (data != nullptr) {
            PerformanceScope scope(PerformanceCategory::Cpu, "Geometry.DepthQueue", readback.workloadId, 0, 0);
            // The writer holds the storage, mapped, until the image is written.
            std::shared_ptr<const uint8_t> bytes(copy.storage, static_cast<const uint8_t*>(data));
            accepted = PerformanceProfiler::writeSharedAttachment(
                depthSuffix(readback, copy.pairIndex), std::move(bytes), size, 2 * size,
                PerformanceAttachmentChecksum::Adler32, "Geometry.DepthContent", readback.workloadId,
                readback.outputNumber << 32 | copy.pairIndex, copy.sampleCount, "Geometry.InvalidDepth",
                readback.attachmentGroup);
        }
        if (accepted) {
            recordDepthInstant(readback, copy.pairIndex, "Geometry.DepthShape", uint64_t(copy.width) << 32 | copy.height);
        } else {
            refuseDepth(readback, copy.pairIndex, 3);
        }
    }
    readback.depthReadbacks.clear();
}

} // namespace RE64
