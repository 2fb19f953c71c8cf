#pragma once

// What the graphics thread, the render thread and the present thread share: the swap-chain size and
// display rate, the configuration copies, the enhanced framebuffer and render-target managers, the
// colour images of the newest rendered workload and the two interpolation output slots with their
// targets and semaphores. One per application. Every field names the mutex or atomic that guards
// it; a field written once at set-up, before the threads start, is read without a lock.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "re64/frame/deferred.hpp"
#include "re64/common/emulation_switches.hpp"
#include "re64/common/user_configuration.hpp"

namespace rhi {
class RenderCommandSemaphore;
}

namespace RE64 {

class FramebufferManager;
class RenderTargetManager;
class RenderTarget;
class RenderWorker;

// The source of one generated frame of an interpolation output slot.
struct InterpolatedTargetSubmission {
    RenderWorker* worker = nullptr;
    uint64_t submissionSequence = 0;
    float weight = 0.0f;
};

struct SharedQueueResources {
    static constexpr uint32_t OutputSlotCount = 2;

    // How the render thread's and the present thread's submissions are ordered.
    enum SubmissionOrder : uint32_t {
        // Both workers submit to one native queue: CPU submission order is GPU order.
        SharedNativeCpuSubmissionOrder = 0,
        // Independent queues: the present side waits on the output semaphores.
        IndependentNativeGpuSemaphore = 1,
    };

    // One batch of generated frames that a present shows.
    struct OutputSlot {
        uint32_t consumedCount = 0;  // frames the present thread has taken
        uint32_t queuedCount = 0;    // present-side progress
        uint32_t availableCount = 0; // frames the render thread has published
        uint32_t frameCount = 0;     // display frames of the batch
        bool complete = false;
        bool generated = false;
        bool waitForSuccessor = false;
        uint64_t presentId = 0; // the present that shows these frames
        bool active = false;    // set by the render thread, cleared by the present thread
        // Set by the application when the slot's targets were destroyed; the render thread clears it
        // when it next fills the slot.
        bool invalidated = false;
    };

    SharedQueueResources();
    ~SharedQueueResources();
    SharedQueueResources(const SharedQueueResources&) = delete;
    SharedQueueResources& operator=(const SharedQueueResources&) = delete;

    // The display refresh rate in hertz, as the console OS layer's graphics thread asks for it after
    // every screen update. Takes configurationMutex and nothing else.
    uint32_t readDisplayRate() const;
    // Raises requestedWorkloadId to id when it is lower (never lowers it), then wakes outputCondition.
    void raiseRequestedWorkloadId(uint64_t id);
    // Wakes every waiter of outputCondition; a change made before the call is seen by each of them.
    void notifyOutput();

    uint32_t swapChainWidth = 0;  // configurationMutex
    uint32_t swapChainHeight = 0; // configurationMutex
    uint32_t displayRate = 0;     // configurationMutex
    std::array<float, 2> resolutionScale{1.0f, 1.0f}; // configurationMutex; written by the render thread
    uint32_t targetRate = 0; // configurationMutex; saved and restored with renderer states
    UserConfiguration userConfig;                                // configurationMutex
    EnhancementConfiguration enhancementConfig; // configurationMutex
    EmulatorConfiguration emulatorConfig;       // configurationMutex
    bool swapChainSizeChanged = false; // configurationMutex; set by the present thread
    mutable std::mutex configurationMutex;
    // managerMutex; the enhanced manager, made by the application with the resources.
    std::unique_ptr<FramebufferManager> framebufferManager;
    // managerMutex; the enhanced manager, owned by the application's render-target manager component.
    RenderTargetManager* renderTargetManager = nullptr;
    // Held by frame rendering for a whole call and by the present thread while it reads the managers.
    std::mutex managerMutex;
    uint32_t viNominalRate = 0; // configurationMutex; the game's VI rate, written by the render thread
    // The colour images of the newest rendered workload in drawing order, without repeats.
    std::vector<uint32_t> colorImageAddresses;          // framebufferMutex
    std::unordered_set<uint32_t> colorImageAddressSet;  // framebufferMutex
    // Per output slot, one entry per generated frame; all outputMutex.
    std::vector<Deferred<RenderTarget>> outputTargets[OutputSlotCount];
    std::vector<Deferred<rhi::RenderCommandSemaphore>> outputReadySemaphores[OutputSlotCount];
    std::vector<Deferred<rhi::RenderCommandSemaphore>> outputSuccessorSemaphores[OutputSlotCount];
    std::vector<InterpolatedTargetSubmission> outputSources[OutputSlotCount];
    // Written once by the workload queue's set-up before its threads start; read without a lock.
    uint32_t submissionOrder = SharedNativeCpuSubmissionOrder;
    OutputSlot outputSlots[OutputSlotCount]; // outputMutex
    uint32_t nextOutputSlot = 0;             // outputMutex
    std::mutex outputMutex;
    std::condition_variable outputCondition; // outputMutex
    // Orders command recording and submission between the render thread and the present thread.
    std::mutex recordingOrderMutex;
    // The largest workload id of a published present; the render thread reads it while it waits on
    // outputCondition. Atomic, and only ever raised (raiseRequestedWorkloadId) once set up.
    std::atomic<uint64_t> requestedWorkloadId{0};

    // Set by the application with every new user configuration; all configurationMutex.
    bool userConfigChanged = true;
    bool discardFramebuffers = true;
    bool configurationApplied = false; // set by the render thread once it applied the configuration
    // Guards colorImageAddresses and colorImageAddressSet.
    std::mutex framebufferMutex;
};

} // namespace RE64
