#include "re64/frame/buffer_pair.hpp"

#include <stdexcept>

namespace RE64 {

uint64_t BufferPair::grownSize(uint64_t required) {
    // Half again the need, rounded up to the next 256 bytes: arrays that grow a little each frame
    // seldom force a new buffer, and every new buffer means waiting for the GPU.
    if (3 * required <= 511) {
        return 256;
    }
    return ((3 * required / 2) + 255) & ~uint64_t(255);
}

void BufferPair::grow(rhi::RenderDevice& device, uint64_t required, uint32_t bufferFlags,
                      const std::vector<rhi::RenderFormat>& formats) {
    formattedViews.clear();
    gpuBuffer.reset();
    for (uint32_t slot = 0; slot < SlotCount; slot++) {
        uploadBuffers[slot].reset();
        uploadWorkers[slot] = nullptr;
    }
    allocatedSize = 0;
    generation++;

    const uint64_t size = grownSize(required);
    rhi::RenderBufferDesc desc;
    desc.size = size;
    desc.heapType = rhi::RenderHeapType::DEFAULT;
    desc.flags = bufferFlags;
    desc.committed = false;
    std::unique_ptr<rhi::RenderBuffer> buffer = device.createBuffer(desc);
    if (buffer == nullptr) {
        throw std::runtime_error("Cannot allocate upload target buffer");
    }
    std::vector<std::unique_ptr<rhi::RenderBufferFormattedView>> views;
    views.reserve(formats.size());
    for (rhi::RenderFormat format : formats) {
        views.push_back(buffer->createBufferFormattedView(format));
    }
    gpuBuffer = std::move(buffer);
    formattedViews = std::move(views);
    allocatedSize = size;
}

uint32_t BufferPair::acquireSlot(rhi::RenderDevice& device, RenderWorker* worker) {
    uint32_t chosen = NoSlot;
    for (uint32_t slot = 0; slot < SlotCount; slot++) {
        if (uploadWorkers[slot] == worker) {
            chosen = slot;
            break;
        }
        if (uploadWorkers[slot] == nullptr && chosen == NoSlot) {
            chosen = slot;
        }
    }
    if (chosen == NoSlot) {
        // Two workers staging into one slot would overwrite each other's bytes while both copies
        // may still be pending, so a seventeenth worker is refused rather than made to share.
        throw std::runtime_error("Buffer pair has no free upload slot for another worker");
    }
    if (uploadBuffers[chosen] == nullptr) {
        rhi::RenderBufferDesc desc;
        desc.size = allocatedSize;
        desc.heapType = rhi::RenderHeapType::UPLOAD;
        desc.flags = rhi::RenderBufferFlag::NONE;
        uploadBuffers[chosen] = device.createBuffer(desc);
        if (uploadBuffers[chosen] == nullptr) {
            throw std::runtime_error("Cannot allocate upload staging buffer");
        }
    }
    uploadWorkers[chosen] = worker;
    return chosen;
}

} // namespace RE64
