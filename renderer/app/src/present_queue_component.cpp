// The present queue as the renderer application sees it.

#include "re64/app/application_components.hpp"
#include "re64/app/application_window.hpp"

#include "re64/frame/present_compositor.hpp"
#include "re64/state/present_queue.hpp"

#include <stdexcept>

namespace RE64 {

namespace {

class PresentQueueAdapter final : public PresentQueueComponent {
public:
    // Without a composition of its own the queue shows presents through the renderer's.
    explicit PresentQueueAdapter(PresentComposition* composition)
        : givenComposition(composition) {}

    void setup(const PresentQueueWiring& wiring) override {
        ShaderLibrary* library = wiring.shaderLibrary != nullptr ? wiring.shaderLibrary->shaderLibrary() : nullptr;
        if (givenComposition == nullptr && library == nullptr) {
            throw std::runtime_error("The renderer's present composition needs the renderer's own shader library");
        }
        queue.composition = givenComposition != nullptr ? givenComposition : &ownComposition;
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
        ext.shaderLibrary = library;
        ext.graphicsAPI = wiring.graphicsAPI;
        queue.setup(ext);
    }
    void requestShutdown() override { queue.requestShutdown(); }
    void waitForShutdown() override { queue.waitForShutdown(); }
    void waitForIdle() override { queue.waitForIdle(); }
    void waitForPresentId(uint64_t presentId) override { queue.waitForPresentId(presentId); }
    std::mutex& inspectorMutex() override { return queue.inspectorMutex; }
    // The queue holds the overlay as something it draws; what setInspector put there.
    InspectorComponent* inspector() override { return dynamic_cast<InspectorComponent*>(queue.inspector.get()); }
    void setInspector(std::unique_ptr<InspectorComponent> inspector) override {
        queue.replaceInspector(std::move(inspector));
    }
    std::atomic<bool>& presentFromRAM() override { return queue.presentFromRAM; }
    PresentQueue* presentQueue() override { return &queue; }

private:
    PresentComposition* givenComposition; // not owned
    PresentCompositor ownComposition;     // outlives the queue's thread
    PresentQueue queue;
};

} // namespace

std::unique_ptr<PresentQueueComponent> makePresentQueue(PresentComposition* composition) {
    return std::make_unique<PresentQueueAdapter>(composition);
}

} // namespace RE64
