// State operations: the renderer barrier that save states and the CPU-framebuffer shader
// installation run behind, and the renderer state capture and preparation allowed only inside it.
//
// The barrier drains the pipeline first (the last workload rendered, the last present shown), then
// holds the render thread's and the present thread's work mutexes so neither starts new work, checks
// that both rings are empty and no task is half processed, and waits for every GPU submission and
// upload. A texture-read epoch keeps every texture alive while the caller's function runs.

#include "re64/host/re64_context.hpp"

#include "state_barrier.hpp"

#include "re64/app/application.hpp"
#include "re64/app/application_components.hpp"
#include "re64/frame/buffer_uploader.hpp"
#include "re64/host/prepared_renderer_state.hpp"
#include "re64/state/present_queue.hpp"
#include "re64/gpu/render_worker.hpp"
#include "re64/state/state.hpp"
#include "re64/frame/state_capture.hpp"
#include "re64/passes/texture_cache_access.hpp"
#include "re64/frame/texture_cache_sync.hpp"
#include "re64/state/workload_queue.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <stdexcept>

namespace RE64 {

namespace dr = dazaredovir::renderer;

namespace {

// The render thread's and the present thread's work mutexes, taken together without a lock-order
// deadlock (the threads take them themselves) and released work mutex first, present mutex second,
// on every exit.
class QueueWorkLocks {
public:
    QueueWorkLocks(std::mutex& work, std::mutex& present) : work_(work), present_(present) {
        std::lock(work_, present_);
    }
    ~QueueWorkLocks() {
        work_.unlock();
        present_.unlock();
    }
    QueueWorkLocks(const QueueWorkLocks&) = delete;
    QueueWorkLocks& operator=(const QueueWorkLocks&) = delete;

private:
    std::mutex& work_;
    std::mutex& present_;
};

// Holds the context's barrier flag and the texture-read epoch; both are undone before the queue
// locks (declared earlier) are released. The normal end calls `end`, so that a refused epoch release
// reaches the caller; on an exception the destructor undoes them and the first exception leaves.
class BarrierHold {
public:
    BarrierHold(bool& active, RE64::TextureCacheAccess* textures) : active_(active), textures_(textures) {
        if (textures_ != nullptr) {
            read_ = textures_->acquireTextureRead();
        }
        active_ = true;
    }
    ~BarrierHold() {
        if (!held_) {
            return;
        }
        try {
            end();
        } catch (const std::exception& error) {
            // Another exception is already leaving; this one can only be told.
            std::fprintf(stderr, "Renderer state operation could not release its texture read: %s\n", error.what());
        }
    }
    BarrierHold(const BarrierHold&) = delete;
    BarrierHold& operator=(const BarrierHold&) = delete;

    void end() {
        held_ = false;
        active_ = false;
        if (textures_ != nullptr) {
            textures_->releaseTextureRead(read_);
        }
    }

private:
    bool& active_;
    RE64::TextureCacheAccess* textures_;
    uint64_t read_ = 0;
    bool held_ = true;
};

bool rings_empty(RE64::WorkloadQueue& workloads, RE64::PresentQueue& presents) {
    std::scoped_lock rings(workloads.cursorMutex, presents.cursorMutex);
    return workloads.threadCursor == workloads.writeCursor && presents.readCursor == presents.writeCursor;
}

void wait_if_pending(RE64::RenderWorker* worker) {
    if (worker != nullptr) {
        worker->waitIfPending();
    }
}

// Every GPU submission and upload of the renderer completed, in a fixed order.
void drain_gpu(const StateBarrierParts& parts) {
    RE64::State& state = *parts.state;
    parts.workloads->retireInterpolationWorkers();
    wait_if_pending(parts.workloads->external.workloadWorker);
    for (const RE64::PresentQueue::PresentTransactionSlot& slot : parts.presents->transactionSlots) {
        wait_if_pending(slot.worker);
    }
    wait_if_pending(state.external.framebufferGraphicsWorker);
    for (RE64::BufferUploader* uploader :
         {state.external.drawDataUploader, state.external.drawDataUploaderSecondary, state.external.tilesUploader}) {
        if (uploader != nullptr) {
            uploader->wait();
        }
    }
    // Without a texture cache's upload side nothing was uploaded.
    if (state.textureCacheSync != nullptr) {
        state.textureCacheSync->waitForGPUUploads();
    }
}

} // namespace

StateBarrierParts state_barrier_parts(RE64::Application& app) {
    StateBarrierParts parts;
    parts.state = app.state != nullptr ? app.state->state() : nullptr;
    parts.workloads = app.workloadQueue != nullptr ? app.workloadQueue->workloadQueue() : nullptr;
    parts.presents = app.presentQueue != nullptr ? app.presentQueue->presentQueue() : nullptr;
    if (parts.state == nullptr || parts.workloads == nullptr || parts.presents == nullptr ||
        app.textureCache == nullptr) {
        throw std::runtime_error("Invalid renderer state operation");
    }
    // A cache without reads has no textures a state operation could see freed.
    parts.textures = app.textureCache->textureCacheAccess();
    return parts;
}

void RE64Context::run_state_operation(void (*function)(void*), void* user) {
    if (application_ == nullptr || function == nullptr) {
        throw std::runtime_error("Invalid renderer state operation");
    }
    if (state_operation_active_) {
        throw std::runtime_error("Nested renderer state operation");
    }
    RE64::Application& app = *application_;
    const StateBarrierParts parts = state_barrier_parts(app);
    if (app.cpuFramebufferPending()) {
        throw std::runtime_error("CPU framebuffer image is unfinished at save-state boundary");
    }
    if (!app.state->prepareNextWorkload(false)) {
        throw std::runtime_error("Renderer stopped before save-state preparation");
    }
    app.workloadQueue->waitForWorkloadId(app.state->lastWorkloadId());
    app.presentQueue->waitForPresentId(app.state->lastPresentId());

    const QueueWorkLocks locks(parts.workloads->workMutex, parts.presents->presentMutex);
    if (!rings_empty(*parts.workloads, *parts.presents)) {
        throw std::runtime_error("Renderer producer advanced during save-state retirement");
    }
    if (parts.state->taskCompletionCallback != nullptr || parts.state->returnAddressStack.depth() != 0) {
        throw std::runtime_error("Renderer task is still active at save-state boundary");
    }
    drain_gpu(parts);

    BarrierHold hold(state_operation_active_, parts.textures);
    if (std::getenv("DWG_STATE_RENDEZVOUS_VI") != nullptr) {
        run_state_self_check(app, *this);
    }
    function(user);
    hold.end();
}

std::vector<uint8_t> RE64Context::capture_state() {
    if (!state_operation_active_) {
        throw std::runtime_error("Renderer state capture requires owner barrier");
    }
    RE64::State& state = *state_barrier_parts(running()).state;
    RE64::validateCut(state);
    return RE64::captureRendererState(state);
}

std::unique_ptr<dr::PreparedRendererState> RE64Context::prepare_state(const std::vector<uint8_t>& state) {
    if (!state_operation_active_) {
        throw std::runtime_error("Renderer state preparation requires owner barrier");
    }
    RE64::State& live = *state_barrier_parts(running()).state;
    return std::make_unique<RE64::BridgePreparedRendererState>(live, state);
}

} // namespace RE64
