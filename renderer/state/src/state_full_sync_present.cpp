// The end of a full sync, after the workload went to the render thread: the early present of a
// finished picture the VI already shows, the hold of a picture the game's CPU still draws into, and
// the completion of the display-list task.

#include "re64/state/state.hpp"

#include "re64/common/emulation_switches.hpp"
#include "re64/performance_profiler.hpp"
#include "re64/state/present_queue.hpp"
#include "re64/frame/workload.hpp"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <unordered_set>

namespace RE64 {

namespace {

constexpr uint64_t NativeRDRAMBytes = 0x800000;

// The native target still holds every row of the image as the GPU converted it, so the CPU's
// completion can rebuild it without the RDRAM pixels.
bool nativeTargetCoversImage(const Framebuffer& fb) {
    const NativeTarget& native = fb.nativeTarget;
    if (native.quantizationWidth != fb.width || native.colorQuantizations.size() < fb.height) {
        return false;
    }
    for (uint32_t row = 0; row < fb.height; ++row) {
        if (native.colorQuantizations[row].ditherPattern > 3) {
            return false;
        }
    }
    return true;
}

} // namespace

State::EarlyPresent State::earlyPresent(const Workload& workload) {
    const EnhancementConfiguration* enhancements = external.enhancementConfig;
    if (enhancements == nullptr || enhancements->presentationMode != PresentationMode::PresentEarly ||
        !workload.isFrame || workload.fbPairCount == 0 || requirePresentQueue().presentFromRAM.load()) {
        return EarlyPresent::None;
    }
    thread_local std::unordered_set<uint32_t> colorImageAddressSet;
    colorImageAddressSet.clear();
    // Only the last pair that draws into an address shows what the address will hold.
    for (uint32_t p = workload.fbPairCount; p-- > 0;) {
        const FramebufferPair& pair = workload.fbPairs[p];
        if (workload.taskFramebufferAddress != NoTaskFramebuffer && workload.taskFramebufferAddress != pair.colorAddress) {
            continue;
        }
        if (!colorImageAddressSet.insert(pair.colorAddress).second) {
            continue;
        }
        if (!pair.earlyPresentCandidate()) {
            continue;
        }
        // This picture takes the place of any older one waiting for its framebuffer.
        unshownPictures.forget(pair.colorAddress);
        const bool heldForCpu = cpuFramebufferCompletionEnabled && taskFinal;
        const auto shown = std::find_if(std::begin(viHistory.entries), std::end(viHistory.entries),
                                        [&](const VIHistory::Entry& e) { return UnshownPictures::shows(e.vi, pair); });
        if (shown == std::end(viHistory.entries)) {
            // No recent VI shows it: the screen update presents it when the VI switches to it. A
            // picture the CPU still draws into waits for its completion instead.
            if (!heldForCpu) {
                unshownPictures.remember(pair);
            }
            continue;
        }
        if (heldForCpu) {
            // The game's CPU draws into this picture before it may be shown.
            if (cpuFramebufferPending) {
                throw std::runtime_error("Native image submitted before preceding CPU framebuffer completion");
            }
            cpuFramebufferVI = shown->vi;
            cpuFramebufferWorkloadId = workload.workloadId;
            cpuFramebufferPending = true;
            return EarlyPresent::CpuFramebuffer;
        }
        updateScreen(shown->vi, true, nullptr, 0);
        return EarlyPresent::Presented;
    }
    return EarlyPresent::None;
}

void State::fillLegacyCpuSource() {
    const Framebuffer* fb = framebufferManager.find(cpuFramebufferVI.fbAddress());
    if (fb == nullptr || !fb->nativeTarget.quantizationState || nativeTargetCoversImage(*fb)) {
        return;
    }
    if (fb->siz != 2) {
        return;
    }
    const uint64_t address = fb->addressStart;
    const uint64_t count = uint64_t(fb->width) * fb->height;
    const uint64_t window = std::min<uint64_t>(NativeRDRAMBytes, rdramSize);
    if (address > window || window - address < count * 2) {
        throw std::runtime_error("Legacy CPU source exceeds native RDRAM");
    }
    legacyCpuSource.resize(count);
    for (uint64_t i = 0; i < count; ++i) {
        uint16_t halfword = 0;
        std::memcpy(&halfword, rdram + ((address + 2 * i) ^ 2), sizeof(halfword));
        legacyCpuSource[i] = halfword;
    }
}

void State::completeTask() {
    if (taskCompletionCallback == nullptr) {
        nextWorkloadNeeded = true;
        return;
    }
    legacyCpuSource.clear();
    if (cpuFramebufferPending) {
        fillLegacyCpuSource();
    }
    // Cleared before the call, so that the task is completed at most once.
    const TaskCompletionFunction callback = taskCompletionCallback;
    void* const argument = taskCompletionArgument;
    taskCompletionCallback = nullptr;
    taskCompletionArgument = nullptr;
    PerformanceProfiler::recordCounter("State.TaskRdramComplete", 1.0, lastWorkloadId, 0, 0);
    callback(argument);
    nextWorkloadNeeded = true;
    if (!taskFinal) {
        prepareNextWorkload(!taskIsFrame);
    }
}

} // namespace RE64
