#pragma once

// Moves arrays of per-frame records from CPU memory into GPU buffers. The caller submits a batch of
// uploads; the uploader grows the target pairs on the spot and its "RE64 Buffer" thread copies the
// changed element ranges into the caller's staging slots while the caller records, into its own
// worker's command list, the barriers and buffer copies that move the staged bytes to the GPU.
//
// Order of use, on one thread: submit; record before-barriers, copies, after-barriers (with several
// uploaders: all before-barriers, then all copies, then all after-barriers); end the list; wait for
// every uploader used; execute the worker and wait for it. The source arrays stay unchanged until
// wait returns. A submit first waits for the batch before it, so no batch is ever dropped unstaged.

#include "re64/frame/buffer_pair.hpp"

#include "rhi/render_interface.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace RE64 {

class RenderWorker;

class BufferUploader {
public:
    struct Upload {
        const void* data = nullptr; // element i starts at data + i × stride; null skips the job
        uint64_t begin = 0;         // first element to upload
        uint64_t end = 0;           // one past the last; the GPU buffer is sized for [0, end)
        uint64_t stride = 0;        // bytes per element, in source and GPU buffer alike
        rhi::RenderBufferFlags bufferFlags = rhi::RenderBufferFlag::NONE; // for a (re)created GPU buffer
        std::vector<rhi::RenderFormat> formats; // one formatted view each on a (re)created GPU buffer
        BufferPair* bufferPair = nullptr;
        uint32_t uploadSlot = BufferPair::NoSlot; // chosen by the uploader

        bool valid() const { return data != nullptr && begin < end; }
    };

    explicit BufferUploader(rhi::RenderDevice* device);
    // Ends the copy thread; a batch not yet copied is dropped.
    ~BufferUploader();
    BufferUploader(const BufferUploader&) = delete;
    BufferUploader& operator=(const BufferUploader&) = delete;

    // Waits for the previous batch to be staged, then takes a copy of `uploads`, grows the target
    // pairs and picks the worker's staging slots, and hands the batch to the copy thread. Malformed
    // jobs (no pair, stride 0, sizes that overflow) are refused with std::invalid_argument before
    // anything changes; any failure leaves no batch behind.
    void submit(RenderWorker* worker, const std::vector<Upload>& uploads);
    // Returns once the submitted batch sits in the staging buffers (at once when none is pending).
    // Rethrows a failure of the copy thread, and throws std::logic_error when a pair of the batch
    // was replaced by another upload before its bytes could be staged.
    void wait();

    // Record the current batch into worker->commandList; jobs that are not valid are skipped. Throw
    // std::logic_error when a target pair was grown by another upload since submit.
    void commandListBeforeBarriers(RenderWorker* worker);
    void commandListCopyResources(RenderWorker* worker);
    void commandListAfterBarriers(RenderWorker* worker);

private:
    void threadLoop();
    void updateResources(RenderWorker* worker);
    void stageBatch();
    // Reports, once, what went wrong while the last batch was staged; mutex held.
    void rethrowCopyFailure();
    void recordBarriers(RenderWorker* worker, uint32_t access, rhi::RenderBarrierStages stages);
    // Throws when job i's pair was grown since submit; the pair's mutex is held.
    void checkGeneration(size_t job) const;

    // The "RE64 Buffer" copy thread: started by the constructor, joined by the destructor.
    std::thread thread;
    std::atomic<bool> running{true};  // atomic; cleared with mutex held by the destructor
    std::atomic<bool> pending{false}; // atomic; set and cleared with mutex held
    std::mutex mutex;                 // held by the copy thread for a whole batch; before any pair's mutex
    std::condition_variable workCondition; // mutex; wakes the copy thread
    std::condition_variable doneCondition; // mutex; wakes waiters
    // Set at construction. Buffers are made on the submitting worker's device, which their copies use.
    rhi::RenderDevice* device = nullptr;
    // mutex while pending; the submitting thread's alone otherwise. Elements are reused from batch to
    // batch (only `batchSize` of them are live), so a steady submit allocates nothing.
    std::vector<Upload> batch;
    size_t batchSize = 0;
    std::vector<uint64_t> batchGenerations; // each live job's pair generation at submit
    std::exception_ptr copyFailure;          // mutex; the copy thread's failure, rethrown by wait
    bool stalePairs = false;                 // mutex; a pair grew before its bytes were staged
};

} // namespace RE64
