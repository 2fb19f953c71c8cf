// The enhancement options' setters: the camera values with their limits and replacements, the draw
// distance and fog clamps, the output aspect ratio with its cursor invalidation, cutscene skipping
// with its pending skips, and the diagnostic capture request.

#include <gtest/gtest.h>

#include "enhancements/options.hpp"
#include "native_hud/effects_capture.hpp"

#include <limits>

namespace options_test {

using namespace dwg::enhancements;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

struct Row {
    const char* name;
    double input;
    float expected;
};

TEST(EnhancementOptions, FieldOfViewGivesTheLensScaleInSinglePrecision) {
    const Row rows[] = {{"60 is the game's own", 60, 1.0f},     {"45", 45, 0.717439f},
                        {"30, the narrowest", 30, 0.4641016f}, {"29 below the range", 29, 0.4641016f},
                        {"89, the widest", 89, 1.7020817f},    {"90 above the range", 90, 1.7020817f},
                        {"NaN", nan, 1.0f},                    {"infinity", inf, 1.0f},
                        {"-infinity", -inf, 1.0f}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        dwg::camera::set_fov(45.5);
        dwg::camera::set_fov(row.input);
        EXPECT_NEAR(lens_scale.load(), row.expected, 1e-6f);
    }
    dwg::camera::set_fov(60);
    EXPECT_EQ(lens_scale.load(), 1.0f) << "exactly, so the field-of-view hook passes the game's values through";
    dwg::camera::set_fov(45);
    EXPECT_FLOAT_EQ(lens_scale.load(), 0.41421357f / 0.57735026f);
    dwg::camera::set_fov(60);
}

TEST(EnhancementOptions, DistanceAndHeightAreClampedOrReplaced) {
    const Row distances[] = {{"49.9", 49.9, 0.5f}, {"50", 50, 0.5f},  {"250", 250, 2.5f}, {"500", 500, 5.0f},
                             {"500.1", 500.1, 5.0f}, {"NaN", nan, 1.0f}, {"infinity", inf, 1.0f}};
    for (const Row& row : distances) {
        SCOPED_TRACE(row.name);
        dwg::camera::set_distance(333);
        dwg::camera::set_distance(row.input);
        EXPECT_EQ(distance_scale.load(), row.expected);
    }
    dwg::camera::set_distance(105);
    EXPECT_EQ(distance_scale.load(), static_cast<float>(105.0 / 100.0)) << "divided in double, stored as float";

    const Row heights[] = {{"-150", -150, -100.0f}, {"-100", -100, -100.0f}, {"37.5", 37.5, 37.5f},
                           {"250", 250, 200.0f},    {"infinity", inf, 0.0f},  {"NaN", nan, 0.0f}};
    for (const Row& row : heights) {
        SCOPED_TRACE(row.name);
        dwg::camera::set_height(50);
        dwg::camera::set_height(row.input);
        EXPECT_EQ(height_offset.load(), row.expected);
    }
    dwg::camera::set_distance(100);
    dwg::camera::set_height(0);
}

TEST(EnhancementOptions, DrawDistanceAndFogStrengthAreClamped) {
    const struct {
        int input, draw, fog;
    } rows[] = {{-5, 100, 0}, {0, 100, 0}, {50, 100, 50}, {150, 150, 100}, {400, 400, 100}, {1000, 400, 100}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.input);
        set_draw_distance_percent(row.input);
        set_fog_strength_percent(row.input);
        EXPECT_EQ(draw_distance_percent.load(), row.draw);
        EXPECT_EQ(fog_strength_percent.load(), row.fog);
    }
    set_draw_distance_percent(100);
    set_fog_strength_percent(100);
}

TEST(EnhancementOptions, AnUnusableRatioIsFourThirdsAndOnlyAChangeInvalidatesTheCursor) {
    set_output_aspect_ratio(16.0f / 9.0f);
    uint64_t revision = dwg::framebuffer_effects::cursor_revision();
    set_output_aspect_ratio(16.0f / 9.0f);
    EXPECT_EQ(dwg::framebuffer_effects::cursor_revision(), revision) << "the same ratio again";
    set_output_aspect_ratio(21.0f / 9.0f);
    EXPECT_EQ(dwg::framebuffer_effects::cursor_revision(), ++revision);
    EXPECT_EQ(output_aspect_ratio.load(), 21.0f / 9.0f);

    const struct {
        const char* name;
        float input;
    } unusable[] = {{"0", 0.0f},
                    {"-1", -1.0f},
                    {"NaN", std::numeric_limits<float>::quiet_NaN()},
                    {"infinity", std::numeric_limits<float>::infinity()}};
    for (const auto& row : unusable) {
        SCOPED_TRACE(row.name);
        set_output_aspect_ratio(2.0f);
        revision = dwg::framebuffer_effects::cursor_revision();
        set_output_aspect_ratio(row.input);
        EXPECT_EQ(output_aspect_ratio.load(), 1.3333334f);
        EXPECT_EQ(dwg::framebuffer_effects::cursor_revision(), revision + 1);
        set_output_aspect_ratio(4.0f / 3.0f);
        EXPECT_EQ(dwg::framebuffer_effects::cursor_revision(), revision + 1) << "4/3 was already stored";
    }
}

TEST(EnhancementOptions, TurningSkippingOffClearsBothPendingSkips) {
    EXPECT_TRUE(cutscene_skipping.load()) << "on by default";
    sequence_skip_pending = true;
    object_skip_pending = true;
    set_cutscene_skipping(true);
    EXPECT_TRUE(sequence_skip_pending.load() && object_skip_pending.load()) << "turning it on keeps them";
    set_cutscene_skipping(false);
    EXPECT_FALSE(cutscene_skipping.load());
    EXPECT_FALSE(sequence_skip_pending.load());
    EXPECT_FALSE(object_skip_pending.load());
    set_cutscene_skipping(true);
    EXPECT_TRUE(cutscene_skipping.load());
}

int captures = 0;
void count_capture() { ++captures; }

TEST(EnhancementOptions, TheCaptureRequestIsStoredAsGiven) {
    EXPECT_EQ(diagnostic_capture_request.load(), nullptr) << "none until the start-up installs one";
    captures = 0; // a repeated run counts afresh
    set_diagnostic_capture_request(count_capture);
    ASSERT_EQ(diagnostic_capture_request.load(), &count_capture);
    diagnostic_capture_request.load()();
    EXPECT_EQ(captures, 1);
    set_diagnostic_capture_request(nullptr);
    EXPECT_EQ(diagnostic_capture_request.load(), nullptr);
}

} // namespace options_test
