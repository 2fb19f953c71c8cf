// Modern lighting of the raster pixel stage on the software rasteriser with validation on: point
// lights at worked distances and angles added to the shade colour, which the combiner passes on.
#include "raster_harness.hpp"
#include "raster_model.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace raster_lighting_test {

using raster_test::Frame;
using raster_test::Modules;
using raster_test::RasterHarness;
using raster_test::Row;

// A light at `position` with colour `color` (8-bit units) and attenuation kc, kl, kq.
std::array<float, 12> light(std::array<float, 3> position, std::array<int, 3> color, float kc, float kl, float kq) {
    return {position[0], position[1], position[2], color[0] / 255.0f, color[1] / 255.0f, color[2] / 255.0f,
            0, 0, 0, kc, kl, kq};
}

// An indexed triangle over the row's pixel with the shade pass-through combiner, lit by `count`
// lights from `first`.
Row litRow(uint32_t first, uint32_t count) {
    uint32_t ccL, ccH;
    const raster_model::Cycle shade{15, 15, 31, 4, 7, 7, 7, 4};
    raster_model::packCombine(shade, shade, ccL, ccH);
    Row row;
    row.params = {ccL, ccH, 0, 0, 1u << 3, 0};
    row.shade = {64 / 255.0f, 64 / 255.0f, 64 / 255.0f, 1.0f};
    Row::Geometry g;
    g.positions = {{{-1, -1, 0.5f, 1}, {3, -1, 0.5f, 1}, {-1, 3, 0.5f, 1}}};
    g.push.screenScale[0] = g.push.screenScale[1] = 1.0f;
    g.push.homogeneousPosition = 1;
    g.push.modernLightIndex = first;
    g.push.modernLightCount = count;
    row.geometry = g;
    row.tileCount = 0;
    return row;
}

struct LitRow {
    std::string name;
    uint32_t first, count;
    std::array<float, 3> normal;
    std::array<int, 3> expected;
};

// Every pixel sits at the world origin. Light 0 at (0, 0, 2): d = 2, kc 1 + kq 0.25 x 4 = 2, so
// half its colour (102, 204, 50) times N . L. Light 1 at (2, 0, 0): d = 2, kl 1 x 2 = 2, colour
// (60, 20, 200). Light 2 behind the surface at (0, 0, -3). Shade 64 on every channel.
TEST(RasterLighting, PointLightsAddToTheShade) {
    re64_test::GpuContext* gpu = re64_test::GpuContext::get();
    ASSERT_NE(gpu, nullptr);
    RasterHarness harness(*gpu, 1);
    const float s60 = std::sqrt(3.0f) / 2;
    const LitRow rows[] = {
        {"no lights: the shade as it is", 0, 0, {0, 0, 1}, {64, 64, 64}},
        {"light 0 head on: 64 + (51, 102, 25)", 0, 1, {0, 0, 1}, {115, 166, 89}},
        {"light 0 at 60 degrees: 64 + (51, 102, 25) / 2", 0, 1, {s60, 0, 0.5f}, {90, 115, 77}},
        {"light 1 head on: 64 + (30, 10, 100)", 1, 1, {1, 0, 0}, {94, 74, 164}},
        {"lights 0 and 1 at 45 degrees: 64 + ((51, 102, 25) + (30, 10, 100)) / sqrt 2", 0, 2,
         {1, 0, 1}, {121, 143, 152}},
        {"light 2 behind: nothing", 2, 1, {0, 0, 1}, {64, 64, 64}},
        {"normal not unit length: normalised", 0, 1, {0, 0, 4}, {115, 166, 89}},
    };
    std::vector<Row> drawn;
    Frame frame;
    frame.lights = {light({0, 0, 2}, {102, 204, 50}, 1, 0, 0.25f), light({2, 0, 0}, {60, 20, 200}, 0, 1, 0),
                    light({0, 0, -3}, {255, 255, 255}, 1, 0, 0)};
    for (const LitRow& r : rows) {
        drawn.push_back(litRow(r.first, r.count));
        for (int v = 0; v < 3; v++) {
            frame.worldPositions.push_back({0, 0, 0, 0});
            frame.worldNormals.push_back({r.normal[0], r.normal[1], r.normal[2], 0});
        }
    }
    const auto image = harness.draw(drawn, Modules::Dynamic, frame);
    ASSERT_EQ(image.width, std::size(rows));
    for (uint32_t x = 0; x < image.width; x++) {
        SCOPED_TRACE("row " + std::to_string(x) + ": " + rows[x].name);
        const uint8_t* p = image.pixel(x, 0);
        for (int k = 0; k < 3; k++) {
            // The 45- and 60-degree rows carry an irrational factor; one step either way.
            EXPECT_NEAR(p[k], rows[x].expected[k], 1) << "channel " << k;
        }
    }
    // The specialised modules light the same.
    EXPECT_TRUE(dwg::test::images_match(harness.draw(drawn, Modules::Specialised, frame), image, 0, "raster-lighting"));
}

} // namespace raster_lighting_test
