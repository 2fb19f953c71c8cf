#include "re64/app/application.hpp"

#include "re64/frame/framebuffer_manager.hpp"
#include "re64/common/render_hooks.hpp"
#include "re64/common/runtime_health.hpp"
#include "re64/frame/shared_queue_resources.hpp"

namespace RE64 {

void Application::end() {
    if (ended) {
        return;
    }
    ended = true;

    // The event filter may be running on another thread; once this returns it no longer reaches
    // this application, whose components go away below.
    if (appWindow != nullptr) {
        appWindow->detach();
    }
    developerInput = false;

    state.reset();

    // Both queues are asked to stop before either is joined: each may be waiting on the other.
    if (presentQueue != nullptr) {
        presentQueue->requestShutdown();
    }
    if (workloadQueue != nullptr) {
        workloadQueue->requestShutdown();
    }
    if (presentQueue != nullptr) {
        presentQueue->waitForShutdown();
    }
    if (workloadQueue != nullptr) {
        workloadQueue->waitForShutdown();
    }
    presentQueue.reset();
    workloadQueue.reset();

    // The host's interface renderer releases its GPU objects while the device still exists.
    if (initHookCalled) {
        if (RenderHookDeinit deinitHook = GetRenderHookDeinit()) {
            initHookCalled = false;
            deinitHook();
        }
    }

    for (std::unique_ptr<BufferUploaderComponent>& uploader : bufferUploaders) {
        uploader.reset();
    }

    renderTargetManager.reset();
    sharedQueueResources.reset();

    rasterShaderCache.reset();
    textureCache.reset();

    framebufferGraphicsWorker.reset();
    textureDirectWorker.reset();
    textureCopyWorker.reset();
    // The swap chain was made on the present worker's queue, so it goes before that worker.
    swapChain.reset();
    workloadGraphicsWorker.reset();
    presentGraphicsWorker.reset();

    shaderLibrary.reset();
    device.reset();
    renderInterface.reset();

    components->finishFileDialogs();
    RuntimeHealth::stop();
}

} // namespace RE64
