#include "recording/recording_queue.hpp"

#include "recording/recording_command_list.hpp"
#include "recording/recording_swap_chain.hpp"
#include "test_support/bounded_wait.hpp"

#include <stdexcept>

namespace rhi {

RecordingCommandQueue::RecordingCommandQueue(RecordingDevice* device, RenderCommandListType type)
    : device(device), type(type), nativeQueue(&device->bindNativeQueue(type)) {}

RecordingCommandQueue::~RecordingCommandQueue() {
    device->unbindNativeQueue(*nativeQueue);
}

bool RecordingCommandQueue::sharesNativeQueue(const RenderCommandQueue* other) const {
    const auto* recordingOther = dynamic_cast<const RecordingCommandQueue*>(other);
    return recordingOther != nullptr && recordingOther->nativeQueue == nativeQueue;
}

std::unique_ptr<RenderCommandList> RecordingCommandQueue::createCommandList() {
    device->countCreation(RecordingObjectKind::CommandList);
    return std::make_unique<RecordingCommandList>(this);
}

std::unique_ptr<RenderSwapChain> RecordingCommandQueue::createSwapChain(const RenderSwapChainDesc& desc) {
    device->countCreation(RecordingObjectKind::SwapChain);
    return std::make_unique<RecordingSwapChain>(this, desc);
}

uint64_t RecordingCommandQueue::executeCommandLists(const RenderCommandList* const* commandLists, uint32_t commandListCount,
                                                    const RenderCommandSemaphore* const* waitSemaphores,
                                                    const RenderBarrierStages* waitStages, uint32_t waitSemaphoreCount,
                                                    const RenderCommandSemaphore* const* signalSemaphores,
                                                    uint32_t signalSemaphoreCount, RenderCommandFence* signalFence) {
    RecordedSubmission submission;
    submission.queue = this;
    std::vector<const RecordingCommandList*> lists;
    for (uint32_t i = 0; i < commandListCount; i++) {
        lists.push_back(device->own<const RecordingCommandList>(commandLists[i], "command list"));
        if (lists.back()->recording) {
            throw std::logic_error("Recording command list submitted before its end()");
        }
        submission.commandLists.push_back(lists.back()->commands);
    }
    for (uint32_t i = 0; i < waitSemaphoreCount; i++) {
        submission.waitSemaphores.push_back(device->own<const RecordingCommandSemaphore>(waitSemaphores[i], "semaphore"));
        submission.waitStages.push_back(waitStages[i]);
    }
    for (uint32_t i = 0; i < signalSemaphoreCount; i++) {
        submission.signalSemaphores.push_back(
            device->own<const RecordingCommandSemaphore>(signalSemaphores[i], "semaphore"));
    }
    auto* fence = device->own<RecordingCommandFence>(signalFence, "fence");
    submission.signalFence = fence;

    if (device->takeRefusal()) {
        device->recordSubmission(std::move(submission));
        return 0;
    }
    {
        // The native queue runs its submissions one after another.
        std::lock_guard lock(device->mutex);
        for (const RecordingCommandList* list : lists) {
            list->runBufferCopies();
        }
        submission.sequence = ++nativeQueue->submissionSequence;
    }
    const uint64_t sequence = submission.sequence;
    device->recordSubmission(std::move(submission));
    if (fence != nullptr) {
        {
            std::lock_guard lock(device->fenceMutex);
            fence->submitted = true;
        }
        device->fenceChanged.notify_all();
    }
    return sequence;
}

namespace {

RecordingCommandFence& recordingFence(const RecordingDevice& device, RenderCommandFence* fence) {
    if (fence == nullptr) {
        throw std::invalid_argument("Vulkan fence operation on a null fence");
    }
    return *device.own<RecordingCommandFence>(fence, "fence");
}

} // namespace

uint32_t RecordingCommandQueue::queryCommandFenceStatus(RenderCommandFence* fence) {
    return recordingFence(*device, fence).signalled() ? 2 : 1;
}

void RecordingCommandQueue::waitForCommandFence(RenderCommandFence* fence) {
    RecordingCommandFence& waited = recordingFence(*device, fence);
    std::unique_lock lock(device->fenceMutex);
    if (!waited.submitted) {
        throw std::logic_error("Vulkan fence wait refused: no successful submission signals the fence since it was last reset");
    }
    device->fenceWaiters++;
    device->fenceChanged.notify_all();
    dwg::test::wait_on(device->fenceChanged, lock, [&] { return !waited.held && !device->fencesHeld; },
                       "a held recording fence to be released");
    device->fenceWaiters--;
    waited.submitted = false;
}

RecordingCommandFence::RecordingCommandFence(RecordingDevice* device) : device(device) {}

void RecordingCommandFence::hold() {
    std::lock_guard lock(device->fenceMutex);
    held = true;
}

void RecordingCommandFence::release() {
    {
        std::lock_guard lock(device->fenceMutex);
        held = false;
    }
    device->fenceChanged.notify_all();
}

bool RecordingCommandFence::signalled() const {
    std::lock_guard lock(device->fenceMutex);
    return submitted && !held && !device->fencesHeld;
}

RecordingCommandSemaphore::RecordingCommandSemaphore(RecordingDevice* device) : device(device) {}

} // namespace rhi
