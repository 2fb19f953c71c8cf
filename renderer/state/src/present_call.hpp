#pragma once

// One call of the present composition: the settings it copied, the image it chose, the locks and
// scopes it holds, and the completions it still owes. Lives on the present thread's stack.

#include "re64/common/emulation_switches.hpp"
#include "re64/performance_profiler.hpp"
#include "re64/frame/present_compositor.hpp"
#include "re64/frame/present_diagnostics.hpp"
#include "re64/state/present_queue.hpp"
#include "re64/common/runtime_health.hpp"
#include "re64/frame/shared_queue_resources.hpp"
#include "re64/common/user_configuration.hpp"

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

// What one output shows and how it is submitted.
struct OutputFrame {
    uint32_t index = 0;
    RenderTarget* target = nullptr;
    rhi::RenderCommandSemaphore* ready = nullptr;     // the render thread signals it when the frame is done
    rhi::RenderCommandSemaphore* successor = nullptr; // signalled after the frame, when the next one exists
    InterpolatedTargetSubmission source;
    uint32_t release = 0;
    uint32_t transaction = 0;
    bool pipelined = false;
    uint64_t targetWaitMicroseconds = 0;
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

    // The steps of showOutputs.
    enum class FrameChoice { Taken, Exhausted, Stopped };
    // The image a shown target gives the VI pass: resolved, or downsampled.
    struct ShownImage {
        rhi::RenderTexture* texture = nullptr;
        uint32_t width = 0;
        uint32_t height = 0;
    };
    void ensureSwapChainFramebuffers();
    // Waits for generated frame `frame.index` (and its successor on independent queues) and takes
    // its target and semaphores. Exhausted: the batch ended early and every announced frame is
    // released. Stopped: the queue stopped; the owed completions are done.
    FrameChoice takeGeneratedFrame(OutputFrame& frame, bool independent);
    // The swap-chain image of an output; false when the swap chain is gone.
    bool acquireOutputTexture(PresentQueue::PresentTransactionSlot& slot, const OutputFrame& frame,
                              OutputCompletion& record, uint32_t& textureIndex);
    void submitEmptyOutput(RenderWorker* worker, const OutputFrame& frame, OutputCompletion& record);
    // Records, submits and presents an output with a swap-chain image; true when something was drawn
    // over the VI image.
    bool showOutputTexture(PresentQueue::PresentTransactionSlot& slot, const OutputFrame& frame,
                           OutputCompletion& record, uint32_t textureIndex, bool independent);
    // The CPU effects' preparation and the prepare hook; the recording-order lock for a generated
    // frame.
    std::unique_lock<std::mutex> prepareRecording(PresentQueue::PresentTransactionSlot& slot, const OutputFrame& frame,
                                                  bool effects);
    bool recordOutput(PresentQueue::PresentTransactionSlot& slot, const OutputFrame& frame, OutputCompletion& record,
                      uint32_t textureIndex, bool effects, std::unique_lock<std::mutex>& orderLock);
    // The native CPU framebuffer's changes and effects over a generated frame's target.
    void drawCpuFramebuffer(RenderWorker* worker, PresentQueue::PresentTransactionSlot& slot, const OutputFrame& frame,
                            bool effects);
    ShownImage resolveShownImage(RenderWorker* worker, RenderTarget* shown);
    void recordVIImage(rhi::RenderCommandList* list, rhi::RenderFramebuffer* framebuffer,
                       PresentQueue::PresentTransactionSlot& slot, const RenderTarget& shown, const ShownImage& image,
                       uint32_t outputIndex);
    // Manual pacing to the target rate and the swap chain's frame-latency wait.
    void paceOutput(uint32_t outputIndex);
    void presentOutput(uint32_t outputIndex, uint32_t textureIndex, OutputCompletion& record);
    void announceQueued(uint32_t outputIndex);
    // Completes the output at once, or defers it behind the next pipelined one.
    void settleOutput(const OutputFrame& frame, OutputCompletion& record, bool drawnOver);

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
