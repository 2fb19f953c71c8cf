#pragma once

// A GPU buffer that shaders read and the staging buffers that feed it, one per uploading worker.
// Element i of an array lives at i × stride in the source, in every staging buffer and in the GPU
// buffer alike. Buffers only grow, with half again as much room as asked for in 256-byte steps; a
// growth replaces the GPU buffer, its views and every staging buffer at once.

#include "rhi/render_interface.hpp"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace RE64 {

class RenderWorker;

struct BufferPair {
    static constexpr uint32_t SlotCount = 16;
    static constexpr uint32_t NoSlot = 0xFFFFFFFFu;

    BufferPair() = default;
    // Moves keep the mutex shared; the moved-from pair is left without one and must not be used.
    BufferPair(BufferPair&&) noexcept = default;
    BufferPair& operator=(BufferPair&&) noexcept = default;
    BufferPair(const BufferPair&) = delete;
    BufferPair& operator=(const BufferPair&) = delete;

    // Members are destroyed in reverse order: views, GPU buffer, mutex, then staging slots 15 down to 0.
    std::unique_ptr<rhi::RenderBuffer> uploadBuffers[SlotCount]; // mutex; upload heap, made on first use
    RenderWorker* uploadWorkers[SlotCount] = {};                  // mutex; the owner of each slot, null = free
    std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
    std::unique_ptr<rhi::RenderBuffer> gpuBuffer;                                 // mutex; default heap
    std::vector<std::unique_ptr<rhi::RenderBufferFormattedView>> formattedViews; // mutex; in format order
    uint64_t allocatedSize = 0; // mutex; bytes of gpuBuffer and of every staging buffer
    // mutex; counts the growths, so that an upload prepared before one can tell that its buffers went.
    uint64_t generation = 0;

    // The size a pair grows to for `required` bytes: 1.5 × required rounded up to 256 bytes (at least 256).
    static uint64_t grownSize(uint64_t required);

    // The following run with `mutex` held by the caller.
    // Replaces the GPU buffer, its views and all staging buffers with ones of grownSize(required)
    // bytes and frees every slot. On a failed creation the pair is left empty (no GPU buffer, size 0).
    void grow(rhi::RenderDevice& device, uint64_t required, uint32_t bufferFlags,
              const std::vector<rhi::RenderFormat>& formats);
    // The slot `worker` owns, else the first free one, which becomes its own; its staging buffer is
    // made when missing. Throws std::runtime_error when all slots belong to other workers.
    uint32_t acquireSlot(rhi::RenderDevice& device, RenderWorker* worker);
};

} // namespace RE64
