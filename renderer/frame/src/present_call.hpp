#pragma once

// One call of the present composition: the settings it copied, the image it chose, the locks and
// scopes it holds, and the completions it still owes. Lives on the present thread's stack.

#include "re64/emulation_switches.hpp"
#include "re64/performance_profiler.hpp"
#include "re64/present_compositor.hpp"
#include "re64/present_diagnostics.hpp"
#include "re64/present_queue.hpp"
#include "re64/runtime_health.hpp"
#include "re64/shared_queue_resources.hpp"
#include "re64/user_configuration.hpp"

#include <glm/vec2.hpp>

#include <cstdint>
#include <mutex>
#include <optional>

namespace RE64 {

class RenderTarget;

// An output whose completion is owed: the GPU work to wait for and the frames to release.
struct OutputCompletion {
    bool pending = false;
    bool hasGPUWork = false;
    RenderWorker* worker = nullptr;
    uint64_t submission = 0;
    uint64_t acquireMicroseconds = 0;
    uint64_t targetWaitMicroseconds = 0;
    uint64_t presentCallMicroseconds = 0;
    RenderWorker* sourceWorker = nullptr;
    uint64_t sourceSubmission = 0;
    bool generated = false;
    uint32_t outputIndex = 0;
    uint32_t outputCount = 0;
    uint32_t release = 0; // frames of the slot to mark consumed; 0 for none
    bool capture = false; // the output copied its image for the frame capture
    uint64_t gpuWaitMicroseconds = 0;
};

struct PresentCall {
    PresentCall(PresentCompositor& compositor, PresentQueue& queue, const Present& present, bool& swapChainValid);

    PresentCompositor& compositor;
    PresentQueue& queue;
    const Present& present;
    bool& swapChainValid;
    SharedQueueResources& shared;
    const ShaderLibrary& shaderLibrary;
    RenderWorker* presentWorker;
    bool timing;

    // Copied under the configuration mutex.
    PresentationMode presentationMode = PresentationMode::Console;
    bool removeBlackBorders = false;
    UserConfiguration::Filtering filtering = UserConfiguration::Filtering::Nearest;
    uint32_t targetRate = 0;
    uint32_t viNominalRate = 0;
    uint32_t displayRate = 0;
    glm::vec2 resolutionScale{1.0f, 1.0f};
    bool manualPacing = false;

    // The interpolation output slot of the present, or the default slot (frameCount 1).
    uint32_t slotIndex = 0;
    bool hasSlot = false;
    uint32_t frameCount = 1;
    bool generated = false;
    bool waitForSuccessor = true;

    RenderTarget* target = nullptr;
    // What the choice saw, for the diagnostics' target line.
    PresentTargetLine targetLine;
    uint32_t outputCount = 1;
    bool published = false;

    std::unique_lock<std::mutex> recordingOrderLock;
    std::unique_lock<std::mutex> managerLock;
    HealthScope batchHealth{HealthStage::PresentBatch};
    PerformanceScope batchScope;
    std::optional<PerformanceScope> targetResolveScope;

    OutputCompletion completions[2];
    uint32_t pendingOrder[2] = {};
    uint32_t pendingCount = 0;

    // Opening (settings, slot, hooks, locks, framebuffer operations) and the choice of the image;
    // false when the present ends there.
    bool open();
    bool chooseTarget();
    // The outputs, each acquired, recorded, submitted, presented and completed or deferred.
    void showOutputs();
    // Ends the present: owed completions, the slot's retirement unless `retireSlot` is false (a host
    // redraw retires the slot made for its id, if any), the locks and the scopes.
    void close(bool retireSlot);

    void releaseSharedLocks();
    void publish();
    void callPrepareHook();
    void completeOutput(OutputCompletion& completion);
    void recordPhase(const OutputCompletion& completion, const RenderWorkerSubmissionObservation& observed);
    void completePending();
    uint64_t microsecondsSince(Timer::TimePoint start) const;
    Timer::TimePoint wallClock() const;
};

} // namespace RE64
