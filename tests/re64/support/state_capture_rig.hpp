#pragma once

// A frame state set up with everything a renderer state capture reads and a restore replaces: the
// application's core pointers (the DP registers, DMEM and IMEM held here), the interpreter, the
// present queue, the shared queue resources with their enhanced managers, and the caller's GPU
// maker, workload queue and device. Plain stand-ins for a maker and a queue without a render side
// come with it. Nothing here is a double of the code under test.

#include "re64/app/application.hpp"
#include "re64/hle/interpreter.hpp"
#include "re64/state/present_queue.hpp"
#include "re64/gpu/render_target_manager.hpp"
#include "re64/gpu/shader_library.hpp"
#include "re64/frame/shared_queue_resources.hpp"
#include "re64/state/state.hpp"
#include "re64/passes/state_gpu_objects.hpp"
#include "re64/common/user_configuration.hpp"
#include "re64/state/workload_queue.hpp"

#include <array>
#include <cstdint>
#include <memory>

namespace re64_test {

// Its write slot is always free; it has no render side.
class FreeWorkloadQueue final : public RE64::WorkloadQueue {
public:
    bool waitForWorkloadSlot(uint64_t) override { return true; }
    void waitForWorkloadId(uint64_t) override {}
};

// Plain managers, one-sample patterns and a framebuffer renderer that only counts its frames.
class PlainStateGPUMaker final : public RE64::StateGPUMaker {
public:
    std::unique_ptr<RE64::RenderTargetManager> makeRenderTargetManager() override;
    std::unique_ptr<RE64::StateFramebufferRenderer> makeFramebufferRenderer(RE64::RenderWorker* worker, bool unused,
                                                                       uint32_t graphicsAPI,
                                                                       RE64::ShaderLibrary* shaderLibrary) override;
    std::unique_ptr<RE64::RenderFramebufferManager> makeRenderFramebufferManager(rhi::RenderDevice* device) override;
    rhi::RenderMultisampling generateMultisamplingPattern(uint32_t sampleCount, bool programmable) override;
};

struct StateCaptureRig {
    // rdram holds the console's 8 MiB; the maker, queue and device outlive the rig.
    StateCaptureRig(uint8_t* rdram, RE64::StateGPUMaker& maker, RE64::WorkloadQueue& queue, rhi::RenderDevice& device);

    // MI_INTR, then the eight DP command registers.
    std::array<uint32_t, 9> registers{};
    std::array<uint8_t, 4096> dmem{};
    std::array<uint8_t, 4096> imem{};
    RE64::PresentQueue presents;
    RE64::SharedQueueResources shared;
    RE64::RenderTargetManager enhancedTargets;
    RE64::Interpreter interpreter;
    RE64::UserConfiguration userConfig;
    RE64::ShaderLibrary shaderLibrary{false, false};
    std::unique_ptr<RE64::Application> application;
    RE64::State state;
};

} // namespace re64_test
