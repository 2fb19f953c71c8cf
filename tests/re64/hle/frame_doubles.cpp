#include "frame_doubles.hpp"

namespace re64_test {

using namespace RE64;

FrameLog& frameLog() {
    static FrameLog log;
    return log;
}

void resetFrameLog() {
    frameLog().queue.writeCursor = 0;
    frameLog().workload.reset();
}

void openDrawCall(State& state) {
    Workload& workload = frameLog().workload;
    if (workload.fbPairCount == 0) {
        workload.addFramebufferPair(0, 0, 2, 320, 0);
    }
    FramebufferPair& pair = workload.fbPairs[uint32_t(workload.currentFramebufferPairIndex())];
    if (pair.projectionCount == 0) {
        pair.changeProjection(0, Projection::Type::Rectangle);
    }
    state.drawCall.triangleCount = 1;
}

int flushCount() {
    const Workload& workload = frameLog().workload;
    int count = 0;
    for (uint32_t i = 0; i < workload.fbPairCount; ++i) {
        count += int(workload.fbPairs[i].gameCallCount);
    }
    return count;
}

uint32_t submittedPairs() { return frameLog().workload.fbPairSubmitted; }

std::vector<uint32_t> markedAttributes(const State& state) {
    std::vector<uint32_t> marks;
    for (uint32_t attribute = 0; attribute < 32; ++attribute) {
        if ((state.drawStatus.changed >> attribute) & 1u) {
            marks.push_back(attribute);
        }
    }
    return marks;
}

} // namespace re64_test
