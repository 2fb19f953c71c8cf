#include <vorezadi/pulse_color.hpp>
#include <vorezadi/theme.hpp>
#include <vorezadi/ui_clock.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ostream>

namespace uikit {
void PrintTo(const Colour& c, std::ostream* out) {
    *out << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ")";
}
} // namespace uikit

namespace {

using vorezadi::Color;
using namespace std::chrono_literals;

TEST(LerpColor, ChannelWiseWithinAndBeyondTheEnds) {
    const Color from{0, 100, 200, 255};
    const Color to{255, 100, 0, 255};
    const struct {
        float t;
        Color expected;
    } cases[] = {
        {0.0f, {0, 100, 200, 255}},
        {0.5f, {127, 100, 100, 255}},
        {1.0f, {255, 100, 0, 255}},
        // Past the ends a channel saturates instead of wrapping around.
        {1.5f, {255, 100, 0, 255}},
        {-0.5f, {0, 100, 255, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_EQ(vorezadi::lerp_color(from, to, c.t), c.expected);
    }
    // Channels neither end of which is 0: truncated, exact at t = 1, overshooting only past it.
    EXPECT_EQ(vorezadi::lerp_color({100, 200, 7, 9}, {200, 100, 8, 9}, 0.25f), (Color{125, 175, 7, 9}));
    EXPECT_EQ(vorezadi::lerp_color({100, 200, 7, 9}, {200, 100, 8, 9}, 1.0f), (Color{200, 100, 8, 9}));
    EXPECT_EQ(vorezadi::lerp_color({100, 200, 7, 9}, {200, 100, 8, 9}, 1.5f), (Color{250, 50, 8, 9}));
    EXPECT_EQ(vorezadi::lerp_color({100, 200, 7, 9}, {200, 100, 8, 9}, 2.0f), (Color{255, 0, 9, 9}));
}

std::atomic<std::chrono::nanoseconds::rep> now_ns{0};

std::chrono::nanoseconds test_clock() { return std::chrono::nanoseconds(now_ns.load()); }

class PulseColor : public testing::Test {
protected:
    void SetUp() override { vorezadi::clock::set_source(test_clock); }
    void TearDown() override { vorezadi::clock::set_source(nullptr); }
};

TEST_F(PulseColor, LightAtEachPeriodStartAndBaseHalfwayOn) {
    const Color secondary{0xF7, 0x9E, 0x08, 0xFF};
    const Color secondary_light{0xFF, 0xD7, 0x94, 0xFF};
    ASSERT_EQ(vorezadi::theme::get_theme_color(vorezadi::theme::color::Secondary), secondary);
    ASSERT_EQ(vorezadi::theme::get_theme_color(vorezadi::theme::color::SecondaryL), secondary_light);
    const struct {
        std::chrono::nanoseconds now;
        uint32_t period;
        Color expected;
    } cases[] = {
        {0ns, 1000, secondary_light},
        {500ms, 1000, secondary},
        {3000ms, 1000, secondary_light},
        {3500ms + 999us, 1000, secondary}, // whole milliseconds only
        {250ms, 1000, {251, 186, 78, 255}}, // a quarter: halfway between the two
        {750ms, 1000, {251, 186, 78, 255}},
        {123456ms, 1, secondary_light},
        {7ms, 0, secondary_light}, // no period: the light colour, not a division by zero
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.now.count() << " ns, period " << c.period);
        now_ns = c.now.count();
        EXPECT_EQ(vorezadi::get_pulse_color(c.period), c.expected);
    }
}

TEST_F(PulseColor, WithoutAReplacementTheConsoleClockRuns) {
    vorezadi::clock::set_source(nullptr);
    const auto first = vorezadi::clock::time_since_start();
    const auto second = vorezadi::clock::time_since_start();
    EXPECT_GE(first.count(), 0);
    EXPECT_GE(second, first);
    now_ns = 0;
    vorezadi::clock::set_source(test_clock);
    EXPECT_EQ(vorezadi::clock::time_since_start(), 0ns);
}

} // namespace
