#include "frame_doubles.hpp"

namespace re64_test {

using namespace RE64;

FrameEvent flushEvent() { return {FrameEvent::Flush}; }
FrameEvent markEvent(DrawAttribute attribute) { return {FrameEvent::Mark, static_cast<uint32_t>(attribute)}; }
FrameEvent submitEvent(FramebufferPair::FlushReason reason) {
    return {FrameEvent::Submit, static_cast<uint32_t>(reason)};
}

FrameEvent checkRDRAMEvent() { return {FrameEvent::CheckRDRAM}; }

FrameLog& frameLog() {
    static FrameLog log;
    return log;
}

void resetFrameLog() {
    frameLog().events.clear();
    frameLog().workload = Workload();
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

void State::checkRDRAM() { frameLog().events.push_back(re64_test::checkRDRAMEvent()); }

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

Workload& State::currentWorkload() { return frameLog().workload; }

bool Workload::addFramebufferPair(uint32_t colorAddress, uint8_t colorFmt, uint8_t colorSiz, uint16_t colorWidth,
                                  uint32_t depthAddress) {
    // The RDP tests add no game calls; a pair counts as used once something was drawn into it.
    const auto nothingDrawn = [](const FramebufferPair& pair) {
        return pair.drawColorRect.isNull() && pair.drawDepthRect.isNull();
    };
    bool added = true;
    if (fbPairCount == 0 || !nothingDrawn(fbPairs[fbPairCount - 1])) {
        ++fbPairCount;
        if (fbPairs.size() < fbPairCount) {
            fbPairs.resize(fbPairCount);
        }
    } else {
        added = false;
    }
    FramebufferPair& pair = fbPairs[fbPairCount - 1];
    pair.reset();
    pair.colorAddress = colorAddress;
    pair.colorFmt = colorFmt;
    pair.colorSiz = colorSiz;
    pair.colorWidth = colorWidth;
    pair.depthAddress = depthAddress;
    return added;
}

int32_t Workload::currentFramebufferPairIndex() const {
    return fbPairCount == 0 ? 0 : static_cast<int32_t>(fbPairCount) - 1;
}

} // namespace RE64
