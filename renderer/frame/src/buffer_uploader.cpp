#include "re64/frame/buffer_uploader.hpp"

#include "re64/performance_profiler.hpp"
#include "re64/gpu/render_worker.hpp"
#include "re64/common/thread.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace RE64 {

namespace {

constexpr const char* CopyThreadName = "RE64 Buffer";

// Largest byte count a pair can be asked for without its grown size overflowing.
constexpr uint64_t MaxRequiredBytes = (std::numeric_limits<uint64_t>::max() - 511) / 3;

void checkUploads(RenderWorker* worker, const std::vector<BufferUploader::Upload>& uploads) {
    if (worker == nullptr || worker->device == nullptr) {
        throw std::invalid_argument("Buffer upload needs a worker with a device");
    }
    for (const BufferUploader::Upload& upload : uploads) {
        if (upload.bufferPair == nullptr) {
            throw std::invalid_argument("Buffer upload has no target pair");
        }
        if (upload.stride == 0) {
            throw std::invalid_argument("Buffer upload has an element stride of 0");
        }
        if (upload.end > MaxRequiredBytes / upload.stride) {
            throw std::invalid_argument("Buffer upload is larger than a buffer can be");
        }
    }
}

// The bytes of a job's elements [begin, end), at the same offsets in source, staging and GPU buffer.
rhi::RenderRange byteRange(const BufferUploader::Upload& job) {
    return {job.begin * job.stride, job.end * job.stride};
}

// Locks a set of mutexes in address order, so that two threads locking overlapping sets cannot
// deadlock; unlocks them on the way out. The list is sorted and cleared of repeats in place.
class OrderedLocks {
public:
    explicit OrderedLocks(std::vector<std::mutex*>& mutexes) : mutexes(mutexes) {
        std::sort(mutexes.begin(), mutexes.end());
        mutexes.erase(std::unique(mutexes.begin(), mutexes.end()), mutexes.end());
        try {
            for (std::mutex* mutex : mutexes) {
                mutex->lock();
                locked++;
            }
        } catch (...) {
            unlockAll();
            throw;
        }
    }
    ~OrderedLocks() { unlockAll(); }
    OrderedLocks(const OrderedLocks&) = delete;
    OrderedLocks& operator=(const OrderedLocks&) = delete;

private:
    void unlockAll() {
        while (locked > 0) {
            mutexes[--locked]->unlock();
        }
    }

    std::vector<std::mutex*>& mutexes;
    size_t locked = 0;
};

} // namespace

BufferUploader::BufferUploader(rhi::RenderDevice* device) : device(device) {
    // Started last, once every member the thread touches exists.
    thread = std::thread([this] { threadLoop(); });
}

BufferUploader::~BufferUploader() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        running = false;
    }
    workCondition.notify_all();
    thread.join();
}

void BufferUploader::submit(RenderWorker* worker, const std::vector<Upload>& uploads) {
    checkUploads(worker, uploads);

    std::unique_lock<std::mutex> lock(mutex);
    // The batch before may already have its copies recorded in a command list; replacing it before
    // it is staged would let the GPU read stale staging bytes, so it is finished first.
    doneCondition.wait(lock, [this] { return !pending.load(); });
    // A failure of the batch before that nobody waited for is reported here instead of buried.
    batchSize = 0;
    rethrowCopyFailure();

    // Reuse the batch's elements (and their format lists) so that a steady caller allocates nothing.
    for (size_t i = 0; i < uploads.size(); i++) {
        if (i < batch.size()) {
            batch[i] = uploads[i];
        } else {
            batch.push_back(uploads[i]);
        }
    }
    batchGenerations.resize(batch.size());
    batchSize = uploads.size();

    try {
        updateResources(worker);
    } catch (...) {
        batchSize = 0;
        throw;
    }
    pending = true;
    lock.unlock();
    workCondition.notify_all();
}

void BufferUploader::wait() {
    std::unique_lock<std::mutex> lock(mutex);
    doneCondition.wait(lock, [this] { return !pending.load(); });
    rethrowCopyFailure();
}

void BufferUploader::rethrowCopyFailure() {
    if (copyFailure != nullptr) {
        std::exception_ptr failure = copyFailure;
        copyFailure = nullptr;
        stalePairs = false;
        std::rethrow_exception(failure);
    }
    if (stalePairs) {
        stalePairs = false;
        throw std::logic_error("Buffer pair was replaced before its upload was staged");
    }
}

