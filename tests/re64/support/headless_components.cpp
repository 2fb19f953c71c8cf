#include "headless_components.hpp"

#include "texture_cache_map_double.hpp"

#include "re64/state/present_queue.hpp"
#include "test_support/vulkan_validation.hpp"

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace re64_test {

namespace {

using namespace RE64;

// The map-backed test cache, for tests that place textures in it themselves.
class TextureCacheStandIn final : public TextureCacheComponent {
public:
    explicit TextureCacheStandIn(std::shared_ptr<TextureCacheMapDouble> cache) : cache(std::move(cache)) {}
    void setReplacementPoolMaxSize(uint64_t) override {}
    std::atomic<bool>& replacementMapEnabled() override { return replacements; }
    TextureCacheAccess* textureCacheAccess() override { return cache.get(); }
    // The map double holds every texture there is and no pack: a pack set is refused with why, and
    // the empty set, which it always holds, loads. Tests of packs use the renderer's own cache.
    bool loadReplacementDirectories(const std::vector<ReplacementDirectory>& directories) override {
        loadError = directories.empty() ? "" : "The map-backed texture cache holds no texture packs";
        return directories.empty();
    }
    std::string replacementLoadError() const override { return loadError; }
    void clearReplacementDirectories() override {}
    bool queueReplacementDirectoryEnabled(const std::filesystem::path&, bool) override { return false; }

private:
    std::shared_ptr<TextureCacheMapDouble> cache;
    std::atomic<bool> replacements{true};
    std::string loadError; // graphics thread only
};

// What the present thread does with a present after showing it, done by a test thread instead.
class PresentRingConsumer final : public PresentQueueComponent {
public:
    ~PresentRingConsumer() override {
        requestShutdown();
        waitForShutdown();
    }

    void setup(const PresentQueueWiring& wiring) override {
        PresentQueue::External ext;
        ext.appWindow = wiring.appWindow;
        ext.device = wiring.device;
        ext.swapChain = wiring.swapChain;
        ext.presentGraphicsWorker =
            wiring.presentGraphicsWorker != nullptr ? wiring.presentGraphicsWorker->renderWorker() : nullptr;
        ext.workloadQueue = wiring.workloadQueue;
        ext.sharedResources = wiring.sharedQueueResources;
        ext.shaderLibrary = wiring.shaderLibrary != nullptr ? wiring.shaderLibrary->shaderLibrary() : nullptr;
        ext.graphicsAPI = wiring.graphicsAPI;
        queue.setupRing(ext);
        consumer = std::thread([this] { consume(); });
    }
    void requestShutdown() override { queue.requestShutdown(); }
    void waitForShutdown() override {
        if (consumer.joinable()) {
            consumer.join();
        }
    }
    void waitForIdle() override { queue.waitForIdle(); }
    void waitForPresentId(uint64_t presentId) override { queue.waitForPresentId(presentId); }
    std::mutex& inspectorMutex() override { return queue.inspectorMutex; }
    // The consumer draws nothing, so an overlay is only kept.
    InspectorComponent* inspector() override { return kept.get(); }
    void setInspector(std::unique_ptr<InspectorComponent> inspector) override { kept = std::move(inspector); }
    std::atomic<bool>& presentFromRAM() override { return queue.presentFromRAM; }
    PresentQueue* presentQueue() override { return &queue; }

private:
    void consume() {
        while (Present* present = queue.threadTakePresent()) {
            std::lock_guard lock(queue.presentMutex);
            if (queue.ext.workloadQueue != nullptr) {
                queue.ext.workloadQueue->waitForWorkloadId(present->workloadId);
            }
            queue.skipInterpolation(*present);
            queue.notifyPresentId(*present);
            // A paused repeat's slot was released when it was first taken.
            if (!present->paused) {
                queue.threadAdvanceBarrier();
            }
        }
    }

    PresentQueue queue;
    std::unique_ptr<InspectorComponent> kept; // queue.inspectorMutex
    std::thread consumer;
};

// The production factory, but for the present queue and the inspector (both the production ones when
// presents go to the window) and, when the test gives one, the texture cache; the interface's
// validation reaches the running test.
class HeadlessComponents final : public ApplicationComponents {
public:
    HeadlessComponents(std::shared_ptr<TextureCacheMapDouble> textures, bool windowPresents)
        : production(makeProductionComponents()), textures(std::move(textures)), windowPresents(windowPresents),
          messenger(dwg::test::validation_messenger_info()) {}

    std::unique_ptr<rhi::RenderInterface> createRenderInterface(SDL_Window* window) override {
        return rhi::CreateVulkanInterface(window, &messenger);
    }
    void initializeFileDialogs() override { production->initializeFileDialogs(); }
    void finishFileDialogs() override { production->finishFileDialogs(); }
    bool fileDialogOpen() override { return production->fileDialogOpen(); }
    std::unique_ptr<FrameStateComponent> createFrameState(uint8_t* rdram, uint32_t* miInterruptRegister,
                                                          CheckInterruptsFunction checkInterrupts) override {
        return production->createFrameState(rdram, miInterruptRegister, checkInterrupts);
    }
    std::unique_ptr<BufferUploaderComponent> createBufferUploader(rhi::RenderDevice* device) override {
        return production->createBufferUploader(device);
    }
    std::unique_ptr<RenderWorkerComponent> createRenderWorker(rhi::RenderDevice* device, const std::string& name,
                                                              rhi::RenderCommandListType type) override {
        return production->createRenderWorker(device, name, type);
    }
    rhi::RenderMultisampling generateMultisamplingPattern(uint32_t sampleCount, bool sampleLocations) override {
        return production->generateMultisamplingPattern(sampleCount, sampleLocations);
    }
    std::unique_ptr<ShaderLibraryComponent> createShaderLibrary(bool usesHDR, bool hardwareResolveAllowed) override {
        return production->createShaderLibrary(usesHDR, hardwareResolveAllowed);
    }
    std::unique_ptr<RasterShaderCacheComponent> createRasterShaderCache(uint32_t shaderThreads,
                                                                        uint32_t uberPipelineThreads) override {
        return production->createRasterShaderCache(shaderThreads, uberPipelineThreads);
    }
    std::unique_ptr<TextureCacheComponent> createTextureCache(RenderWorkerComponent* directWorker,
                                                              RenderWorkerComponent* copyWorker,
                                                              RenderWorkerComponent* workloadWorker,
                                                              RenderWorkerComponent* framebufferWorker,
                                                              uint32_t streamThreads,
                                                              const ShaderLibraryComponent* shaderLibrary) override {
        if (textures == nullptr) {
            return production->createTextureCache(directWorker, copyWorker, workloadWorker, framebufferWorker,
                                                  streamThreads, shaderLibrary);
        }
        return std::make_unique<TextureCacheStandIn>(textures);
    }
    std::unique_ptr<WorkloadQueueComponent> createWorkloadQueue() override { return production->createWorkloadQueue(); }
    std::unique_ptr<PresentQueueComponent> createPresentQueue() override {
        return windowPresents ? production->createPresentQueue() : makePresentRing();
    }
    std::unique_ptr<RenderTargetManagerComponent> createRenderTargetManager() override {
        return production->createRenderTargetManager();
    }
    // Only the window's own present thread draws an overlay.
    std::unique_ptr<InspectorComponent> createInspector(rhi::RenderDevice* device, const rhi::RenderSwapChain* swapChain,
                                                        UserConfiguration::GraphicsAPI graphicsAPI,
                                                        SDL_Window* window) override {
        if (!windowPresents) {
            throw std::logic_error("A headless renderer has no inspector");
        }
        return production->createInspector(device, swapChain, graphicsAPI, window);
    }

private:
    std::unique_ptr<ApplicationComponents> production;
    std::shared_ptr<TextureCacheMapDouble> textures;
    bool windowPresents = false; // the renderer's own present queue shows presents in the window
    VkDebugUtilsMessengerCreateInfoEXT messenger; // outlives the interface made with it
};

} // namespace

std::unique_ptr<PresentQueueComponent> makePresentRing() { return std::make_unique<PresentRingConsumer>(); }

std::unique_ptr<ApplicationComponents> makeHeadlessComponents(std::shared_ptr<TextureCacheMapDouble> textures) {
    return std::make_unique<HeadlessComponents>(std::move(textures), false);
}

std::unique_ptr<ApplicationComponents> makeWindowComponents(std::shared_ptr<TextureCacheMapDouble> textures) {
    return std::make_unique<HeadlessComponents>(std::move(textures), true);
}

} // namespace re64_test
