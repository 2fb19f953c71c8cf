#include "re64/frame/buffer_uploader.hpp"
#include "re64/gpu/render_worker.hpp"
#include "re64/frame/workload.hpp"

#include <limits>
#include <stdexcept>
#include <string>

namespace RE64 {

namespace {

// Scratch of uploadDrawData, per thread and reused, so that a steady upload allocates nothing.
std::vector<BufferUploader::Upload>& uploadScratch() {
    thread_local std::vector<BufferUploader::Upload> uploads;
    return uploads;
}

rhi::RenderDevice& workerDevice(RenderWorker* worker, const char* what) {
    if (worker == nullptr || worker->device == nullptr) {
        throw std::invalid_argument(std::string(what) + " needs a render worker with a device");
    }
    return *worker->device;
}

uint64_t outputBufferSize(uint64_t required) {
    if (required > (std::numeric_limits<uint64_t>::max() - 255) / 3) {
        throw std::runtime_error("Workload output buffer of " + std::to_string(required) + " bytes is too large");
    }
    return (required * 3 / 2 + 255) & ~uint64_t(255);
}

} // namespace

void Workload::uploadDrawData(RenderWorker* worker, BufferUploader* uploader) {
    if (uploader == nullptr) {
        throw std::invalid_argument("Draw-data upload needs a buffer uploader");
    }
    const bool raytracing = workerDevice(worker, "Draw-data upload").getCapabilities().raytracing;
    std::vector<BufferUploader::Upload>& uploads = uploadScratch();
    uploads.resize(DrawDataUploads.size());
    for (size_t i = 0; i < DrawDataUploads.size(); i++) {
        const DrawDataUpload& entry = DrawDataUploads[i];
        const DrawDataListView list = DrawDataRangeLists[entry.range].view(drawData);
        BufferUploader::Upload& upload = uploads[i];
        upload.data = list.data;
        upload.begin = drawDataRanges[entry.range].first;
        upload.end = drawDataRanges[entry.range].last;
        upload.stride = entry.elementBytes;
        upload.bufferFlags = entry.bufferFlags;
        if (entry.range == FaceIndicesRange && raytracing) {
            upload.bufferFlags |= rhi::RenderBufferFlag::ACCELERATION_STRUCTURE_INPUT;
        }
        upload.formats.assign(entry.formats.begin(), entry.formats.begin() + entry.formatCount);
        upload.bufferPair = &drawBuffers.pairs[entry.pair];
        upload.uploadSlot = BufferPair::NoSlot;
    }
    uploader->submit(worker, uploads);
}

void updateOutputBuffer(RenderWorker* worker, ComputedBuffer& buffer, uint64_t size, rhi::RenderBufferFlags flags) {
    if (buffer.allocatedSize >= size) {
        return;
    }
    rhi::RenderDevice& device = workerDevice(worker, "Workload output buffer");
    rhi::RenderBufferDesc desc;
    desc.size = outputBufferSize(size);
    desc.heapType = rhi::RenderHeapType::DEFAULT;
    desc.flags = flags | ComputedBufferFlags;
    std::unique_ptr<rhi::RenderBuffer> replacement;
    try {
        replacement = device.createBuffer(desc);
    } catch (const std::exception& error) {
        throw std::runtime_error("Workload output buffer of " + std::to_string(desc.size) +
                                 " bytes could not be created: " + error.what());
    }
    if (replacement == nullptr) {
        throw std::runtime_error("Workload output buffer of " + std::to_string(desc.size) +
                                 " bytes could not be created: the device returned none");
    }
    // Only now is the old buffer let go: a failure above keeps it and its contents' size.
    buffer.buffer = std::move(replacement);
    buffer.allocatedSize = desc.size;
    buffer.usedSize = 0;
}

void Workload::updateOutputBuffers(RenderWorker* worker) {
    const bool raytracing = workerDevice(worker, "Workload output buffer").getCapabilities().raytracing;
    const uint64_t vertices = drawData.vertexCount();
    for (uint32_t i = 0; i < OutputBuffers::Count; i++) {
        const OutputBufferEntry& entry = OutputBufferEntries[i];
        const uint64_t count = i == OutputBuffers::TestZIndices ? uint64_t(testZIndexCount) : vertices;
        rhi::RenderBufferFlags flags = entry.bufferFlags;
        if (i == OutputBuffers::WorldPositions && raytracing) {
            flags |= rhi::RenderBufferFlag::ACCELERATION_STRUCTURE_INPUT;
        }
        updateOutputBuffer(worker, outputBuffers[i], entry.elementBytes * count, flags);
    }
}

} // namespace RE64
