// The frame state as the renderer application sees it.

#include "re64/app/application.hpp"
#include "re64/app/application_components.hpp"
#include "re64/app/application_window.hpp"

#include "re64/passes/framebuffer_renderer.hpp"
#include "re64/passes/raster_shader.hpp"
#include "re64/passes/render_framebuffer_manager.hpp"
#include "re64/gpu/render_target_manager.hpp"
#include "re64/state/state.hpp"
#include "re64/textures/texture_cache.hpp"

#include <stdexcept>

namespace RE64 {

namespace {

// The renderer's own GPU objects for the frame state's rendering to RAM on the graphics thread.
class RendererStateGPUMaker final : public StateGPUMaker {
public:
    std::unique_ptr<RenderTargetManager> makeRenderTargetManager() override {
        return std::make_unique<RenderTargetManager>();
    }
    std::unique_ptr<StateFramebufferRenderer> makeFramebufferRenderer(RenderWorker* worker, bool unused,
                                                                      uint32_t graphicsAPI,
                                                                      ShaderLibrary* shaderLibrary) override {
        if (worker == nullptr) {
            throw std::runtime_error("The frame state needs the renderer's own \"Framebuffer Graphics\" worker");
        }
        return std::make_unique<FramebufferRenderer>(worker, unused, graphicsAPI, shaderLibrary);
    }
    std::unique_ptr<RenderFramebufferManager> makeRenderFramebufferManager(rhi::RenderDevice* device) override {
        return std::make_unique<RenderFramebufferManager>(device);
    }
    rhi::RenderMultisampling generateMultisamplingPattern(uint32_t sampleCount,
                                                          bool programmableSamplePositions) override {
        return RasterShader::generateMultisamplingPattern(sampleCount, programmableSamplePositions);
    }
};

template <typename Component>
RenderWorker* workerOf(Component* component) {
    return component != nullptr ? component->renderWorker() : nullptr;
}

BufferUploader* uploaderOf(BufferUploaderComponent* component) {
    return component != nullptr ? component->bufferUploader() : nullptr;
}

class FrameStateAdapter final : public FrameStateComponent {
public:
    FrameStateAdapter(uint8_t* rdram, uint32_t* miInterruptRegister, CheckInterruptsFunction checkInterrupts)
        : frame(rdram, miInterruptRegister, checkInterrupts, &gpuMaker) {}

    State* state() override { return &frame; }

    // The state's External slots take the renderer's own objects behind the components; a component
    // that is a stand-in leaves its slot empty.
    void setup(const FrameStateWiring& wiring) override {
        State::External ext;
        ext.application = wiring.application;
        ext.applicationWindow = wiring.appWindow;
        ext.interpreter = wiring.interpreter;
        ext.device = wiring.device;
        ext.swapChain = wiring.swapChain;
        ext.framebufferGraphicsWorker = workerOf(wiring.framebufferGraphicsWorker);
        ext.drawDataUploader = uploaderOf(wiring.bufferUploaders[0]);
        ext.drawDataUploaderSecondary = uploaderOf(wiring.bufferUploaders[1]);
        ext.tilesUploader = uploaderOf(wiring.bufferUploaders[2]);
        ext.shaderLibrary = wiring.shaderLibrary != nullptr ? wiring.shaderLibrary->shaderLibrary() : nullptr;
        ext.rasterShaderCache =
            wiring.rasterShaderCache != nullptr ? wiring.rasterShaderCache->rasterShaderCache() : nullptr;
        ext.workloadQueue = wiring.workloadQueue != nullptr ? wiring.workloadQueue->workloadQueue() : nullptr;
        ext.presentQueue = wiring.presentQueue != nullptr ? wiring.presentQueue->presentQueue() : nullptr;
        ext.sharedQueueResources = wiring.sharedQueueResources;
        ext.textureCache = wiring.textureCache != nullptr ? wiring.textureCache->textureCacheAccess() : nullptr;
        ext.emulatorConfig = wiring.emulatorConfig;
        ext.enhancementConfig = wiring.enhancementConfig;
        ext.userConfig = wiring.userConfig;
        ext.applicationTimestamps = wiring.displayListApiTimer;
        ext.presentTimestamps = wiring.updateScreenApiTimer;
        ext.graphicsAPI = static_cast<uintptr_t>(wiring.graphicsAPI);
        frame.setup(ext);
        frame.editorHost = wiring.application;
        // The renderer's own cache takes the state's uploads, evictions and replacement checks; a
        // stand-in leaves the state without a texture manager, so preparing a tile is refused.
        TextureCache* cache = wiring.textureCache != nullptr ? wiring.textureCache->textureCache() : nullptr;
        // A set-up makes a new cache, which holds none of what the manager uploaded before.
        frame.ownedTextureManager.reset();
        frame.textureManager = cache != nullptr ? &frame.ownedTextureManager : nullptr;
        frame.textureCacheSync = cache;
        frame.replacementTextureCache = cache;
        frame.rdp->replacementLookup = cache;
    }
    void setRDPGBI() override {
        if (frame.external.interpreter == nullptr) {
            throw std::logic_error("The frame state's RDP needs the interpreter of its set-up");
        }
        frame.rdp->setGBI();
    }
    void updateMultisampling() override { frame.updateMultisampling(); }
    uint64_t lastWorkloadId() const override { return frame.lastWorkloadId; }
    uint64_t lastPresentId() const override { return frame.lastPresentId; }

    bool prepareNextWorkload(bool allowPendingCpuFramebuffer) override {
        return frame.prepareNextWorkload(allowPendingCpuFramebuffer);
    }
    // The task flag (the task draws a frame, so a pending CPU completion refuses it) and no refresh
    // rate asked for yet.
    void beginTask(bool cpuFramebufferStrict) override {
        frame.taskIsFrame = cpuFramebufferStrict;
        frame.refreshRate = State::NoRefreshRate;
    }
    bool paused() const override { return frame.debuggerInspector.paused; }
    void dpInterrupt() override { frame.dpInterrupt(); }
    void spInterrupt() override { frame.spInterrupt(); }
    bool pendingConfigurationSave() const override { return frame.configurationSaveRequested; }
    void clearPendingConfigurationSave() override { frame.configurationSaveRequested = false; }
    void updateScreen(const VI& vi, bool presentNow, const uint32_t* effectWords, uint64_t effectWordCount) override {
        frame.updateScreen(vi, presentNow, effectWords, effectWordCount);
    }
    void completeCpuFramebuffer(uint32_t address, const uint32_t* effectWords, uint64_t effectWordCount) override {
        frame.completeCpuFramebuffer(address, effectWords, effectWordCount);
    }
    bool cpuFramebufferPending() const override { return frame.cpuFramebufferPending; }
    void redrawScreen() override { frame.redrawScreen(); }

private:
    RendererStateGPUMaker gpuMaker; // outlives the state, which keeps a pointer to it
    State frame;
};

} // namespace

std::unique_ptr<FrameStateComponent> makeFrameState(uint8_t* rdram, uint32_t* miInterruptRegister,
                                                    CheckInterruptsFunction checkInterrupts) {
    return std::make_unique<FrameStateAdapter>(rdram, miInterruptRegister, checkInterrupts);
}

} // namespace RE64
