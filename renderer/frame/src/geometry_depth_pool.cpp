// The depth coverage's storage pool and its "Geometry Resources" thread.
#include "re64/frame/geometry_depth.hpp"

#include "re64/performance_profiler.hpp"
#include "re64/frame/workload.hpp"

#include "rhi/render_interface.hpp"

#include <exception>

namespace RE64 {

GeometryDepthDescriptorSet::GeometryDepthDescriptorSet(rhi::RenderDevice& device) {
    builder.begin();
    depthTexture = builder.addTexture(1);
    depthExtrema = builder.addReadWriteStructuredBuffer(2);
    builder.end();
    createDescriptorSet(device);
}

GeometryDepthStorage::~GeometryDepthStorage() { unmap(); }

void GeometryDepthStorage::unmap() {
    if (mapped && readbackBuffer != nullptr) {
        const rhi::RenderRange nothingWritten{0, 0};
        readbackBuffer->unmap(0, &nothingWritten);
    }
    mapped = false;
}

namespace {

// Both buffers and the set, or none: a failed creation is reported and leaves the slot empty.
std::shared_ptr<GeometryDepthStorage> prepareDepthStorage(rhi::RenderDevice& device, uint64_t size) {
    PerformanceScope scope(PerformanceCategory::Cpu, "Profiler.GeometryResourcePreparation", 0, 0, 0);
    auto storage = std::make_shared<GeometryDepthStorage>();
    storage->size = size;
    try {
        rhi::RenderBufferDesc desc;
        desc.size = size;
        desc.heapType = rhi::RenderHeapType::DEFAULT;
        desc.flags = ComputedBufferFlags;
        storage->deviceBuffer = device.createBuffer(desc);
        desc.heapType = rhi::RenderHeapType::READBACK;
        desc.flags = rhi::RenderBufferFlag::NONE;
        storage->readbackBuffer = device.createBuffer(desc);
        if (storage->deviceBuffer != nullptr && storage->readbackBuffer != nullptr) {
            storage->descriptorSet = std::make_unique<GeometryDepthDescriptorSet>(device);
            return storage;
        }
    } catch (const std::exception&) {
        // Reported below, like a buffer the device did not give.
    }
    PerformanceProfiler::recordCriticalInstant(PerformanceCategory::Counter,
                                               "Profiler.GeometryResourceAllocationFailed", 0, size, 0);
    return nullptr;
}

} // namespace

GeometryDepthPool::GeometryDepthPool(rhi::RenderDevice* device) : device(device) {
    thread = std::thread([this] { threadLoop(); });
    std::unique_lock lock(mutex);
    condition.wait(lock, [&] { return threadAsleep; });
}

GeometryDepthPool::~GeometryDepthPool() {
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    condition.notify_all();
    thread.join();
    // A queued image still reads its storage's mapped memory until written.
    PerformanceProfiler::drainAttachments();
    std::lock_guard lock(mutex);
    for (std::shared_ptr<GeometryDepthStorage>& slot : slots) {
        slot.reset();
    }
}

std::shared_ptr<GeometryDepthStorage> GeometryDepthPool::acquire(uint64_t size) {
    if (size == 0 || size > MaxStorageBytes) {
        return nullptr;
    }
    std::unique_lock lock(mutex, std::try_to_lock);
    if (!lock.owns_lock() || stopping) {
        return nullptr;
    }
    // Idle: only the pool holds it. A storage is handed out only under this mutex, and references
    // once released never come back, so the count cannot rise behind our back.
    const auto idle = [](const std::shared_ptr<GeometryDepthStorage>& slot) { return slot.use_count() <= 1; };
    for (uint32_t i = 0; i < SlotCount; i++) {
        if (requests[i] == 0 && slots[i] != nullptr && slots[i]->size == size && idle(slots[i])) {
            slots[i]->unmap();
            return slots[i];
        }
    }
    for (uint32_t i = 0; i < SlotCount; i++) {
        if (requests[i] == size) {
            return nullptr; // being prepared
        }
    }
    for (uint32_t i = 0; i < SlotCount; i++) {
        if (requests[i] == 0 && idle(slots[i])) {
            requests[i] = size;
            lock.unlock();
            condition.notify_all();
            return nullptr;
        }
    }
    return nullptr;
}

void GeometryDepthPool::threadLoop() {
    PerformanceProfiler::setThreadName("Geometry Resources");
    std::unique_lock lock(mutex);
    while (true) {
        uint32_t slot = SlotCount;
        condition.wait(lock, [&] {
            if (stopping) {
                return true;
            }
            for (slot = 0; slot < SlotCount && requests[slot] == 0; slot++) {
            }
            const bool work = slot < SlotCount;
            if (!work && !threadAsleep) {
                condition.notify_all(); // whoever waits for the thread to sleep looks once it does
            }
            threadAsleep = !work;
            return work;
        });
        if (stopping) {
            return;
        }
        const uint64_t size = requests[slot];
        lock.unlock();
        std::shared_ptr<GeometryDepthStorage> storage = prepareDepthStorage(*device, size);
        lock.lock();
        // The storage it replaces is idle: a slot with a request was never handed out since.
        slots[slot] = std::move(storage);
        requests[slot] = 0;
        condition.notify_all();
    }
}

std::mutex& GeometryDepthPool::mutexForTesting() { return mutex; }

bool GeometryDepthPool::waitUntilNoRequest(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex);
    return condition.wait_for(lock, timeout, [&] {
        if (!threadAsleep) {
            return false;
        }
        for (uint64_t request : requests) {
            if (request != 0) {
                return false;
            }
        }
        return true;
    });
}

} // namespace RE64
