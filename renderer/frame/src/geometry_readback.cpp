// The GPU stage of a geometry capture: the read-back record, the copy of the GPU positions recorded
// with the frame, and the GPU record file written once the GPU has finished it.
#include "re64/frame/geometry_depth.hpp"
#include "re64/frame/geometry_profile.hpp"
#include "re64/frame/geometry_records.hpp"

#include "re64/performance_profiler.hpp"
#include "re64/gpu/render_worker.hpp"
#include "re64/frame/workload.hpp"

#include "rhi/render_interface.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>
#include <utility>

namespace RE64 {

GeometryReadback::GeometryReadback() = default;

GeometryReadback::GeometryReadback(GeometryReadback&& other) noexcept
    : attachmentGroup(other.takeGroup()), succeeded(std::exchange(other.succeeded, true)),
      buffer(std::move(other.buffer)), workloadId(std::exchange(other.workloadId, 0)),
      outputNumber(std::exchange(other.outputNumber, 0)), vertexCount(std::exchange(other.vertexCount, 0)),
      pending(std::exchange(other.pending, false)), depthReadbacks(std::move(other.depthReadbacks)) {
    other.depthReadbacks.clear();
}

GeometryReadback& GeometryReadback::operator=(GeometryReadback&& other) noexcept {
    if (this != &other) {
        clear();
        attachmentGroup = other.takeGroup();
        succeeded = std::exchange(other.succeeded, true);
        buffer = std::move(other.buffer);
        workloadId = std::exchange(other.workloadId, 0);
        outputNumber = std::exchange(other.outputNumber, 0);
        vertexCount = std::exchange(other.vertexCount, 0);
        pending = std::exchange(other.pending, false);
        depthReadbacks = std::move(other.depthReadbacks);
        other.depthReadbacks.clear();
    }
    return *this;
}

GeometryReadback::~GeometryReadback() { clear(); }

void GeometryReadback::clear() {
    depthReadbacks.clear();
    buffer.reset();
    // A group nobody sealed would keep every later capture out.
    if (const uint64_t group = takeGroup(); group != 0) {
        PerformanceProfiler::sealAttachmentGroup(group, false);
    }
    succeeded = true;
    workloadId = 0;
    outputNumber = 0;
    vertexCount = 0;
    pending = false;
}

uint64_t GeometryReadback::takeGroup() { return std::exchange(attachmentGroup, 0); }

std::unique_ptr<rhi::RenderBuffer> recordGeometryReadback(RenderWorker* worker, const Workload& workload) {
    const uint64_t size = uint64_t(workload.drawData.worldIndices.size()) * 16;
    if (size == 0 || worker == nullptr || worker->device == nullptr) {
        return nullptr;
    }
    // Positions not computed for every vertex would copy past the buffer: no copy, reported later.
    const ComputedBuffer& positions = workload.outputBuffers[OutputBuffers::ScreenPositions];
    if (positions.buffer == nullptr || positions.allocatedSize < size) {
        return nullptr;
    }
    std::unique_ptr<rhi::RenderBuffer> readback;
    try {
        rhi::RenderBufferDesc desc;
        desc.size = size;
        desc.heapType = rhi::RenderHeapType::READBACK;
        desc.flags = rhi::RenderBufferFlag::NONE;
        readback = worker->device->createBuffer(desc);
    } catch (const std::exception&) {
        return nullptr; // a missing buffer, reported when the read-back finishes
    }
    if (readback == nullptr) {
        return nullptr;
    }
    rhi::RenderCommandList& list = *worker->commandList;
    const rhi::RenderBufferBarrier toCopy[2] = {{positions.buffer.get(), rhi::RenderBufferAccess::READ},
                                                {readback.get(), rhi::RenderBufferAccess::WRITE}};
    list.barriers(rhi::RenderBarrierStage::COPY, toCopy, 2, nullptr, 0);
    list.copyBufferRegion({readback.get(), 0}, {positions.buffer.get(), 0}, size);
    const rhi::RenderBufferBarrier toDraw{positions.buffer.get(), rhi::RenderBufferAccess::READ};
    list.barriers(rhi::RenderBarrierStage::GRAPHICS, &toDraw, 1, nullptr, 0);
    return readback;
}

namespace {

uint64_t geometryFloatPair(float high, float low) {
    return uint64_t(std::bit_cast<uint32_t>(high)) << 32 | std::bit_cast<uint32_t>(low);
}

// The four GPU records of each vertex from its homogeneous position.
void addGPUPositions(GeometryRecords& records, const float* positions, uint32_t vertexCount, uint64_t outputNumber) {
    constexpr uint64_t NaNBits = 0x7FC00000u;
    for (uint32_t v = 0; v < vertexCount; v++) {
        const float* p = positions + 4 * size_t(v);
        const uint64_t key = outputNumber << 32 | v;
        records.event("Geometry.GPUHomogeneousXY", key, geometryFloatPair(p[0], p[1]));
        records.event("Geometry.GPUHomogeneousZW", key, geometryFloatPair(p[2], p[3]));
        if (p[3] == 0.0f) {
            // No division by zero: the quotients are the one quiet NaN, w stays as it was.
            records.event("Geometry.GPUXY", key, NaNBits << 32 | NaNBits);
            records.event("Geometry.GPUZW", key, NaNBits << 32 | std::bit_cast<uint32_t>(p[3]));
            continue;
        }
        const float reciprocal = 1.0f / p[3];
        records.event("Geometry.GPUXY", key, geometryFloatPair(p[0] * reciprocal, p[1] * reciprocal));
        records.event("Geometry.GPUZW", key, geometryFloatPair(p[2] * reciprocal, p[3]));
    }
}

} // namespace

void finishGeometryReadback(GeometryReadback& readback) {
    if (!readback.pending) {
        return;
    }
    const uint64_t outputNumber = readback.outputNumber;
    const uint32_t vertexCount = readback.vertexCount;
    GeometryRecords records(readback.workloadId, outputNumber, readback.attachmentGroup, true);
    records.reserve(std::min<uint64_t>(4 * uint64_t(vertexCount) + 9, GeometryRecords::MaxRecords));
    if (readback.buffer != nullptr) {
        const rhi::RenderRange range{0, uint64_t(vertexCount) * 16};
        const void* mapped = nullptr;
        try {
            mapped = readback.buffer->map(0, &range);
        } catch (const std::exception&) {
            mapped = nullptr; // reported as a failed map
        }
        if (mapped != nullptr) {
            records.event("Geometry.GPUPositionConvention", outputNumber, 1);
            addGPUPositions(records, static_cast<const float*>(mapped), vertexCount, outputNumber);
            const rhi::RenderRange nothingWritten{0, 0};
            try {
                readback.buffer->unmap(0, &nothingWritten);
            } catch (const std::exception&) {
                // The records are taken; the buffer is released below either way.
            }
        } else {
            readback.succeeded = false;
            records.event("Geometry.InvalidGPU", outputNumber << 32, 1);
        }
    } else if (vertexCount != 0) {
        readback.succeeded = false;
        records.event("Geometry.InvalidGPU", outputNumber << 32, 2);
    }
    finishGeometryDepth(readback);
    const bool ok = records.finish();
    readback.succeeded = ok && readback.succeeded;
    records.event("Geometry.GPUEnd", outputNumber, vertexCount);
    if (const uint64_t group = readback.takeGroup(); group != 0) {
        PerformanceProfiler::sealAttachmentGroup(group, readback.succeeded);
    }
    readback.pending = false;
    readback.buffer.reset();
}

} // namespace RE64
