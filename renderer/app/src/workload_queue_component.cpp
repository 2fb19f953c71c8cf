// The workload queue as the renderer application sees it.

#include "re64/app/application_components.hpp"

#include "re64/passes/texture_cache_access.hpp"
#include "re64/state/workload_queue.hpp"

#include <stdexcept>
#include <string>

namespace RE64 {

namespace {

// The render thread records on these and reads through them, so a stand-in would only fail later
// on that thread, far from the set-up that wired it.
RenderWorker* requireWorker(RenderWorkerComponent* component, const char* name) {
    RenderWorker* worker = component != nullptr ? component->renderWorker() : nullptr;
    if (worker == nullptr) {
        throw std::runtime_error(std::string("The workload queue needs the renderer's own \"") + name + "\" worker");
    }
    return worker;
}

BufferUploader* requireUploader(BufferUploaderComponent* component) {
    BufferUploader* uploader = component != nullptr ? component->bufferUploader() : nullptr;
    if (uploader == nullptr) {
        throw std::runtime_error("The workload queue needs the renderer's own buffer uploaders");
    }
    return uploader;
}

class WorkloadQueueAdapter final : public WorkloadQueueComponent {
public:
    void setup(const WorkloadQueueWiring& wiring) override {
        WorkloadQueue::External ext;
        ext.device = wiring.device;
        ext.workloadWorker = requireWorker(wiring.workloadGraphicsWorker, "Workload Graphics");
        ext.presentWorker = requireWorker(wiring.presentGraphicsWorker, "Present Graphics");
        ext.drawUploader = requireUploader(wiring.bufferUploaders[0]);
        ext.matchUploader = requireUploader(wiring.bufferUploaders[1]);
        ext.tileUploader = requireUploader(wiring.bufferUploaders[2]);
        ext.presentQueue = wiring.presentQueue != nullptr ? wiring.presentQueue->presentQueue() : nullptr;
        ext.sharedResources = wiring.sharedQueueResources;
        ext.rasterShaderCache =
            wiring.rasterShaderCache != nullptr ? wiring.rasterShaderCache->rasterShaderCache() : nullptr;
        if (ext.rasterShaderCache == nullptr) {
            throw std::runtime_error("The workload queue needs the renderer's own raster shader cache");
        }
        ext.textureCache = wiring.textureCache != nullptr ? wiring.textureCache->textureCacheAccess() : nullptr;
        ext.shaderLibrary = wiring.shaderLibrary != nullptr ? wiring.shaderLibrary->shaderLibrary() : nullptr;
        if (ext.shaderLibrary == nullptr) {
            throw std::runtime_error("The workload queue needs the renderer's own shader library");
        }
        ext.graphicsAPI = wiring.graphicsAPI;
        queue.setup(ext);
    }
    void requestShutdown() override { queue.requestShutdown(); }
    void waitForShutdown() override { queue.waitForShutdown(); }
    void waitForIdle() override { queue.waitForIdle(); }
    void waitForWorkloadId(uint64_t workloadId) override { queue.waitForWorkloadId(workloadId); }
    void updateMultisampling() override { queue.updateMultisampling(); }
    bool sourceTraceEnabled() const override { return queue.sourceTraceEnabled(); }
    uint64_t diagnosticSourceTimestampNanoseconds() const override {
        return queue.diagnosticSourceTimestampNanoseconds();
    }
    // The workload being filled belongs to the graphics thread, the caller, until it is handed over.
    void recordWorkloadSource(const WorkloadSourceRecord& record) override {
        Workload::Diagnostics& diagnostics = queue.writeWorkload().diagnostics;
        diagnostics.triggerMessageEnqueue = record.wakeEnqueuedAt;
        diagnostics.triggerMessageDequeue = record.wakeDeliveredAt;
        diagnostics.receiverScheduled = record.wokenAt;
        diagnostics.gameThreadResumeSignal = record.resumeRequestedAt;
        diagnostics.gameThreadResumeWake = record.resumedAt;
        diagnostics.triggerMessageQueue = record.wakeQueue;
        diagnostics.triggerMessageValue = record.wakeMessage;
        diagnostics.graphicsTaskSubmit = record.submitTime;
        diagnostics.displayListStart = record.displayListStartNanoseconds;
    }
    std::atomic<bool>& developerFlag() override { return developer; }
    WorkloadQueue* workloadQueue() override { return &queue; }

private:
    WorkloadQueue queue;
    std::atomic<bool> developer{false};
};

} // namespace

std::unique_ptr<WorkloadQueueComponent> makeWorkloadQueue() {
    return std::make_unique<WorkloadQueueAdapter>();
}

} // namespace RE64
