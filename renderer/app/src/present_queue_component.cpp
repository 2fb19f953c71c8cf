// The present queue as the renderer application sees it.

#include "re64/application_components.hpp"

#include "re64/present_queue.hpp"

#include <stdexcept>

namespace RE64 {

namespace {

class PresentQueueAdapter final : public PresentQueueComponent {
public:
    explicit PresentQueueAdapter(PresentComposition* composition) { queue.composition = composition; }

    void setup(const PresentQueueWiring& wiring) override {
        if (queue.composition == nullptr) {
            throw std::runtime_error("The renderer's present composition is not part of this build yet");
        }
        RenderWorker* worker = wiring.presentGraphicsWorker != nullptr ? wiring.presentGraphicsWorker->renderWorker()
                                                                       : nullptr;
        if (worker == nullptr) {
            throw std::runtime_error("The present queue needs the renderer's own \"Present Graphics\" worker");
        }
        PresentQueue::External ext;
        ext.appWindow = wiring.appWindow;
        ext.device = wiring.device;
        ext.swapChain = wiring.swapChain;
        ext.presentGraphicsWorker = worker;
        ext.workloadQueue = wiring.workloadQueue;
        ext.sharedResources = wiring.sharedQueueResources;
        // The shader library is the composition's; none reaches the queue until it needs one.
        ext.shaderLibrary = nullptr;
        ext.graphicsAPI = wiring.graphicsAPI;
        queue.setup(ext);
    }
    void requestShutdown() override { queue.requestShutdown(); }
    void waitForShutdown() override { queue.waitForShutdown(); }
    void waitForIdle() override { queue.waitForIdle(); }
    void waitForPresentId(uint64_t presentId) override { queue.waitForPresentId(presentId); }
    std::mutex& inspectorMutex() override { return queue.inspectorMutex; }
    std::unique_ptr<InspectorComponent>& inspector() override { return openInspector; }
    std::atomic<bool>& presentFromRAM() override { return queue.presentFromRAM; }
    PresentQueue* presentQueue() override { return &queue; }

private:
    PresentQueue queue;
    // The queue's own inspector slot stays empty until the inspector is built; the application's
    // developer input keeps the one it opens here, under the queue's inspector mutex.
    std::unique_ptr<InspectorComponent> openInspector; // queue.inspectorMutex
};

} // namespace

std::unique_ptr<PresentQueueComponent> makePresentQueue(PresentComposition* composition) {
    return std::make_unique<PresentQueueAdapter>(composition);
}

} // namespace RE64
