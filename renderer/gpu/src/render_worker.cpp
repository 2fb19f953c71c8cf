#include "re64/gpu/render_worker.hpp"

#include "re64/performance_profiler.hpp"
#include "render_worker_registry.hpp"

#include <stdexcept>

namespace RE64 {

namespace {

[[noreturn]] void rethrowWithReason(const char* message, const std::exception& reason) {
    throw std::runtime_error(std::string(message) + ": " + reason.what());
}

// The first worker of `workers` on `device` whose queue feeds the same physical queue as `queue`.
template <typename Table>
RenderWorker* sharingWorker(const Table& workers, const rhi::RenderDevice* device, const rhi::RenderCommandQueue* queue) {
    for (RenderWorker* worker : workers) {
        if (worker != nullptr && worker->device == device && queue->sharesNativeQueue(worker->commandQueue)) {
            return worker;
        }
    }
    return nullptr;
}

} // namespace

RenderWorker::RenderWorker(rhi::RenderDevice* device, const std::string& name,
                           rhi::RenderCommandListType commandListType, RenderWorker* parent)
    : device(device), name(name), commandListType(commandListType) {
    if (device == nullptr) {
        throw std::invalid_argument("A render worker needs a device");
    }
    if (parent != nullptr) {
        commandQueue = parent->commandQueue;
        queueMutex = parent->queueMutex;
        queuePendingCount = parent->queuePendingCount;
        queueOwners = parent->queueOwners;
    } else {
        try {
            ownedQueue = device->createCommandQueue(commandListType);
        } catch (const std::exception& e) {
            rethrowWithReason("Unable to create render command queue", e);
        }
        commandQueue = ownedQueue.get();
        queuePendingCount = std::make_shared<std::atomic<uint32_t>>(0);
        queueOwners = std::make_shared<RenderWorkerQueueOwners>();
    }
    if (commandQueue == nullptr) {
        throw std::runtime_error("Unable to create render command queue");
    }
    try {
        commandList = commandQueue->createCommandList();
        commandFence = device->createCommandFence();
    } catch (const std::exception& e) {
        rethrowWithReason("Unable to create render worker resources", e);
    }
    if (commandList == nullptr || commandFence == nullptr) {
        throw std::runtime_error("Unable to create render worker resources");
    }
    // Everything made so far is a member, so a throw from here on frees it; registration enters
    // the worker in its slots only once nothing can fail any more.
    registerWorker(parent);
}

void RenderWorker::registerWorker(RenderWorker* parent) {
    RenderWorkerNativeRoots& roots = renderWorkerNativeRoots();
    RenderWorkerIdentityRegistry& identities = renderWorkerIdentityRegistry();

    std::unique_lock rootsLock(roots.mutex);
    std::shared_ptr<RenderWorkerNativeQueue> native;
    if (parent != nullptr) {
        native = parent->nativeQueue;
    } else if (RenderWorker* sharing = sharingWorker(roots.workers, device, commandQueue)) {
        native = sharing->nativeQueue;
    } else {
        native = std::make_shared<RenderWorkerNativeQueue>();
    }
    const uint32_t rootSlot = firstFreeSlot(roots.workers);
    if (rootSlot == roots.workers.size()) {
        throw std::runtime_error("Physical render queue registry exhausted");
    }
    std::unique_lock registryLock(native->registryMutex);
    const uint32_t nativeSlot = firstFreeSlot(native->workers);
    if (nativeSlot == native->workers.size()) {
        throw std::runtime_error("Physical render worker registry exhausted");
    }
    std::unique_lock ownersLock(queueOwners->mutex);
    const uint32_t ownerSlot = firstFreeSlot(queueOwners->workers);
    if (ownerSlot == queueOwners->workers.size()) {
        throw std::runtime_error("Logical render worker registry exhausted");
    }

    workerId = identities.nextWorkerId.fetch_add(1);
    if (parent != nullptr) {
        logicalQueueId = parent->logicalQueueId;
        nativeQueueId = parent->nativeQueueId;
    } else {
        std::lock_guard identityLock(identities.mutex);
        logicalQueueId = identities.nextLogicalQueueId++;
        if (RenderWorker* sharing = sharingWorker(identities.workers, device, commandQueue)) {
            nativeQueueId = sharing->nativeQueueId;
        } else {
            nativeQueueId = identities.nextNativeQueueId++;
        }
        // Every root also holds a slot among all live workers, checked above, so one is free here.
        identities.workers[firstFreeSlot(identities.workers)] = this;
    }

    try {
        PerformanceProfiler::registerRenderWorker(workerId, name.c_str(), logicalQueueId, nativeQueueId,
                                                  static_cast<uint32_t>(commandListType));
        PerformanceProfiler::recordCriticalInstant(PerformanceCategory::Cpu, "RenderWorker.IdentityRegistered",
                                                   workerId, logicalQueueId, nativeQueueId);
    } catch (...) {
        if (parent == nullptr) {
            std::lock_guard identityLock(identities.mutex);
            clearSlot(identities.workers, this);
        }
        throw;
    }

    roots.workers[rootSlot] = this;
    native->workers[nativeSlot] = this;
    queueOwners->workers[ownerSlot] = this;
    queueMutex = std::shared_ptr<std::mutex>(native, &native->submitMutex);
    nativeQueue = std::move(native);
}

RenderWorker::~RenderWorker() {
    {
        std::lock_guard pendingLock(pendingMutex);
        retirePendingSubmissionLocked();
    }
    unregisterWorker();
    // The members then go in reverse order: fence, list, the shared records (each freed with its
    // last worker), the owned queue, the name.
}

void RenderWorker::unregisterWorker() {
    {
        RenderWorkerNativeRoots& roots = renderWorkerNativeRoots();
        std::lock_guard rootsLock(roots.mutex);
        clearSlot(roots.workers, this);
        std::lock_guard registryLock(nativeQueue->registryMutex);
        clearSlot(nativeQueue->workers, this);
    }
    std::lock_guard ownersLock(queueOwners->mutex);
    clearSlot(queueOwners->workers, this);
    if (ownedQueue != nullptr) {
        RenderWorkerIdentityRegistry& identities = renderWorkerIdentityRegistry();
        std::lock_guard identityLock(identities.mutex);
        clearSlot(identities.workers, this);
    }
    PerformanceProfiler::recordCriticalInstant(PerformanceCategory::Cpu, "RenderWorker.IdentityRetired", workerId,
                                               logicalQueueId, nativeQueueId);
}

} // namespace RE64
