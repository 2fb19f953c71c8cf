// Capture and restore (prepare and commit) of a fresh one-sample renderer's state next to copying
// as many bytes as its image holds, in the same run.

#include "re64/application.hpp"
#include "re64/framebuffer_manager.hpp"
#include "re64/interpreter.hpp"
#include "re64/present_queue.hpp"
#include "re64/shader_library.hpp"
#include "re64/shared_queue_resources.hpp"
#include "re64/state.hpp"
#include "re64/state_capture.hpp"
#include "re64/user_configuration.hpp"
#include "re64/workload_queue.hpp"
#include "recording/recording_device.hpp"

#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace {

class FreeQueue final : public RE64::WorkloadQueue {
public:
    bool waitForWorkloadSlot(uint64_t) override { return true; }
    void waitForWorkloadId(uint64_t) override {}
};

class CountingRenderer final : public RE64::FramebufferRenderer {
public:
    void advanceFrame(bool) override { ++counter; }
    void updateMultisampling() override {}
    uint32_t frameCounter() const override { return counter; }
    void setFrameCounter(uint32_t value) noexcept override { counter = value; }
    void resetFrameLists() noexcept override {}
    uint32_t counter = 0;
};

class PlainMaker final : public RE64::StateGPUMaker {
public:
    std::unique_ptr<RE64::RenderTargetManager> makeRenderTargetManager() override {
        return std::make_unique<RE64::RenderTargetManager>();
    }
    std::unique_ptr<RE64::FramebufferRenderer> makeFramebufferRenderer(RE64::RenderWorker*, bool, uint32_t,
                                                                       RE64::ShaderLibrary*) override {
        return std::make_unique<CountingRenderer>();
    }
    std::unique_ptr<RE64::RenderFramebufferManager> makeRenderFramebufferManager(rhi::RenderDevice* device) override {
        return std::make_unique<RE64::RenderFramebufferManager>(device);
    }
    rhi::RenderMultisampling generateMultisamplingPattern(uint32_t, bool) override { return {}; }
};

struct Renderer {
    std::vector<uint8_t> rdram = std::vector<uint8_t>(0x800000);
    std::array<uint32_t, 9> registers{};
    std::array<uint8_t, 4096> dmem{};
    std::array<uint8_t, 4096> imem{};
    rhi::RecordingDevice device;
    PlainMaker maker;
    FreeQueue queue;
    RE64::PresentQueue presents;
    RE64::SharedQueueResources shared;
    RE64::RenderTargetManager enhancedTargets;
    RE64::Interpreter interpreter;
    RE64::UserConfiguration userConfig;
    RE64::ShaderLibrary shaderLibrary{false, false};
    std::unique_ptr<RE64::Application> application;
    RE64::State state{rdram.data(), &registers[0], nullptr, &maker};

    Renderer() {
        RE64::Application::Core core;
        core.RDRAM = rdram.data();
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
};

Renderer& renderer() {
    static Renderer shared;
    return shared;
}

void BM_Capture(benchmark::State& run) {
    Renderer& r = renderer();
    for (auto _ : run) {
        std::vector<uint8_t> image = RE64::captureRendererState(r.state);
        benchmark::DoNotOptimize(image.data());
    }
    run.SetBytesProcessed(int64_t(run.iterations()) * 175208);
}
BENCHMARK(BM_Capture);

void BM_PrepareAndCommit(benchmark::State& run) {
    Renderer& r = renderer();
    const std::vector<uint8_t> image = RE64::captureRendererState(r.state);
    for (auto _ : run) {
        RE64::PreparedRendererState prepared(r.state, image);
        prepared.commit();
    }
    run.SetBytesProcessed(int64_t(run.iterations()) * 175208);
}
BENCHMARK(BM_PrepareAndCommit);

// The reference: one copy of the image's bytes into a new vector.
void BM_Copy175208Bytes(benchmark::State& run) {
    const std::vector<uint8_t> source(175208, 0x5A);
    for (auto _ : run) {
        std::vector<uint8_t> copy(source);
        benchmark::DoNotOptimize(copy.data());
    }
    run.SetBytesProcessed(int64_t(run.iterations()) * 175208);
}
BENCHMARK(BM_Copy175208Bytes);

} // namespace

BENCHMARK_MAIN();
