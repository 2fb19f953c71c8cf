#include "frame_doubles.hpp"

namespace re64_test {

using namespace RE64;

FrameEvent flushEvent() { return {FrameEvent::Flush}; }
FrameEvent markEvent(DrawAttribute attribute) { return {FrameEvent::Mark, static_cast<uint32_t>(attribute)}; }
FrameEvent submitEvent(FramebufferPair::FlushReason reason) {
    return {FrameEvent::Submit, static_cast<uint32_t>(reason)};
}

FrameLog& frameLog() {
    static FrameLog log;
    return log;
}

void resetFrameLog() {
    frameLog().events.clear();
    frameLog().queue.writeCursor = 0;
    frameLog().workload.reset();
    frameLog().submitSetsImageFlags = false;
}

std::vector<uint32_t> markedAttributes() {
    std::vector<uint32_t> marks;
    for (const FrameEvent& event : frameLog().events) {
        if (event.kind == FrameEvent::Mark) {
            marks.push_back(event.value);
        }
    }
    return marks;
}

int flushCount() {
    int count = 0;
    for (const FrameEvent& event : frameLog().events) {
        count += event.kind == FrameEvent::Flush ? 1 : 0;
    }
    return count;
}

} // namespace re64_test

namespace RE64 {

using re64_test::FrameEvent;
using re64_test::frameLog;

void State::updateDrawStatusAttribute(DrawAttribute attribute) {
    drawStatus.setChanged(attribute);
    frameLog().events.push_back(re64_test::markEvent(attribute));
}

void State::flush() { frameLog().events.push_back(re64_test::flushEvent()); }

void State::submitFramebufferPair(FramebufferPair::FlushReason reason) {
    FrameEvent event = re64_test::submitEvent(reason);
    event.colorImageChanged = rdp->colorImageChanged;
    event.depthImageChanged = rdp->depthImageChanged;
    frameLog().events.push_back(event);
    if (frameLog().submitSetsImageFlags) {
        rdp->colorImageChanged = true;
        rdp->depthImageChanged = true;
    }
}

} // namespace RE64
