#include "re64/gpu/render_worker.hpp"

namespace RE64 {

namespace {

constexpr uint32_t FenceNotSignalled = 1;
constexpr uint32_t FenceSignalled = 2;

} // namespace

RenderWorkerSubmissionObservation RenderWorker::observeSubmission(uint64_t sequence) {
    using Status = RenderWorkerSubmissionStatus;
    if (sequence == 0) {
        return {Status::Unknown, 0};
    }
    std::unique_lock pendingLock(pendingMutex, std::try_to_lock);
    if (!pendingLock.owns_lock()) {
        return {Status::Busy, 0};
    }
    if (pendingCount.load() == 0) {
        return {Status::Retired, pendingSequence};
    }
    if (sequence < pendingSequence) {
        return {Status::Superseded, pendingSequence};
    }
    if (sequence > pendingSequence) {
        return {Status::Unknown, pendingSequence};
    }
    switch (commandQueue->queryCommandFenceStatus(commandFence.get())) {
    case FenceNotSignalled:
        return {Status::Pending, pendingSequence};
    case FenceSignalled:
        return {Status::Complete, pendingSequence};
    default:
        return {Status::Unknown, pendingSequence};
    }
}

RenderWorkerQueueWorkState RenderWorker::observeQueueWorkState() {
    using State = RenderWorkerQueueWorkState;
    if (queuePendingCount->load() == 0) {
        return State::Idle;
    }
    bool completed = false;
    std::lock_guard ownersLock(queueOwners->mutex);
    for (RenderWorker* worker : queueOwners->workers) {
        if (worker == nullptr) {
            continue;
        }
        std::unique_lock pendingLock(worker->pendingMutex, std::try_to_lock);
        if (!pendingLock.owns_lock()) {
            return State::Indeterminate;
        }
        if (worker->pendingCount.load() == 0) {
            continue;
        }
        if (worker->pendingSequence == 0 || worker->commandFence == nullptr) {
            return State::Indeterminate;
        }
        switch (worker->commandQueue->queryCommandFenceStatus(worker->commandFence.get())) {
        case FenceNotSignalled:
            return State::Pending;
        case FenceSignalled:
            completed = true;
            break;
        default: // no status support, or an unknown answer
            return State::Indeterminate;
        }
    }
    return completed ? State::CompletedOnly : State::Idle;
}

} // namespace RE64
