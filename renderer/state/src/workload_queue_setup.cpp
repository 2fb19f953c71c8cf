// The workload queue's one-time set-up by the application and the start of its render thread.

#include "re64/state/workload_queue.hpp"

#include "re64/passes/framebuffer_renderer.hpp"
#include "re64/frame/geometry_depth.hpp"
#include "re64/frame/geometry_profile.hpp"
#include "re64/gpu/render_worker.hpp"
#include "re64/passes/rsp_processor.hpp"
#include "re64/passes/vertex_processor.hpp"

#include <cstdlib>
#include <stdexcept>

namespace RE64 {

void WorkloadQueue::setup(const External& ext) {
    if (renderThread.joinable() || idleThread.joinable() || running) {
        throw std::logic_error("The workload queue is already set up");
    }
    if (ext.device == nullptr || ext.workloadWorker == nullptr || ext.presentWorker == nullptr ||
        ext.presentQueue == nullptr || ext.sharedResources == nullptr) {
        throw std::invalid_argument("The workload queue needs a device, the workload and present workers, the "
                                    "present queue and the shared resources");
    }
    external = ext;
    traces.setupFromEnvironment();
    profileInterval = profileIntervalFrom(std::getenv("RE64_PROFILE_INTERVAL"));
    setupInterpolationWorkers();
    statistics = Statistics();

    rspProcessor = std::make_unique<RSPProcessor>(external.device);
    vertexProcessor = std::make_unique<VertexProcessor>(external.device);
    framebufferRenderer = std::make_unique<FramebufferRenderer>(external.workloadWorker, true,
                                                                static_cast<uint32_t>(external.graphicsAPI),
                                                                external.shaderLibrary);
    framebufferManager.device = external.device;
    projectionProcessor.setup(external.workloadWorker);
    transformProcessor.setup(external.workloadWorker);
    tileProcessor.setup(external.workloadWorker);
    lookAtProcessor.setup(external.workloadWorker);
    if (geometryCoverageEnabled() && geometryGPUEnabled()) {
        geometryDepthPool = std::make_unique<GeometryDepthPool>(external.device);
    }

    startRenderThread();
    startIdleThread();
}

void WorkloadQueue::startRenderThread() {
    if (renderThread.joinable()) {
        throw std::logic_error("The render thread is already running");
    }
    running = true;
    renderThread = std::thread([this] { renderThreadLoop(); });
}

} // namespace RE64
