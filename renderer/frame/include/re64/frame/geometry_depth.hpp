#pragma once

// The geometry profiler's depth coverage: for a captured workload, each framebuffer pair's depth
// target is reduced on the GPU to per-pixel (minimum, maximum) depth and copied to the host, then
// written next to the profiler output as a ".depth-<workload>-<output>-<pair>.f32" file. The GPU
// memory comes from a pool whose buffers a background thread ("Geometry Resources") creates, so
// the render thread never allocates or waits: it takes an idle storage of the right size or posts
// a request and skips the image this time.

#include "rhi/render_descriptor_builders.hpp"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace rhi {
class RenderBuffer;
class RenderDevice;
} // namespace rhi

namespace RE64 {

// Binding 1: the depth texture read; binding 2: the (minimum, maximum) pairs written.
struct GeometryDepthDescriptorSet : rhi::RenderDescriptorSetBase {
    uint32_t depthTexture = 0;
    uint32_t depthExtrema = 0;

    explicit GeometryDepthDescriptorSet(rhi::RenderDevice& device);
};

// One pair of buffers of `size` bytes: the device buffer the reduction writes and the host-readable
// copy. Shared by the pool, the read-back that recorded into it and the attachment that writes it.
struct GeometryDepthStorage {
    std::unique_ptr<rhi::RenderBuffer> deviceBuffer;
    std::unique_ptr<rhi::RenderBuffer> readbackBuffer;
    std::unique_ptr<GeometryDepthDescriptorSet> descriptorSet;
    uint64_t size = 0;
    bool mapped = false; // the readback buffer is mapped (until the storage is handed out again)

    GeometryDepthStorage() = default;
    GeometryDepthStorage(const GeometryDepthStorage&) = delete;
    GeometryDepthStorage& operator=(const GeometryDepthStorage&) = delete;
    // Unmaps a mapped readback buffer, then releases the set and the buffers.
    ~GeometryDepthStorage();
    // Unmaps the readback buffer when mapped.
    void unmap();
};

class GeometryDepthPool {
public:
    static constexpr uint32_t SlotCount = 8;
    static constexpr uint64_t MaxStorageBytes = 33'554'432;

    // Starts "Geometry Resources" on `device`, which outlives the pool, and returns once it sleeps,
    // so that a first acquire does not meet its start-up look at the requests.
    explicit GeometryDepthPool(rhi::RenderDevice* device);
    // Stops and joins the thread, waits until every queued attachment is written (no pending image
    // reads a storage any more), then releases the storages.
    ~GeometryDepthPool();
    GeometryDepthPool(const GeometryDepthPool&) = delete;
    GeometryDepthPool& operator=(const GeometryDepthPool&) = delete;

    // Never blocks: an idle storage of exactly `size` bytes, unmapped; or none, after posting a
    // request for that size when no slot asks for it yet. None as well for a size of 0 or above
    // MaxStorageBytes, a lock held elsewhere, or a stopping pool.
    std::shared_ptr<GeometryDepthStorage> acquire(uint64_t size);

    // For tests: the pool's mutex, and a wait (bounded by `timeout`) until no request is open and the
    // thread sleeps.
    std::mutex& mutexForTesting();
    bool waitUntilNoRequest(std::chrono::milliseconds timeout);

private:
    void threadLoop();

    rhi::RenderDevice* device;
    std::mutex mutex;
    std::condition_variable condition;                               // mutex
    std::array<std::shared_ptr<GeometryDepthStorage>, SlotCount> slots; // mutex
    std::array<uint64_t, SlotCount> requests{};                      // mutex; 0: none
    bool stopping = false;                                           // mutex
    bool threadAsleep = false; // mutex: the thread found no request and waits; it takes the mutex no more until woken
    std::thread thread;
};

} // namespace RE64
