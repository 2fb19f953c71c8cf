#pragma once

// The frame state's draw-call operations that the RSP and RDP state call, as recorders: each call is
// logged in order and marks set their bit as the frame state does. They stand in until draw-call
// assembly defines them. A workload queue that always has a slot holds the current workload.

#include "re64/state.hpp"
#include "re64/workload.hpp"
#include "re64/workload_queue.hpp"

#include <cstdint>
#include <vector>

namespace re64_test {

struct FrameEvent {
    enum Kind { Flush, Mark, Submit };
    Kind kind;
    uint32_t value = 0; // the attribute of a mark, the reason of a submission
    // The RDP's image flags when a pair was submitted.
    bool colorImageChanged = false;
    bool depthImageChanged = false;

    bool operator==(const FrameEvent& other) const { return kind == other.kind && value == other.value; }
};

FrameEvent flushEvent();
FrameEvent markEvent(RE64::DrawAttribute attribute);
FrameEvent submitEvent(RE64::FramebufferPair::FlushReason reason);

// Never blocks: the render side is not there.
class FreeWorkloadQueue : public RE64::WorkloadQueue {
public:
    bool waitForWorkloadSlot(uint64_t) override { return true; }
    void waitForWorkloadId(uint64_t) override {}
};

struct FrameLog {
    std::vector<FrameEvent> events;
    FreeWorkloadQueue queue;
    // The queue's write slot, the frame state's current workload.
    RE64::Workload& workload = queue.workloads[0];
    // A submission sets both image flags of the RDP, as closing a pair does.
    bool submitSetsImageFlags = false;
};

FrameLog& frameLog();
// Empties the log and the workload.
void resetFrameLog();

// The draw attributes marked in the log, in order.
std::vector<uint32_t> markedAttributes();
int flushCount();

} // namespace re64_test
