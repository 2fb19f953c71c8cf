// Framebuffer pairs: a new pair when the images change, and a closed pair when a texture load reads
// what the current pair drew.

#include "rdp_fixture.hpp"

#include <vector>

namespace {

using namespace RE64;
using re64_test::flushCount;
using re64_test::frameLog;
using re64_test::submittedPairs;
using re64_test::RDPTest;
using Reason = FramebufferPair::FlushReason;

using RDPFramebufferPairTest = RDPTest;

TEST_F(RDPFramebufferPairTest, AChangedColourImageClosesThePairAndStartsOne) {
    // An open call in a pair drawn nowhere yet: it is closed into that pair, which is then submitted.
    re64_test::openDrawCall(state);
    rdp.setColorImage(0, 2, 320, 0x100000);
    rdp.setDepthImage(0x80200000);
    rdp.checkFramebufferPair();

    const Workload& workload = frameLog().workload;
    EXPECT_EQ(flushCount(), 1);
    EXPECT_EQ(submittedPairs(), 1u);
    ASSERT_EQ(workload.fbPairCount, 2u);
    EXPECT_EQ(workload.fbPairs[0].flushReason, Reason::ColorImageChanged);
    const FramebufferPair& pair = workload.fbPairs[1];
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
    re64_test::openDrawCall(state);
    rdp.checkFramebufferPair();
    EXPECT_EQ(flushCount(), 1);
    EXPECT_EQ(submittedPairs(), 1u);
    EXPECT_EQ(state.drawStatus.changed, 0u);
    EXPECT_EQ(workload.fbPairCount, 2u);
}

TEST_F(RDPFramebufferPairTest, ADepthImageAloneGivesItsOwnReason) {
    // The first pair of a workload: nothing to close, the pair is added.
    rdp.setDepthImage(0x300000);
    rdp.checkFramebufferPair();
    EXPECT_EQ(submittedPairs(), 0u);
    ASSERT_EQ(frameLog().workload.fbPairCount, 1u);
    EXPECT_EQ(frameLog().workload.fbPairs[0].depthAddress, 0x300000u);
    EXPECT_EQ(frameLog().workload.fbPairs[0].colorWidth, 0);
    EXPECT_FALSE(rdp.depthImageChanged);

    re64_test::openDrawCall(state);
    rdp.setDepthImage(0x310000);
    rdp.checkFramebufferPair();
    EXPECT_EQ(flushCount(), 1);
    EXPECT_EQ(submittedPairs(), 1u);
    EXPECT_EQ(frameLog().workload.fbPairs[0].flushReason, Reason::DepthImageChanged);
    ASSERT_EQ(frameLog().workload.fbPairCount, 2u);
    EXPECT_EQ(frameLog().workload.fbPairs[1].depthAddress, 0x310000u);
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
    Reason closed; // None: the pair stays open
};

const FixedRect ColorRows(0, 41, 1280, 77);  // rows 10 (floor of 10.25) .. 20 (ceiling of 19.25)
const FixedRect DepthRows(0, 20, 1280, 32);  // rows 5 .. 8
const FixedRect EmptyArea(100, 100, 100, 200);

TEST_F(RDPFramebufferPairTest, ImageOverlapTable) {
    const OverlapRow rows[] = {
        {"colour rows, first byte", 0x101900, 0x101901, true, false, ColorRows, DepthRows, true, false,
         Reason::SamplingColorImage},
        {"colour rows, last byte", 0x1031FF, 0x103400, true, false, ColorRows, DepthRows, true, false,
         Reason::SamplingColorImage},
        {"a load around the whole image", 0x000000, 0x400000, true, false, ColorRows, DepthRows, true, false,
         Reason::SamplingColorImage},
        {"just above the colour rows", 0x101000, 0x101900, true, false, ColorRows, DepthRows, false, false, Reason::None},
        {"just below the colour rows", 0x103200, 0x103300, true, false, ColorRows, DepthRows, false, false, Reason::None},
        {"depth rows", 0x201000, 0x201002, true, false, ColorRows, DepthRows, false, true,
         Reason::SamplingDepthImage},
        {"depth rows with the colour flag set", 0x201000, 0x201002, true, true, ColorRows, DepthRows, true, true,
         Reason::SamplingColorImage},
        {"depth rows, depth not written", 0x201000, 0x201002, false, false, ColorRows, DepthRows, false, false, Reason::None},
        {"just past the depth rows", 0x201400, 0x201500, true, false, ColorRows, DepthRows, false, false, Reason::None},
        {"depth rows, nothing drawn to depth", 0x201000, 0x201002, true, false, ColorRows, EmptyArea, false, false,
         Reason::None},
        {"nothing drawn", 0x000000, 0x400000, true, false, EmptyArea, DepthRows, false, false, Reason::None},
        {"nothing drawn, null area", 0x000000, 0x400000, true, false, FixedRect(), DepthRows, false, false, Reason::None},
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

        re64_test::openDrawCall(state);
        rdp.checkImageOverlap(row.start, row.end);
        const bool closed = row.closed != Reason::None;
        EXPECT_EQ(flushCount(), closed ? 1 : 0);
        EXPECT_EQ(submittedPairs(), closed ? 1u : 0u);
        EXPECT_EQ(pair.flushReason, row.closed);
        // Closing a pair sets both flags, so the next draw checks its pair again.
        EXPECT_EQ(rdp.colorImageChanged, closed || row.colorFlag);
        EXPECT_EQ(rdp.depthImageChanged, closed || row.depthFlag);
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

    workload.fbPairSubmitted = 1; // the first pair was closed when the second began
    const int before = flushCount();

    re64_test::openDrawCall(state);
    rdp.checkImageOverlap(0x100000, 0x100010);
    EXPECT_EQ(flushCount(), before);
    EXPECT_EQ(submittedPairs(), 1u);
    rdp.checkImageOverlap(0x303100, 0x303200);
    EXPECT_EQ(flushCount(), before + 1);
    EXPECT_EQ(submittedPairs(), 2u);
    EXPECT_EQ(workload.fbPairs[1].flushReason, Reason::SamplingColorImage);

    workload.fbPairSubmitted = 1;
    rdp.colorImageChanged = false;
    re64_test::openDrawCall(state);
    rdp.checkImageOverlap(0x303200, 0x303300);
    EXPECT_EQ(flushCount(), before + 1);
    EXPECT_EQ(submittedPairs(), 1u);
}

TEST_F(RDPFramebufferPairTest, AWorkloadWithoutPairsHasNothingToOverlap) {
    rdp.checkImageOverlap(0, 0xFFFFFFFF);
    EXPECT_EQ(submittedPairs(), 0u);
    EXPECT_FALSE(rdp.colorImageChanged);
}

} // namespace
