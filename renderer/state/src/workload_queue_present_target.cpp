// The render thread's search for the framebuffer a game-frame workload presents: the one that
// generated frames replace.

#include "re64/state/workload_queue.hpp"

#include "re64/frame/framebuffer_manager.hpp"
#include "re64/frame/shared_queue_resources.hpp"
#include "re64/state/workload_frame_render.hpp"

#include <vector>

namespace RE64 {

WorkloadQueue::PresentTarget WorkloadQueue::threadFindPresentTarget(const Workload& workload) {
    SharedQueueResources& shared = *external.sharedResources;
    struct Candidate {
        uint32_t address;
        int32_t pairIndex;
    };
    std::vector<Candidate> candidates;
    {
        // The present thread reads this list to find the image the VI showed among this
        // workload's early-present colour images, last drawn first.
        std::lock_guard<std::mutex> lock(shared.framebufferMutex);
        shared.colorImageAddresses.clear();
        shared.colorImageAddressSet.clear();
        for (uint32_t p = workload.fbPairCount; p-- > 0;) {
            const FramebufferPair& pair = workload.fbPairs[p];
            if (pairExtent(pair).isEmpty()) {
                continue;
            }
            if (workload.taskFramebufferAddress != Workload::NoFramebufferAddress &&
                workload.taskFramebufferAddress != pair.colorAddress) {
                continue;
            }
            if (!shared.colorImageAddressSet.insert(pair.colorAddress).second) {
                continue;
            }
            if (pair.earlyPresentCandidate()) {
                shared.colorImageAddresses.push_back(pair.colorAddress);
                candidates.push_back({pair.colorAddress, static_cast<int32_t>(p)});
            }
        }
    }

    // The framebuffers are looked up after the list is released: the present thread takes the
    // manager mutex before the framebuffer mutex, so the two are never nested here.
    PresentTarget target;
    std::lock_guard<std::mutex> lock(shared.managerMutex);
    if (shared.framebufferManager == nullptr) {
        return target;
    }
    for (const Candidate& candidate : candidates) {
        target.candidates++;
        const Framebuffer* framebuffer = shared.framebufferManager->find(candidate.address);
        if (framebuffer == nullptr) {
            continue;
        }
        target.framebuffers++;
        // Set by the present thread on the framebuffer it showed last.
        if (framebuffer->displayed) {
            const FramebufferPair& pair = workload.fbPairs[static_cast<size_t>(candidate.pairIndex)];
            target.enabled = 1;
            target.key = RenderTargetKey(candidate.address, pair.colorWidth, pair.colorSiz, Framebuffer::Type::Color);
            target.pairIndex = candidate.pairIndex;
            break;
        }
    }
    return target;
}

} // namespace RE64
