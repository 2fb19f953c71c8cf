// Framebuffer pairs: a new pair when the images change, and a closed pair when a texture load reads
// what the current pair drew.

#include "rdp_fixture.hpp"

#include <vector>

namespace {

using namespace RE64;
using re64_test::FrameEvent;
using re64_test::frameLog;
using re64_test::RDPTest;
using Reason = FramebufferPair::FlushReason;

using RDPFramebufferPairTest = RDPTest;

TEST_F(RDPFramebufferPairTest, AChangedColourImageClosesThePairAndStartsOne) {
    frameLog().submitSetsImageFlags = true;
    rdp.setColorImage(0, 2, 320, 0x100000);
    rdp.setDepthImage(0x80200000);
    rdp.checkFramebufferPair();

    const std::vector<FrameEvent> expected = {re64_test::flushEvent(), re64_test::submitEvent(Reason::ColorImageChanged),
                                              re64_test::markEvent(DrawAttribute::NewFramebufferPair)};
    EXPECT_EQ(frameLog().events, expected);
    const Workload& workload = frameLog().workload;
    ASSERT_EQ(workload.fbPairCount, 1u);
    const FramebufferPair& pair = workload.fbPairs[0];
    EXPECT_EQ(pair.colorAddress, 0x100000u);
    EXPECT_EQ(pair.colorFmt, 0);
    EXPECT_EQ(pair.colorSiz, 2);
    EXPECT_EQ(pair.colorWidth, 320);
    EXPECT_EQ(pair.depthAddress, 0x200000u);
    // Cleared after the submission set them.
    EXPECT_FALSE(rdp.colorImageChanged);
    EXPECT_FALSE(rdp.depthImageChanged);
    EXPECT_EQ(state.drawStatus.changed, re64_test::statusBits({DrawAttribute::NewFramebufferPair}));

    // Nothing changed: nothing happens.
    clearLog();
    rdp.checkFramebufferPair();
    EXPECT_TRUE(frameLog().events.empty());
    EXPECT_EQ(workload.fbPairCount, 1u);
}

TEST_F(RDPFramebufferPairTest, ADepthImageAloneGivesItsOwnReason) {
    rdp.setDepthImage(0x300000);
    rdp.checkFramebufferPair();
    const std::vector<FrameEvent> expected = {re64_test::flushEvent(), re64_test::submitEvent(Reason::DepthImageChanged),
                                              re64_test::markEvent(DrawAttribute::NewFramebufferPair)};
    EXPECT_EQ(frameLog().events, expected);
    ASSERT_EQ(frameLog().workload.fbPairCount, 1u);
    EXPECT_EQ(frameLog().workload.fbPairs[0].depthAddress, 0x300000u);
    EXPECT_EQ(frameLog().workload.fbPairs[0].colorWidth, 0);
    EXPECT_FALSE(rdp.depthImageChanged);
}

// A pair drawing a 320-pixel, 16-bit colour image at 0x100000 (640 bytes a row) in rows 10..19 and
// its depth image at 0x200000 in rows 5..7: colour bytes [0x101900, 0x103200), depth bytes
// [0x200C80, 0x201400).
struct OverlapRow {
    const char* name;
    uint32_t start;
    uint32_t end;
    bool depthWritten;
    bool colorFlagBefore;
    FixedRect colorArea;
    FixedRect depthArea;
    bool colorFlag;
    bool depthFlag;
    std::vector<FrameEvent> events;
};

const FixedRect ColorRows(0, 41, 1280, 77);  // rows 10 (floor of 10.25) .. 20 (ceiling of 19.25)
const FixedRect DepthRows(0, 20, 1280, 32);  // rows 5 .. 8
const FixedRect EmptyArea(100, 100, 100, 200);

std::vector<FrameEvent> closes(Reason reason) { return {re64_test::flushEvent(), re64_test::submitEvent(reason)}; }

TEST_F(RDPFramebufferPairTest, ImageOverlapTable) {
    const OverlapRow rows[] = {
        {"colour rows, first byte", 0x101900, 0x101901, true, false, ColorRows, DepthRows, true, false,
         closes(Reason::SamplingColorImage)},
        {"colour rows, last byte", 0x1031FF, 0x103400, true, false, ColorRows, DepthRows, true, false,
         closes(Reason::SamplingColorImage)},
        {"a load around the whole image", 0x000000, 0x400000, true, false, ColorRows, DepthRows, true, false,
         closes(Reason::SamplingColorImage)},
        {"just above the colour rows", 0x101000, 0x101900, true, false, ColorRows, DepthRows, false, false, {}},
        {"just below the colour rows", 0x103200, 0x103300, true, false, ColorRows, DepthRows, false, false, {}},
        {"depth rows", 0x201000, 0x201002, true, false, ColorRows, DepthRows, false, true,
         closes(Reason::SamplingDepthImage)},
        {"depth rows with the colour flag set", 0x201000, 0x201002, true, true, ColorRows, DepthRows, true, true,
         closes(Reason::SamplingColorImage)},
        {"depth rows, depth not written", 0x201000, 0x201002, false, false, ColorRows, DepthRows, false, false, {}},
        {"just past the depth rows", 0x201400, 0x201500, true, false, ColorRows, DepthRows, false, false, {}},
        {"depth rows, nothing drawn to depth", 0x201000, 0x201002, true, false, ColorRows, EmptyArea, false, false,
         {}},
        {"nothing drawn", 0x000000, 0x400000, true, false, EmptyArea, DepthRows, false, false, {}},
        {"nothing drawn, null area", 0x000000, 0x400000, true, false, FixedRect(), DepthRows, false, false, {}},
    };
    for (const OverlapRow& row : rows) {
        SCOPED_TRACE(row.name);
        re64_test::resetFrameLog();
        Workload& workload = frameLog().workload;
        workload.addFramebufferPair(0x100000, 0, 2, 320, 0x200000);
        FramebufferPair& pair = workload.fbPairs[0];
        pair.drawColorRect = row.colorArea;
        pair.drawDepthRect = row.depthArea;
        pair.depthWrite = row.depthWritten;
        rdp.colorImageChanged = row.colorFlagBefore;
        rdp.depthImageChanged = false;
        clearLog();

        rdp.checkImageOverlap(row.start, row.end);
        EXPECT_EQ(rdp.colorImageChanged, row.colorFlag);
        EXPECT_EQ(rdp.depthImageChanged, row.depthFlag);
        EXPECT_EQ(frameLog().events, row.events);
        // The flag is set before the pair is closed.
        for (const FrameEvent& event : frameLog().events) {
            if (event.kind == FrameEvent::Submit) {
                EXPECT_EQ(event.colorImageChanged, row.colorFlag);
                EXPECT_EQ(event.depthImageChanged, row.depthFlag);
            }
        }
        EXPECT_EQ(state.drawStatus.changed, 0u);
    }
}

TEST_F(RDPFramebufferPairTest, OverlapUsesTheCurrentPairAndItsPixelSize) {
    Workload& workload = frameLog().workload;
    // The first pair drew 16-bit rows 0..9 at 0x100000; the current one 32-bit rows 0..9 at 0x300000
    // (1280 bytes a row, so [0x300000, 0x303200)).
    workload.addFramebufferPair(0x100000, 0, 2, 320, 0);
    workload.fbPairs[0].drawColorRect = FixedRect(0, 0, 1280, 40);
    workload.fbPairs[0].gameCallCount = 1; // what drew the rows; a pair with no calls would be reused
    workload.addFramebufferPair(0x300000, 0, 3, 320, 0);
    workload.fbPairs[1].drawColorRect = FixedRect(0, 0, 1280, 40);

    rdp.checkImageOverlap(0x100000, 0x100010);
    EXPECT_TRUE(frameLog().events.empty());
    rdp.checkImageOverlap(0x303100, 0x303200);
    EXPECT_EQ(frameLog().events, closes(Reason::SamplingColorImage));
    clearLog();
    rdp.colorImageChanged = false;
    rdp.checkImageOverlap(0x303200, 0x303300);
    EXPECT_TRUE(frameLog().events.empty());
}

TEST_F(RDPFramebufferPairTest, AWorkloadWithoutPairsHasNothingToOverlap) {
    rdp.checkImageOverlap(0, 0xFFFFFFFF);
    EXPECT_TRUE(frameLog().events.empty());
    EXPECT_FALSE(rdp.colorImageChanged);
}

} // namespace
