// The frame-time graph in headless overlay frames: its lines against the timers' rings, the legend
// clicked by its labels, and the y range.

#include "imgui_frames.hpp"

#include "re64/tools/frame_time_plot.hpp"
#include "re64/common/profiling_timer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>

namespace frame_time_plot_test {

using namespace RE64;

// Rings of distinct samples whose next slot is not the first one.
struct PlotRig {
    PlotRig() {
        for (uint32_t n = 0; n < 7; ++n) {
            first.log(1.0 + n);
        }
        for (uint32_t n = 0; n < 3; ++n) {
            second.log(30.0 + 2.0 * n);
        }
        for (uint32_t n = 0; n < 5; ++n) {
            hiddenAtFirst.log(50.0 + n);
        }
        single.log(4.5);
    }

    std::function<void()> body() {
        return [this] { shown = plot.draw("Frametimes", series); };
    }
    std::string frame() { return frames.frame(body()); }

    // The samples a line shows, read back from its points.
    std::vector<double> samples(size_t line) const {
        std::vector<double> values;
        const float2 zero = plot.toScreen(0.0, plot.yMinimum());
        const float2 top = plot.toScreen(0.0, plot.yMaximum());
        for (const float2& point : plot.points(line)) {
            const double fraction = (zero.y - point.y) / (zero.y - top.y);
            values.push_back(plot.yMinimum() + fraction * (plot.yMaximum() - plot.yMinimum()));
        }
        return values;
    }

    ProfilingTimer first{5};         // next slot 2: 3 4 5 6 7 then the oldest two written over
    ProfilingTimer second{4};        // next slot 3, one slot never written
    ProfilingTimer hiddenAtFirst{5}; // next slot 0
    ProfilingTimer single{1};
    ProfilingTimer empty;
    std::array<FrameTimeSeries, 6> series{{{"First", &first},
                                           {"Second", &second},
                                           {"Hidden##at first", &hiddenAtFirst, true},
                                           {"Single", &single},
                                           {"Empty", &empty},
                                           {"No timer", nullptr}}};
    FrameTimePlot plot;
    bool shown = false;
    re64_test::ImGuiFrames frames;
};

void expectSamples(const std::vector<double>& actual, const std::vector<double>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t n = 0; n < expected.size(); ++n) {
        EXPECT_NEAR(actual[n], expected[n], 1e-3) << "sample " << n;
    }
}

TEST(FrameTimePlot, LinesFollowTheRingsFromTheirNextSlot) {
    PlotRig rig;
    const std::string text = rig.frame();
    ASSERT_TRUE(rig.shown);
    EXPECT_NE(text.find("Frametimes"), std::string::npos) << text;
    EXPECT_NE(text.find("ms"), std::string::npos);
    EXPECT_EQ(rig.plot.yMinimum(), 0.0);
    EXPECT_EQ(rig.plot.yMaximum(), 20.0);
    expectSamples(rig.samples(0), {3, 4, 5, 6, 7});
    expectSamples(rig.samples(1), {0, 30, 32, 34});
    EXPECT_TRUE(rig.plot.hidden(2));
    EXPECT_TRUE(rig.plot.points(2).empty());
    expectSamples(rig.samples(3), {4.5});
    EXPECT_TRUE(rig.plot.points(4).empty());
    EXPECT_TRUE(rig.plot.points(5).empty());
    // Sample n sits at n on the x axis, left to right across the graph.
    EXPECT_FLOAT_EQ(rig.plot.points(0)[0].x, rig.plot.toScreen(0.0, 0.0).x);
    EXPECT_FLOAT_EQ(rig.plot.points(1)[3].x, rig.plot.toScreen(3.0, 0.0).x);
    EXPECT_LT(rig.plot.points(0)[0].x, rig.plot.points(0)[4].x);
}

TEST(FrameTimePlot, TheRangeFitsTheShownLinesAfterTheFirstFrame) {
    PlotRig rig;
    rig.frame();
    rig.frame();
    EXPECT_EQ(rig.plot.yMinimum(), 0.0) << "the unwritten slot of the second ring";
    EXPECT_EQ(rig.plot.yMaximum(), 34.0) << "the hidden line is left out";
    expectSamples(rig.samples(1), {0, 30, 32, 34});

    rig.frames.click("Second", rig.body());
    rig.frame();
    EXPECT_TRUE(rig.plot.hidden(1));
    EXPECT_EQ(rig.plot.yMinimum(), 3.0) << "the first ring's oldest samples were written over";
    EXPECT_EQ(rig.plot.yMaximum(), 7.0);

    // Only a flat line shown: a range of one around it.
    rig.frames.click("First", rig.body());
    rig.frame();
    EXPECT_EQ(rig.plot.yMinimum(), 4.0);
    EXPECT_EQ(rig.plot.yMaximum(), 5.0);

    // Nothing with samples shown: the range stays.
    rig.frames.click("Single", rig.body());
    rig.frame();
    EXPECT_EQ(rig.plot.yMinimum(), 4.0);
    EXPECT_EQ(rig.plot.yMaximum(), 5.0);
}

TEST(FrameTimePlot, TheLegendHidesAndShowsItsLine) {
    PlotRig rig;
    rig.frame();
    EXPECT_TRUE(rig.frames.has("Hidden##at first"));
    rig.frames.click("Hidden##at first", rig.body());
    EXPECT_FALSE(rig.plot.hidden(2));
    // The click came after the lines of its frame.
    rig.frame();
    expectSamples(rig.samples(2), {50, 51, 52, 53, 54});
    rig.frames.click("Hidden##at first", rig.body());
    EXPECT_TRUE(rig.plot.hidden(2));
    rig.frame();
    EXPECT_TRUE(rig.plot.points(2).empty());
    EXPECT_FALSE(rig.plot.hidden(0));
    rig.frames.click("First", rig.body());
    EXPECT_TRUE(rig.plot.hidden(0));
    rig.frame();
    EXPECT_TRUE(rig.plot.points(0).empty());
}

// The overlay's context is the graph's memory: a new one starts with the first range and the
// first hidden lines again.
TEST(FrameTimePlot, ANewOverlayStartsOver) {
    FrameTimePlot plot;
    PlotRig rig;
    const auto body = [&] { plot.draw("Frametimes", rig.series); };
    rig.frames.frame(body);
    rig.frames.click("Hidden##at first", body);
    rig.frames.frame(body);
    EXPECT_FALSE(plot.hidden(2));
    EXPECT_EQ(plot.yMaximum(), 54.0);

    re64_test::ImGuiFrames again;
    again.frame(body);
    EXPECT_TRUE(plot.hidden(2));
    EXPECT_EQ(plot.yMaximum(), 20.0);
}

} // namespace frame_time_plot_test
