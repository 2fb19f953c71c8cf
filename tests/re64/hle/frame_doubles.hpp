#pragma once

// The frame state's operations that the RSP and RDP state call, as recorders: each call is logged
// in order, marks set their bit as the frame state does, and one workload serves as the current one.
// They stand in until the frame state itself defines them.

#include "re64/state.hpp"
#include "re64/workload.hpp"

#include <cstdint>
#include <vector>

namespace re64_test {

struct FrameEvent {
    enum Kind { Flush, Mark, Submit, CheckRDRAM };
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
FrameEvent checkRDRAMEvent();

struct FrameLog {
    std::vector<FrameEvent> events;
    RE64::Workload workload;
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
