#include "re64/state/state.hpp"

#include "re64/passes/rsp_processor.hpp"
#include "re64/gpu/shader_library.hpp"
#include "re64/common/user_configuration.hpp"

#include <stdexcept>

namespace RE64 {

State::State(uint8_t* rdram_, uint32_t* miInterruptRegister_, CheckInterruptsFunction checkInterrupts_,
             StateGPUMaker* gpuMaker_)
    : DisplayListSink(rdram_), miInterruptRegister(miInterruptRegister_), checkInterrupts(checkInterrupts_),
      gpuMaker(gpuMaker_) {
    // Members already built are released by the language when anything below throws.
    rsp = std::make_unique<RSP>(this);
    rdp = std::make_unique<RDP>(this);
    if (gpuMaker != nullptr) {
        renderTargetManager = gpuMaker->makeRenderTargetManager();
        if (renderTargetManager == nullptr) {
            throw std::runtime_error("The frame state's GPU maker made no render target manager");
        }
    }
    reset();
}

State::~State() {
    // Reverse order of declaration for what is owned; the External objects stay untouched.
    sharedDepthTarget.reset();
    rspProcessor.reset();
    renderFramebufferManager.reset();
    renderTargetManager.reset();
    framebufferRenderer.reset();
    rdp.reset();
    rsp.reset();
}

StateGPUMaker& State::requireGPUMaker() const {
    if (gpuMaker == nullptr) {
        throw std::runtime_error("The renderer's GPU passes are not part of this build yet");
    }
    return *gpuMaker;
}

void State::setup(const External& ext) {
    StateGPUMaker& maker = requireGPUMaker();
    if (ext.userConfig == nullptr || ext.device == nullptr || ext.shaderLibrary == nullptr) {
        throw std::invalid_argument(
            "The frame state's set-up needs a render device, a shader library and a user configuration");
    }
    // Everything is made aside first, so a failure leaves the previous objects and External in place.
    auto processor = std::make_unique<RSPProcessor>(ext.device);
    std::unique_ptr<StateFramebufferRenderer> renderer =
        maker.makeFramebufferRenderer(ext.framebufferGraphicsWorker, false, uint32_t(ext.graphicsAPI), ext.shaderLibrary);
    std::unique_ptr<RenderFramebufferManager> framebuffers = maker.makeRenderFramebufferManager(ext.device);
    if (renderer == nullptr || framebuffers == nullptr) {
        throw std::runtime_error("The frame state's GPU maker made no set-up object");
    }
    const rhi::RenderMultisampling pattern = maker.generateMultisamplingPattern(
        ext.userConfig->msaaSampleCount(), ext.device->getCapabilities().sampleLocations);
    const bool hdr = ext.shaderLibrary->usesHDR;

    external = ext;
    rspProcessor = std::move(processor);
    framebufferRenderer = std::move(renderer);
    renderFramebufferManager = std::move(framebuffers);
    renderTargetManager->setMultisampling(pattern);
    renderTargetManager->setUsesHDR(hdr);
    updateRenderFlagSampleCount();
}

void State::reset() {
    cpuFramebufferPending = false;
    nextWorkloadNeeded = false;
    displayListAddress = 0;
    displayListCounter = 0;
    rdramCheckRequested = true;
    workloadCounter = 0;
    lastScreenVI = VI{};
    lastScreenHash = 0;
    viCountSinceFactor = 0;
    unshownPictures.clear();
    lastWorkloadSlot = 0;
    drawCallLights = false;
    spriteCommand = SpriteCommand{};
    ownedTextureManager.reset();
    rsp->reset();
    rdp->reset();
    resetDrawCall();
}

void State::updateMultisampling() {
    StateGPUMaker& maker = requireGPUMaker();
    if (external.userConfig == nullptr || external.device == nullptr || framebufferRenderer == nullptr ||
        renderFramebufferManager == nullptr) {
        throw std::logic_error("The frame state's multisampling changed before its set-up");
    }
    const rhi::RenderMultisampling pattern = maker.generateMultisamplingPattern(
        external.userConfig->msaaSampleCount(), external.device->getCapabilities().sampleLocations);
    renderFramebufferManager->destroyAll();
    renderTargetManager->destroyAll();
    renderTargetManager->setMultisampling(pattern);
    sharedDepthTarget.reset();
    framebufferRenderer->updateMultisampling();
    updateRenderFlagSampleCount();
}

void State::updateRenderFlagSampleCount() {
    if (renderTargetManager == nullptr) {
        return;
    }
    switch (renderTargetManager->multisampling.sampleCount) {
    case 1:
        renderFlagSampleCount = 0;
        break;
    case 2:
        renderFlagSampleCount = 1;
        break;
    case 4:
        renderFlagSampleCount = 2;
        break;
    case 8:
        renderFlagSampleCount = 3;
        break;
    default:
        break;
    }
}

} // namespace RE64
