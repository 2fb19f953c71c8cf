// Display frames and blend weights of generated frames, worked by hand from the tick accumulators.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "re64/frame/workload_pacing.hpp"

namespace {

using RE64::WorkloadPacing;

TEST(WorkloadPacing, Target120OverVi30GivesFourQuarterSteps) {
    WorkloadPacing pacing;
    for (int gameFrame = 0; gameFrame < 3; gameFrame++) {
        SCOPED_TRACE(gameFrame);
        const WorkloadPacing::Batch batch = pacing.beginGameFrame(true, 30, 120, false);
        ASSERT_TRUE(batch.generating);
        EXPECT_EQ(batch.maxFrames, 12u);
        EXPECT_EQ(batch.interpolationRate, 30u);
        ASSERT_EQ(batch.displayFrames, 4);
        EXPECT_FLOAT_EQ(batch.frameDelta, 1.0f / 120.0f);
        const float expected[4][2] = {{0.25f, 0.0f}, {0.5f, 0.25f}, {0.75f, 0.5f}, {1.0f, 0.75f}};
        for (int i = 0; i < 4; i++) {
            SCOPED_TRACE(i);
            const WorkloadPacing::Weights w = pacing.nextGeneratedFrame(batch, 120);
            EXPECT_FLOAT_EQ(w.current, expected[i][0]);
            EXPECT_FLOAT_EQ(w.previous, expected[i][1]);
        }
    }
}

TEST(WorkloadPacing, Target500OverVi20SpreadsSeventeenOrEighteenFrames) {
    WorkloadPacing pacing;
    const WorkloadPacing::Batch first = pacing.beginGameFrame(true, 20, 500, false);
    EXPECT_EQ(first.maxFrames, 18u);
    EXPECT_EQ(first.interpolationRate, 28u); // ceil(500 / 18) = 28 beats 20
    ASSERT_EQ(first.displayFrames, 17);      // 500 / 28
    for (int64_t i = 0; i < first.displayFrames; i++) {
        pacing.nextGeneratedFrame(first, 500);
    }
    EXPECT_EQ(pacing.interpolationTicks(), 476);

    // Second batch: A = 1000, B = 476; its first previous weight is (500 + 476 - 1000) / 500 =
    // -0.048, which must clamp to 0 (an unsigned difference would wrap and clamp to 1).
    const WorkloadPacing::Batch second = pacing.beginGameFrame(true, 20, 500, false);
    ASSERT_EQ(second.displayFrames, 18); // 524 / 28
    const WorkloadPacing::Weights w = pacing.nextGeneratedFrame(second, 500);
    EXPECT_EQ(w.previous, 0.0f);
    EXPECT_FLOAT_EQ(w.current, 4.0f / 500.0f); // (500 + 504 - 1000) / 500
    for (int64_t i = 1; i < second.displayFrames; i++) {
        pacing.nextGeneratedFrame(second, 500);
    }
    for (int gameFrame = 2; gameFrame < 60; gameFrame++) {
        SCOPED_TRACE(gameFrame);
        const WorkloadPacing::Batch batch = pacing.beginGameFrame(true, 20, 500, false);
        EXPECT_TRUE(batch.displayFrames == 17 || batch.displayFrames == 18) << batch.displayFrames;
        for (int64_t i = 0; i < batch.displayFrames; i++) {
            pacing.nextGeneratedFrame(batch, 500);
        }
    }
}

TEST(WorkloadPacing, MaxFramesStepsAbove240) {
    EXPECT_EQ(WorkloadPacing::maxFramesFor(240), 12u);
    EXPECT_EQ(WorkloadPacing::maxFramesFor(241), 18u);
}

TEST(WorkloadPacing, NoGenerationGivesOneStillFrame) {
    struct Case {
        const char* name;
        bool matchMode;
        uint32_t viRate;
        uint32_t targetRate;
        bool paused;
        float frameDelta;
    };
    const Case cases[] = {
        {"target equal to VI", true, 60, 60, false, 1.0f / 60.0f},
        {"target below VI", true, 60, 30, false, 1.0f / 60.0f},
        {"target 0", true, 30, 0, false, 1.0f / 30.0f},
        {"no present target", false, 20, 120, false, 1.0f / 20.0f},
        {"paused", true, 30, 120, true, 1.0f / 30.0f},
        {"VI rate 0", true, 0, 120, false, 1.0f / 30.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkloadPacing pacing;
        const WorkloadPacing::Batch batch = pacing.beginGameFrame(c.matchMode, c.viRate, c.targetRate, c.paused);
        EXPECT_FALSE(batch.generating);
        EXPECT_EQ(batch.displayFrames, 1);
        EXPECT_FLOAT_EQ(batch.frameDelta, c.frameDelta);
    }
    const WorkloadPacing::Weights still = WorkloadPacing::stillWeights(false, 0.3f);
    EXPECT_EQ(still.current, 1.0f);
    EXPECT_EQ(still.previous, 0.0f);
    const WorkloadPacing::Weights paused = WorkloadPacing::stillWeights(true, 0.3f);
    EXPECT_FLOAT_EQ(paused.current, 0.3f);
    EXPECT_FLOAT_EQ(paused.previous, 0.7f);
}

TEST(WorkloadPacing, RateChangeOrPauseRestartsTheAccumulators) {
    WorkloadPacing pacing;
    WorkloadPacing::Batch batch = pacing.beginGameFrame(true, 30, 120, false);
    pacing.nextGeneratedFrame(batch, 120);
    EXPECT_EQ(pacing.targetTicks(), 120);
    batch = pacing.beginGameFrame(true, 30, 90, false); // target changed: A and B restart
    EXPECT_EQ(pacing.targetTicks(), 90);
    EXPECT_EQ(pacing.interpolationTicks(), 0);
    EXPECT_EQ(batch.displayFrames, 3);
    pacing.beginGameFrame(true, 30, 90, true); // a pause restarts them too
    EXPECT_EQ(pacing.targetTicks(), 0);
    EXPECT_EQ(pacing.interpolationTicks(), 0);
}

TEST(WorkloadPacing, UnconsumedTicksBeyondCapacityAreRefused) {
    // Frames begun but never rendered leave A running ahead of B until a batch would not fit.
    WorkloadPacing pacing;
    pacing.beginGameFrame(true, 30, 120, false);
    pacing.beginGameFrame(true, 30, 120, false);
    pacing.beginGameFrame(true, 30, 120, false);
    try {
        pacing.beginGameFrame(true, 30, 120, false); // (480 - 0) / 30 = 16 > 12
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Interpolation output capacity exceeded");
    }
}

} // namespace
