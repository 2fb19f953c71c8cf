#pragma once

// Recording stand-ins for the frame state's neighbours that are not built yet: the GPU objects its
// set-up makes (with a count of the live ones and a failure that can be injected at any making), and
// a workload queue whose slot waits answer as scripted. Every call goes into one ordered log.

#include "re64/passes/state_gpu_objects.hpp"
#include "re64/state/workload_queue.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace re64_test {

struct StateLog {
    std::vector<std::string> events;
    int liveObjects = 0;
};

class RecordingGPUMaker : public RE64::StateGPUMaker {
public:
    // The making that throws std::runtime_error("injected failure"); None makes everything.
    enum class Failure { None, RenderTargetManager, FramebufferRenderer, RenderFramebufferManager };

    explicit RecordingGPUMaker(StateLog& log) : log_(log) {}

    std::unique_ptr<RE64::RenderTargetManager> makeRenderTargetManager() override;
    std::unique_ptr<RE64::StateFramebufferRenderer> makeFramebufferRenderer(RE64::RenderWorker* worker, bool unused,
                                                                       uint32_t graphicsAPI,
                                                                       RE64::ShaderLibrary* shaderLibrary) override;
    std::unique_ptr<RE64::RenderFramebufferManager> makeRenderFramebufferManager(rhi::RenderDevice* device) override;
    // A pattern whose count is the one asked for and whose locations are on when programmable.
    rhi::RenderMultisampling generateMultisamplingPattern(uint32_t sampleCount, bool programmable) override;

    Failure failure = Failure::None;

private:
    void maybeFail(Failure at);
    StateLog& log_;
};

// Slots are free while `slotAvailable`; otherwise the queue has stopped.
class ScriptedWorkloadQueue : public RE64::WorkloadQueue {
public:
    explicit ScriptedWorkloadQueue(StateLog& log) : log_(log) {}
    bool waitForWorkloadSlot(uint64_t workloadId) override;
    void waitForWorkloadId(uint64_t workloadId) override;
    void waitForIdle() override;
    void repeatLastWorkload() override;

    bool slotAvailable = true;

private:
    StateLog& log_;
};

} // namespace re64_test
