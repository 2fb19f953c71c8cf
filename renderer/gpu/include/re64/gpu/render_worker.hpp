#pragma once

// The renderer's unit of GPU submission: a named command list, the queue it goes to and the fence
// that tells when its one pending submission has finished. Every GPU submission of the renderer
// goes through `execute` or `executeIfIdle`.
//
// Queues are shared through registries kept for the whole process. A worker built with a parent
// submits to the parent's queue (one logical queue); roots whose queues feed the same hardware queue
// of the device share one `RenderWorkerNativeQueue`, whose submit mutex keeps two submissions to one
// physical queue from overlapping. A root must outlive its children, which use its queue.
//
// Locks, outermost first: the process-wide list of live workers, a native queue's `registryMutex`, a
// logical queue's owners mutex, the identity registry (construction and destruction only). A
// submission takes the worker's `pendingMutex`, then the native queue's `submitMutex`. The idle and
// observation paths only try their locks, so they never stall a rendering thread.
//
// Any thread may call any operation. Recording into `commandList` is not guarded: a caller must not
// begin the list again while its previous submission is pending, so it waits first (`wait`,
// `waitIfPending`, `waitForSubmission`).

#include "rhi/render_interface.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace RE64 {

class RenderWorker;

// One physical queue of a device and the workers that submit to it. Shared by its workers; the
// last one to go frees it.
struct RenderWorkerNativeQueue {
    static constexpr uint32_t MaxWorkers = 64;

    std::mutex registryMutex;
    std::array<RenderWorker*, MaxWorkers> workers{}; // guarded by registryMutex; null = free slot
    // Held around every submission to this physical queue; each worker's `queueMutex` points here.
    std::mutex submitMutex;
    // `execute` calls in progress, counted from entry before any lock. Other code may raise it around
    // a longer stretch of work on this queue to keep idle submissions out. Atomic.
    std::atomic<int32_t> activeSubmitters{0};
    // Accepted submissions made through `execute` (idle submissions are not counted), so the idle
    // clock can tell real work from its own. Atomic.
    std::atomic<uint64_t> submissionCount{0};
};

// The workers of one logical queue: a root and its descendants.
struct RenderWorkerQueueOwners {
    static constexpr uint32_t MaxWorkers = 32;

    std::mutex mutex;
    std::array<RenderWorker*, MaxWorkers> workers{}; // guarded by mutex; null = free slot
};

// What `observeSubmission` saw.
enum class RenderWorkerSubmissionStatus : uint8_t {
    // Sequence 0 was asked, the asked one is newer than the pending one, or the queue cannot tell.
    Unknown = 0,
    // The asked sequence is the pending one and its fence is not signalled.
    Pending = 1,
    // The asked sequence is the pending one and its fence is signalled (not retired yet).
    Complete = 2,
    // No submission is pending.
    Retired = 3,
    // The asked sequence is older than the pending one, so it was retired before.
    Superseded = 4,
    // Another thread held the worker's lock; nothing was read.
    Busy = 5,
};

struct RenderWorkerSubmissionObservation {
    RenderWorkerSubmissionStatus status = RenderWorkerSubmissionStatus::Unknown;
    // The worker's pending sequence at the time of the call (0 when none or unread).
    uint64_t pendingSequence = 0;
};

// What `observeQueueWorkState` saw of a whole logical queue.
enum class RenderWorkerQueueWorkState : uint32_t {
    // Nothing pending.
    Idle = 0,
    // Submissions are pending and all their fences are signalled.
    CompletedOnly = 1,
    // Some pending submission's fence is not signalled.
    Pending = 2,
    // A worker's lock was busy, or a pending submission's state could not be read.
    Indeterminate = 3,
};

class RenderWorker {
public:
    // Builds the worker on `device` (not owned) and registers it; with a parent, it shares the
    // parent's queue. Throws std::runtime_error when the queue, list or fence cannot be made
    // (the device's reason appended) or a registry is full; nothing stays registered then.
    RenderWorker(rhi::RenderDevice* device, const std::string& name, rhi::RenderCommandListType commandListType,
                 RenderWorker* parent = nullptr);
    // Waits for the pending submission, unregisters and releases everything.
    ~RenderWorker();
    RenderWorker(const RenderWorker&) = delete;
    RenderWorker& operator=(const RenderWorker&) = delete;