void BufferUploader::updateResources(RenderWorker* worker) {
    rhi::RenderDevice& workerDevice = *worker->device;
    for (size_t i = 0; i < batchSize; i++) {
        Upload& job = batch[i];
        BufferPair& pair = *job.bufferPair;
        std::lock_guard<std::mutex> pairLock(*pair.mutex);
        const uint64_t required = job.end * job.stride;
        if (pair.gpuBuffer == nullptr || pair.allocatedSize < required) {
            // Submissions of this worker's queue may still read the buffers about to be freed.
            worker->waitForSharedQueueSubmissions();
            pair.grow(workerDevice, required, job.bufferFlags, job.formats);
            // The new buffer holds nothing yet: an upload sends the whole array up to end again. A
            // job with nothing to send (no data, or an empty range) only reserves the room.
            if (job.valid()) {
                job.begin = 0;
            }
        }
        job.uploadSlot = job.valid() ? pair.acquireSlot(workerDevice, worker) : BufferPair::NoSlot;
        batchGenerations[i] = pair.generation;
    }
}

void BufferUploader::threadLoop() {
    Thread::setCurrentThreadName(CopyThreadName);
    PerformanceProfiler::setThreadName(CopyThreadName);
    std::unique_lock<std::mutex> lock(mutex);
    while (true) {
        workCondition.wait(lock, [this] { return pending.load() || !running.load(); });
        if (!running) {
            break;
        }
        // The mutex stays held for the whole copy: a submit made meanwhile waits for this batch.
        try {
            stageBatch();
        } catch (...) {
            copyFailure = std::current_exception();
        }
        pending = false;
        lock.unlock();
        doneCondition.notify_all();
        lock.lock();
    }
}

void BufferUploader::stageBatch() {
    for (size_t i = 0; i < batchSize; i++) {
        const Upload& job = batch[i];
        if (!job.valid()) {
            continue;
        }
        BufferPair& pair = *job.bufferPair;
        std::lock_guard<std::mutex> pairLock(*pair.mutex);
        if (pair.generation != batchGenerations[i]) {
            // Another upload grew the pair after this submit: the slot's buffer is gone.
            stalePairs = true;
            continue;
        }
        rhi::RenderBuffer* staging = pair.uploadBuffers[job.uploadSlot].get();
        const rhi::RenderRange written = byteRange(job);
        auto* target = static_cast<uint8_t*>(staging->map(0, nullptr));
        std::memcpy(target + written.begin, static_cast<const uint8_t*>(job.data) + written.begin,
                    written.end - written.begin);
        staging->unmap(0, &written);
    }
}

void BufferUploader::checkGeneration(size_t job) const {
    if (batch[job].bufferPair->generation != batchGenerations[job]) {
        throw std::logic_error("Buffer pair was replaced before its upload was recorded");
    }
}

void BufferUploader::recordBarriers(RenderWorker* worker, uint32_t access, rhi::RenderBarrierStages stages) {
    // Reused from call to call, so recording allocates nothing once warm.
    thread_local std::vector<rhi::RenderBufferBarrier> barriers;
    thread_local std::vector<std::mutex*> pairMutexes;
    barriers.clear();
    pairMutexes.clear();
    for (size_t i = 0; i < batchSize; i++) {
        if (batch[i].valid()) {
            pairMutexes.push_back(batch[i].bufferPair->mutex.get());
        }
    }
    // A barrier updates the state the command list keeps on the GPU buffer, which other workers
    // may be recording barriers on too: every pair of the call stays locked until it is recorded.
    OrderedLocks locks(pairMutexes);
    for (size_t i = 0; i < batchSize; i++) {
        const Upload& job = batch[i];
        if (!job.valid()) {
            continue;
        }
        checkGeneration(i);
        barriers.push_back({job.bufferPair->gpuBuffer.get(), access});
    }
    if (!barriers.empty()) {
        worker->commandList->barriers(stages, barriers.data(), static_cast<uint32_t>(barriers.size()), nullptr, 0);
    }
}

void BufferUploader::commandListBeforeBarriers(RenderWorker* worker) {
    // The copies write the GPU buffers next.
    recordBarriers(worker, rhi::RenderBufferAccess::WRITE, rhi::RenderBarrierStage::COPY);
}

void BufferUploader::commandListCopyResources(RenderWorker* worker) {
    for (size_t i = 0; i < batchSize; i++) {
        const Upload& job = batch[i];
        if (!job.valid()) {
            continue;
        }
        BufferPair& pair = *job.bufferPair;
        std::lock_guard<std::mutex> pairLock(*pair.mutex);
        checkGeneration(i);
        // The same offsets in staging and GPU buffer: element i lives at i × stride in both.
        const rhi::RenderRange range = byteRange(job);
        worker->commandList->copyBufferRegion({pair.gpuBuffer.get(), range.begin},
                                              {pair.uploadBuffers[job.uploadSlot].get(), range.begin},
                                              range.end - range.begin);
    }
}

void BufferUploader::commandListAfterBarriers(RenderWorker* worker) {
    // Any stage may read the uploaded arrays next.
    recordBarriers(worker, rhi::RenderBufferAccess::READ,
                   rhi::RenderBarrierStage::GRAPHICS | rhi::RenderBarrierStage::COMPUTE |
                       rhi::RenderBarrierStage::COPY);
}

} // namespace RE64
