#include "re64/frame/workload.hpp"

namespace RE64 {

void Workload::retainInterpolationSource(const Workload& source) {
    submissionCounter = source.submissionCounter;
    workloadId = source.workloadId;
    presentId = source.presentId;
    fbPairCount = source.fbPairCount;
    fbPairSubmitted = source.fbPairSubmitted;
    logicalRefreshRate = source.logicalRefreshRate;
    isFrame = source.isFrame;
    taskFramebufferAddress = source.taskFramebufferAddress;
    fbSize = source.fbSize;
    cpuFramebufferFrame = source.cpuFramebufferFrame;
    paused = source.paused;
    if (&source == this) {
        return;
    }

    // Vector assignment overwrites the entries both hold, builds or drops the rest and keeps the
    // storage when it is large enough; spare pairs come along, as the source holds them.
    fbPairs = source.fbPairs;
    transformIdMap = source.transformIdMap;
    transformIds = source.transformIds;
    for (const DrawDataPosition& list : DrawDataPositions) {
        if (list.retained) {
            list.copy(drawData, source.drawData);
        }
    }
}

void adjustVector(std::vector<FramebufferPair>& pairs, uint32_t count) {
    if (pairs.capacity() < count) {
        pairs.reserve(size_t(count) * 2);
    }
    if (pairs.size() < count) {
        pairs.resize(count);
    }
}

} // namespace RE64
