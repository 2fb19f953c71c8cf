#pragma once

// What the texture cache's file uploads share: the upload buffer, made from the pool under its
// mutex or from the device, and the barrier that opens the copies.

#include "rhi/render_interface.hpp"

#include <cstdint>
#include <memory>
#include <mutex>

namespace RE64::upload {

inline constexpr uint64_t RowAlignment = 256;   // bytes between buffer rows of a copy
inline constexpr uint64_t LevelAlignment = 512; // bytes between the levels of one buffer

inline uint64_t alignUp(uint64_t value, uint64_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

// An upload-heap buffer of `size` bytes; throws as the rhi does.
inline std::unique_ptr<rhi::RenderBuffer> createBuffer(rhi::RenderDevice* device, rhi::RenderPool* pool,
                                                       std::mutex* poolMutex, uint64_t size) {
    rhi::RenderBufferDesc desc;
    desc.size = size;
    desc.heapType = rhi::RenderHeapType::UPLOAD;
    desc.committed = false;
    if (pool != nullptr) {
        std::lock_guard lock(*poolMutex);
        return pool->createBuffer(desc);
    }
    return device->createBuffer(desc);
}

// Moves the new texture to the copy-destination layout before its copies.
inline void recordCopyBarrier(rhi::RenderCommandList* commandList, rhi::RenderTexture* texture) {
    const rhi::RenderTextureBarrier barrier{texture, rhi::RenderTextureLayout::COPY_DEST};
    commandList->barriers(rhi::RenderBarrierStage::COPY, nullptr, 0, &barrier, 1);
}

inline std::unique_ptr<rhi::RenderTexture> create2D(rhi::RenderDevice* device, uint32_t width, uint32_t height,
                                                    uint32_t mipLevels, rhi::RenderFormat format) {
    rhi::RenderTextureDesc desc;
    desc.dimension = rhi::RenderTextureDimension::TEXTURE_2D;
    desc.width = width;
    desc.height = height;
    desc.depth = 1;
    desc.mipLevels = mipLevels;
    desc.arraySize = 1;
    desc.format = format;
    return device->createTexture(desc);
}

} // namespace RE64::upload
