// The frame state as the renderer application sees it.

#include "re64/application_components.hpp"

#include "re64/state.hpp"

#include <stdexcept>
#include <string>

namespace RE64 {

namespace {

[[noreturn]] void notBuilt(const char* what) {
    throw std::runtime_error(std::string("The frame state's ") + what + " is not part of this build yet");
}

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
        : frame(rdram, miInterruptRegister, checkInterrupts) {}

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
        ext.emulatorConfig = wiring.emulatorConfig;
        ext.enhancementConfig = wiring.enhancementConfig;
        ext.userConfig = wiring.userConfig;
        ext.applicationTimestamps = wiring.displayListApiTimer;
        ext.presentTimestamps = wiring.updateScreenApiTimer;
        ext.graphicsAPI = static_cast<uintptr_t>(wiring.graphicsAPI);
        frame.setup(ext);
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
    void beginTask(bool) override { notBuilt("CPU framebuffer completion"); }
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
    State frame;
};

} // namespace

std::unique_ptr<FrameStateComponent> makeFrameState(uint8_t* rdram, uint32_t* miInterruptRegister,
                                                    CheckInterruptsFunction checkInterrupts) {
    return std::make_unique<FrameStateAdapter>(rdram, miInterruptRegister, checkInterrupts);
}

} // namespace RE64
