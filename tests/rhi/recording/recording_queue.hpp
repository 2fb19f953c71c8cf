#pragma once

// Recorded queues, fences and semaphores. A queue is bound for its life to the least-loaded
// native queue of its type's family, as on Vulkan, and a submission completes at once: its
// lists' buffer copies run on the CPU, its sequence (from 1 per native queue) is returned and its
// fence signals, unless the fence is held. A held fence stays unsignalled and waits on it block
// until the test releases it.

#include "recording/recording_device.hpp"

#include <cstdint>
#include <memory>

namespace rhi {

class RecordingCommandQueue : public RenderCommandQueue {
public:
    RecordingDevice* device = nullptr;
    RenderCommandListType type = RenderCommandListType::UNKNOWN;
    RecordingNativeQueue* nativeQueue = nullptr;

    RecordingCommandQueue(RecordingDevice* device, RenderCommandListType type);
    ~RecordingCommandQueue() override;
    RecordingCommandQueue(const RecordingCommandQueue&) = delete;
    RecordingCommandQueue& operator=(const RecordingCommandQueue&) = delete;

    bool sharesNativeQueue(const RenderCommandQueue* other) const override;
    std::unique_ptr<RenderCommandList> createCommandList() override;
    // Throws as on Vulkan: present wait without the capability (std::invalid_argument), a family
    // that cannot present or a format the window does not offer (std::runtime_error).
    std::unique_ptr<RenderSwapChain> createSwapChain(const RenderSwapChainDesc& desc) override;
    // Returns 0 when the device was scripted to refuse the submission. A list not ended yet is
    // refused with std::logic_error (the Vulkan validation layer reports it).
    uint64_t executeCommandLists(const RenderCommandList* const* commandLists, uint32_t commandListCount,
                                 const RenderCommandSemaphore* const* waitSemaphores, const RenderBarrierStages* waitStages,
                                 uint32_t waitSemaphoreCount, const RenderCommandSemaphore* const* signalSemaphores,
                                 uint32_t signalSemaphoreCount, RenderCommandFence* signalFence) override;
    uint32_t queryCommandFenceStatus(RenderCommandFence* fence) override;
    // Throws std::logic_error, without waiting, for a fence no successful submission signals, as
    // on Vulkan; blocks while the fence is held.
    void waitForCommandFence(RenderCommandFence* fence) override;
};

class RecordingCommandFence : public RenderCommandFence {
public:
    RecordingDevice* device = nullptr;
    bool submitted = false; // a successful submission signals it and no wait reset it; guarded by device->fenceMutex
    bool held = false;      // guarded by device->fenceMutex

    explicit RecordingCommandFence(RecordingDevice* device);

    // While held the fence reads unsignalled and waits on it block.
    void hold();
    void release();
    // Signalled: submitted and held neither here nor by the device.
    bool signalled() const;
};

class RecordingCommandSemaphore : public RenderCommandSemaphore {
public:
    RecordingDevice* device = nullptr;

    explicit RecordingCommandSemaphore(RecordingDevice* device);
};

} // namespace rhi
