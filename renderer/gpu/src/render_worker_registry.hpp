#pragma once

// The process-wide tables behind render workers: every live worker (for finding a physical queue to
// share) and the identity registry (ids, and the root workers that own a queue). Both live until the
// process ends; their destructors are trivial, so a worker still running at exit finds them intact.

#include "re64/gpu/render_worker.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

namespace RE64 {

struct RenderWorkerNativeRoots {
    static constexpr uint32_t MaxWorkers = 64;

    std::mutex mutex;
    std::array<RenderWorker*, MaxWorkers> workers{}; // guarded by mutex; every live worker
};

struct RenderWorkerIdentityRegistry {
    static constexpr uint32_t MaxWorkers = 64;

    std::mutex mutex;
    std::array<RenderWorker*, MaxWorkers> workers{}; // guarded by mutex; live root workers only
    std::atomic<uint64_t> nextWorkerId{1};           // atomic: taken before the mutex
    uint64_t nextLogicalQueueId = 1;                 // guarded by mutex
    uint64_t nextNativeQueueId = 1;                  // guarded by mutex
};

RenderWorkerNativeRoots& renderWorkerNativeRoots();
RenderWorkerIdentityRegistry& renderWorkerIdentityRegistry();

// The first null slot, or the table's size when there is none.
template <typename Table>
uint32_t firstFreeSlot(const Table& workers) {
    uint32_t slot = 0;
    while (slot < workers.size() && workers[slot] != nullptr) {
        slot++;
    }
    return slot;
}

// Clears the slot holding `worker`, if any.
template <typename Table>
void clearSlot(Table& workers, const RenderWorker* worker) {
    for (RenderWorker*& entry : workers) {
        if (entry == worker) {
            entry = nullptr;
            return;
        }
    }
}

} // namespace RE64