    // Submits `commandList` once, after retiring the previous submission, and returns its native
    // sequence. A submission the queue rejects ends the process, so the result is never 0.
    uint64_t execute();
    // The same with semaphores: one stage word per wait semaphore; the arrays go to the queue as
    // they are.
    uint64_t execute(const rhi::RenderCommandSemaphore* const* waitSemaphores,
                     const rhi::RenderBarrierStages* waitStages, uint32_t waitSemaphoreCount,
                     const rhi::RenderCommandSemaphore* const* signalSemaphores, uint32_t signalSemaphoreCount);
    // Waits until the pending submission (if any) has completed and retires it.
    void wait();
    // True when a submission was pending and has now been waited for and retired.
    bool waitIfPending();
    // Waits and retires only when `sequence` is not 0 and is the pending one; false at once otherwise.
    bool waitForSubmission(uint64_t sequence);
    // Waits for and retires the pending submission of every worker of this logical queue (this one
    // included); call before replacing or freeing resources any of them may still use.
    void waitForSharedQueueSubmissions();
    // Submits `commandList` only when nothing could be delayed by it: no pending submission here,
    // none unfinished elsewhere on the physical queue, no `execute` under way and `busy` clear.
    // Never blocks on a lock. Returns the sequence, or 0 when nothing was submitted. Does not count
    // in the native queue's `submissionCount`.
    uint64_t executeIfIdle(const std::atomic<bool>& busy);
    // Where the submission `sequence` stands; never blocks.
    RenderWorkerSubmissionObservation observeSubmission(uint64_t sequence);
    // The state of all pending work of the logical queue; Idle without locking when nothing is
    // pending, otherwise blocks only on the logical queue's owners mutex.
    RenderWorkerQueueWorkState observeQueueWorkState();

    // Fields, readable by other renderer code. Set at construction and unchanged afterwards unless a
    // guard is named.
    rhi::RenderDevice* device = nullptr;
    std::string name;
    // Only a root owns its queue; empty for a child.
    std::unique_ptr<rhi::RenderCommandQueue> ownedQueue;
    // Where submissions go: `ownedQueue`, or the parent's queue.
    rhi::RenderCommandQueue* commandQueue = nullptr;
    // The native queue's `submitMutex` (the handle shares ownership of that record).
    std::shared_ptr<std::mutex> queueMutex;
    // Pending submissions of every worker of the logical queue. Atomic.
    std::shared_ptr<std::atomic<uint32_t>> queuePendingCount;
    std::shared_ptr<RenderWorkerQueueOwners> queueOwners;
    std::shared_ptr<RenderWorkerNativeQueue> nativeQueue;
    // Process-unique, from 1 in order of construction.
    uint64_t workerId = 0;
    // Ids of the logical and the physical queue, from 1; children take their parent's.
    uint64_t logicalQueueId = 0;
    uint64_t nativeQueueId = 0;
    rhi::RenderCommandListType commandListType = rhi::RenderCommandListType::UNKNOWN;
    // Guards the four fields below and every fence wait of this worker.
    std::mutex pendingMutex;
    // 1 while a submission is pending, else 0. Atomic; written under pendingMutex.
    std::atomic<uint32_t> pendingCount{0};
    uint64_t pendingSequence = 0;     // guarded by pendingMutex; 0 when nothing is pending
    uint64_t rejectedSubmissions = 0; // guarded by pendingMutex
    uint64_t fenceStatusSamples = 0;  // guarded by pendingMutex; waits seen with GPU instrumentation on
    // The list callers record into, made on `commandQueue`.
    std::unique_ptr<rhi::RenderCommandList> commandList;
    // Signalled when the pending submission completes.
    std::unique_ptr<rhi::RenderCommandFence> commandFence;

private:
    uint64_t submit(const rhi::RenderCommandSemaphore* const* waitSemaphores,
                    const rhi::RenderBarrierStages* waitStages, uint32_t waitSemaphoreCount,
                    const rhi::RenderCommandSemaphore* const* signalSemaphores, uint32_t signalSemaphoreCount,
                    bool withSemaphores);
    // The queue call, its trace and its acceptance; `pendingMutex` and the submit mutex are held.
    uint64_t submitLocked(const rhi::RenderCommandSemaphore* const* waitSemaphores,
                          const rhi::RenderBarrierStages* waitStages, uint32_t waitSemaphoreCount,
                          const rhi::RenderCommandSemaphore* const* signalSemaphores,
                          uint32_t signalSemaphoreCount, bool withSemaphores);
    // With `pendingMutex` held: waits for the pending submission and clears it; false when none.
    bool retirePendingSubmissionLocked();
    // Counts the submission just made as pending; a rejected one ends the process.
    void acceptPendingSubmissionLocked(uint32_t waitSemaphoreCount, uint32_t signalSemaphoreCount);
    void registerWorker(RenderWorker* parent);
    void unregisterWorker();
};

// One recording on a worker: construction begins its command list; destruction ends it, executes
// it and waits for it to complete. A lock that cannot be taken on the way ends the process.
class RenderWorkerExecution {
public:
    explicit RenderWorkerExecution(RenderWorker* worker);
    ~RenderWorkerExecution();
    RenderWorkerExecution(const RenderWorkerExecution&) = delete;
    RenderWorkerExecution& operator=(const RenderWorkerExecution&) = delete;

    RenderWorker* worker;
};

} // namespace RE64
