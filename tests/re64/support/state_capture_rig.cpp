#include "state_capture_rig.hpp"

#include "re64/frame/framebuffer_manager.hpp"

namespace re64_test {

namespace {

class CountingRenderer final : public RE64::StateFramebufferRenderer {
public:
    void advanceFrame(bool) override { ++counter_; }
    void updateMultisampling() override {}
    uint32_t frameCounter() const override { return counter_; }
    void setFrameCounter(uint32_t value) noexcept override { counter_ = value; }
    void resetFrameLists() noexcept override {}

private:
    uint32_t counter_ = 0;
};

} // namespace

std::unique_ptr<RE64::RenderTargetManager> PlainStateGPUMaker::makeRenderTargetManager() {
    return std::make_unique<RE64::RenderTargetManager>();
}

std::unique_ptr<RE64::StateFramebufferRenderer> PlainStateGPUMaker::makeFramebufferRenderer(RE64::RenderWorker*, bool,
                                                                                      uint32_t, RE64::ShaderLibrary*) {
    return std::make_unique<CountingRenderer>();
}

std::unique_ptr<RE64::RenderFramebufferManager> PlainStateGPUMaker::makeRenderFramebufferManager(
    rhi::RenderDevice* device) {
    return std::make_unique<RE64::RenderFramebufferManager>(device);
}

rhi::RenderMultisampling PlainStateGPUMaker::generateMultisamplingPattern(uint32_t, bool) { return {}; }

StateCaptureRig::StateCaptureRig(uint8_t* rdram, RE64::StateGPUMaker& maker, RE64::WorkloadQueue& queue,
                                 rhi::RenderDevice& device)
    : state(rdram, &registers[0], nullptr, &maker) {
    RE64::Application::Core core;
    core.RDRAM = rdram;
    core.DMEM = dmem.data();
    core.IMEM = imem.data();
    uint32_t** pointers[] = {&core.MI_INTR_REG,     &core.DPC_START_REG,   &core.DPC_END_REG,
                             &core.DPC_CURRENT_REG, &core.DPC_STATUS_REG,  &core.DPC_CLOCK_REG,
                             &core.DPC_BUFBUSY_REG, &core.DPC_PIPEBUSY_REG, &core.DPC_TMEM_REG};
    for (size_t i = 0; i < registers.size(); ++i) {
        *pointers[i] = &registers[i];
    }
    RE64::ApplicationConfiguration config;
    config.detectDataPath = false;
    config.useConfigurationFile = false;
    application = std::make_unique<RE64::Application>(core, config);
    shared.framebufferManager = std::make_unique<RE64::FramebufferManager>();
    shared.renderTargetManager = &enhancedTargets;
    interpreter.setup(&state);
    RE64::State::External ext;
    ext.application = application.get();
    ext.interpreter = &interpreter;
    ext.workloadQueue = &queue;
    ext.presentQueue = &presents;
    ext.sharedQueueResources = &shared;
    ext.userConfig = &userConfig;
    ext.shaderLibrary = &shaderLibrary;
    ext.device = &device;
    state.setup(ext);
    state.rdp->setGBI();
}

} // namespace re64_test
