// The raster shaders on the software rasteriser with validation on. Every table is hand-worked from
// the RDP's published equations: each row's inputs make the formula give a known 8-bit value, the
// working written beside it. Combiner rows are exact; blender rows may be one step off, since the
// target's blending runs in floating point. The CPU evaluator (raster_model.cpp) is checked over a
// seeded random table, and the specialised modules against the dynamic one.
#include "raster_harness.hpp"
#include "raster_model.hpp"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>

namespace {

using raster_test::Frame;
using raster_test::Modules;
using raster_test::RasterHarness;
using raster_test::Row;
using raster_model::Cycle;
using Rgba8 = std::array<int, 4>;

// The inputs every combiner row sees, as 8-bit values.
constexpr Rgba8 Texel0{11, 21, 31, 41}; // odd, so that the rounding shows
constexpr Rgba8 Texel1{50, 60, 70, 80};
constexpr Rgba8 Prim{200, 100, 50, 150};
constexpr Rgba8 Shade{64, 128, 192, 32};
constexpr Rgba8 Env{90, 180, 240, 128};
constexpr std::array<int, 3> KeyCenter{16, 32, 48};
constexpr std::array<int, 3> KeyScale{80, 96, 112};
constexpr int PrimLodFraction = 77;
constexpr int K4 = 40;
constexpr int K5 = 120;

constexpr uint32_t CycleOne = 0u << 20;
constexpr uint32_t CycleTwo = 1u << 20;
constexpr uint32_t CycleCopy = 2u << 20;
constexpr uint32_t SmoothShading = 1u << 3;
constexpr uint32_t BlendAlways = 1u << 14;

std::array<float, 4> unit(const Rgba8& c) {
    return {c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, c[3] / 255.0f};
}
RE64::float4 unit4(const Rgba8& c) {
    return {c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, c[3] / 255.0f};
}
RE64::float3 unit3(const std::array<int, 3>& c) {
    return {c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f};
}
std::array<uint8_t, 4> bytes(const Rgba8& c) {
    return {uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2]), uint8_t(c[3])};
}

// A row over the common inputs, one-cycle, opaque, with the given combine words.
Row inputsRow(uint32_t ccL, uint32_t ccH, uint32_t omH = CycleOne, uint32_t omL = 0) {
    Row row;
    row.params.ccL = ccL;
    row.params.ccH = ccH;
    row.params.omL = omL;
    row.params.omH = omH;
    row.params.flags = SmoothShading;
    row.rdp.primColor = unit4(Prim);
    row.rdp.envColor = unit4(Env);
    row.rdp.keyCenter = unit3(KeyCenter);
    row.rdp.keyScale = unit3(KeyScale);
    row.rdp.primLOD = {PrimLodFraction / 256.0f, 0.0f};
    row.rdp.convertK[4] = K4;
    row.rdp.convertK[5] = K5;
    row.shade = unit(Shade);
    row.texel0 = bytes(Texel0);
    row.texel1 = bytes(Texel1);
    return row;
}

struct Expected {
    int r, g, b, a;
    int tolerance = 0;
};

void expectRows(const dwg::test::Image& image, const std::vector<std::string>& names, const std::vector<Expected>& expected) {
    ASSERT_EQ(image.width, expected.size());
    for (uint32_t x = 0; x < image.width; x++) {
        SCOPED_TRACE("row " + std::to_string(x) + ": " + names[x]);
        const uint8_t* p = image.pixel(x, 0);
        const Expected& e = expected[x];
        EXPECT_NEAR(p[0], e.r, e.tolerance);
        EXPECT_NEAR(p[1], e.g, e.tolerance);
        EXPECT_NEAR(p[2], e.b, e.tolerance);
        EXPECT_NEAR(p[3], e.a, e.tolerance);
    }
}

class RasterOnGpu : public testing::Test {
protected:
    static void SetUpTestSuite() {
        gpu = re64_test::GpuContext::get();
        if (gpu != nullptr) {
            single = std::make_unique<RasterHarness>(*gpu, 1);
            four = std::make_unique<RasterHarness>(*gpu, 4);
        }
    }
    static void TearDownTestSuite() {
        single.reset();
        four.reset();
    }
    void SetUp() override { ASSERT_NE(gpu, nullptr); }

    static re64_test::GpuContext* gpu;
    static std::unique_ptr<RasterHarness> single;
    static std::unique_ptr<RasterHarness> four;
};
re64_test::GpuContext* RasterOnGpu::gpu = nullptr;
std::unique_ptr<RasterHarness> RasterOnGpu::single;
std::unique_ptr<RasterHarness> RasterOnGpu::four;

// One selector of one field, with the other fields set so that the field's value shows.
struct SelectorRow {
    const char* name;
    char field;    // 'a', 'b', 'c', 'd' of the colour; 'A', 'B', 'C', 'D' of the alpha
    uint32_t code;
    Expected expected;
};

// Colour rows keep alpha at ONE (256, written as 255); alpha rows keep the colour at zero.
// ONE is 256, ZERO a code that reads 0, ENV_ALPHA 128.
const SelectorRow CombinerSelectorRows[] = {
    // d: (0 - 0) x 0 + D = D.
    {"d combined", 'd', 0, {0, 0, 0, 255}},
    {"d texel0", 'd', 1, {11, 21, 31, 255}},
    {"d texel1", 'd', 2, {50, 60, 70, 255}},
    {"d prim", 'd', 3, {200, 100, 50, 255}},
    {"d shade", 'd', 4, {64, 128, 192, 255}},
    {"d env", 'd', 5, {90, 180, 240, 255}},
    {"d one", 'd', 6, {255, 255, 255, 255}}, // 256 clamps to 255
    {"d zero", 'd', 7, {0, 0, 0, 255}},
    // a: (A - 0) x ENV_ALPHA + 0 = (A x 128 + 128) >> 8.
    {"a combined", 'a', 0, {0, 0, 0, 255}},
    {"a texel0", 'a', 1, {6, 11, 16, 255}},       // 1536 >> 8, 2816 >> 8, 4096 >> 8: exact
    {"a texel1", 'a', 2, {25, 30, 35, 255}},      // 6528, 7808, 9088
    {"a prim", 'a', 3, {100, 50, 25, 255}},       // 25728, 12928, 6528
    {"a shade", 'a', 4, {32, 64, 96, 255}},       // 8320, 16512, 24704
    {"a env", 'a', 5, {45, 90, 120, 255}},        // 11648, 23168, 30848
    {"a one", 'a', 6, {128, 128, 128, 255}},      // 32896 >> 8
    {"a zero (8)", 'a', 8, {0, 0, 0, 255}},
    {"a zero (15)", 'a', 15, {0, 0, 0, 255}},
    // b: (ONE - B) x ENV_ALPHA + 0 = ((256 - B) x 128 + 128) >> 8.
    {"b combined", 'b', 0, {128, 128, 128, 255}},
    {"b texel0", 'b', 1, {123, 118, 113, 255}},   // 245, 235, 225: 31488 >> 8 and so on, exact
    {"b texel1", 'b', 2, {103, 98, 93, 255}},     // 206, 196, 186
    {"b prim", 'b', 3, {28, 78, 103, 255}},       // 56, 156, 206
    {"b shade", 'b', 4, {96, 64, 32, 255}},       // 192, 128, 64
    {"b env", 'b', 5, {83, 38, 8, 255}},          // 166, 76, 16
    {"b key centre", 'b', 6, {120, 112, 104, 255}}, // 240, 224, 208
    {"b K4", 'b', 7, {108, 108, 108, 255}},       // 216
    {"b zero (8)", 'b', 8, {128, 128, 128, 255}},
    {"b zero (15)", 'b', 15, {128, 128, 128, 255}},
    // c: (ONE - 0) x C + 0 = (256 x C + 128) >> 8 = C.
    {"c combined", 'c', 0, {0, 0, 0, 255}},
    {"c texel0", 'c', 1, {11, 21, 31, 255}},
    {"c texel1", 'c', 2, {50, 60, 70, 255}},
    {"c prim", 'c', 3, {200, 100, 50, 255}},
    {"c shade", 'c', 4, {64, 128, 192, 255}},
    {"c env", 'c', 5, {90, 180, 240, 255}},
    {"c key scale", 'c', 6, {80, 96, 112, 255}},
    {"c combined alpha", 'c', 7, {0, 0, 0, 255}},
    {"c texel0 alpha", 'c', 8, {41, 41, 41, 255}},
    {"c texel1 alpha", 'c', 9, {80, 80, 80, 255}},
    {"c prim alpha", 'c', 10, {150, 150, 150, 255}},
    {"c shade alpha", 'c', 11, {32, 32, 32, 255}},
    {"c env alpha", 'c', 12, {128, 128, 128, 255}},
    {"c LOD fraction", 'c', 13, {0, 0, 0, 255}},
    {"c prim LOD fraction", 'c', 14, {77, 77, 77, 255}},
    {"c K5", 'c', 15, {120, 120, 120, 255}},
    {"c zero (16)", 'c', 16, {0, 0, 0, 255}},
    {"c zero (31)", 'c', 31, {0, 0, 0, 255}},
    // Alpha D: (0 - 0) x 0 + D.
    {"alpha d combined", 'D', 0, {0, 0, 0, 0}},
    {"alpha d texel0", 'D', 1, {0, 0, 0, 41}},
    {"alpha d texel1", 'D', 2, {0, 0, 0, 80}},
    {"alpha d prim", 'D', 3, {0, 0, 0, 150}},
    {"alpha d shade", 'D', 4, {0, 0, 0, 32}},
    {"alpha d env", 'D', 5, {0, 0, 0, 128}},
    {"alpha d one", 'D', 6, {0, 0, 0, 255}},
    {"alpha d zero", 'D', 7, {0, 0, 0, 0}},
    // Alpha A: (A - 0) x ENV (128) + 0.
    {"alpha a combined", 'A', 0, {0, 0, 0, 0}},
    {"alpha a texel0", 'A', 1, {0, 0, 0, 21}},    // 5376 >> 8, exact
    {"alpha a texel1", 'A', 2, {0, 0, 0, 40}},    // 10368
    {"alpha a prim", 'A', 3, {0, 0, 0, 75}},      // 19328
    {"alpha a shade", 'A', 4, {0, 0, 0, 16}},     // 4224
    {"alpha a env", 'A', 5, {0, 0, 0, 64}},       // 16512
    {"alpha a one", 'A', 6, {0, 0, 0, 128}},      // 32896
    {"alpha a zero", 'A', 7, {0, 0, 0, 0}},
    // Alpha B: (ONE - B) x ENV + 0.
    {"alpha b combined", 'B', 0, {0, 0, 0, 128}},
    {"alpha b texel0", 'B', 1, {0, 0, 0, 108}},   // 215 x 128 + 128 = 27648, exact
    {"alpha b texel1", 'B', 2, {0, 0, 0, 88}},    // 176
    {"alpha b prim", 'B', 3, {0, 0, 0, 53}},      // 106
    {"alpha b shade", 'B', 4, {0, 0, 0, 112}},    // 224
    {"alpha b env", 'B', 5, {0, 0, 0, 64}},       // 128
    {"alpha b one", 'B', 6, {0, 0, 0, 0}},        // 0
    {"alpha b zero", 'B', 7, {0, 0, 0, 128}},
    // Alpha C: (ONE - 0) x C + 0 = C.
    {"alpha c LOD fraction", 'C', 0, {0, 0, 0, 0}},
    {"alpha c texel0", 'C', 1, {0, 0, 0, 41}},
    {"alpha c texel1", 'C', 2, {0, 0, 0, 80}},
    {"alpha c prim", 'C', 3, {0, 0, 0, 150}},
    {"alpha c shade", 'C', 4, {0, 0, 0, 32}},
    {"alpha c env", 'C', 5, {0, 0, 0, 128}},
    {"alpha c prim LOD fraction", 'C', 6, {0, 0, 0, 77}},
    {"alpha c zero", 'C', 7, {0, 0, 0, 0}},
};

// The cycle that shows one selector row.
Cycle cycleFor(const SelectorRow& row) {
    // Colour a, b, c, d zero (a 15, b 15, c 31, d 7); alpha d ONE, the others zero.
    Cycle c{15, 15, 31, 7, 7, 7, 7, 6};
    switch (row.field) {
    case 'd': c.rgbD = row.code; break;
    case 'a': c.rgbA = row.code; c.rgbB = 8; c.rgbC = 12; break;
    case 'b': c.rgbA = 6; c.rgbB = row.code; c.rgbC = 12; break;
    case 'c': c.rgbA = 6; c.rgbB = 8; c.rgbC = row.code; break;
    case 'D': c.alphaD = row.code; break;
    case 'A': c.alphaA = row.code; c.alphaB = 7; c.alphaC = 5; c.alphaD = 7; break;
    case 'B': c.alphaA = 6; c.alphaB = row.code; c.alphaC = 5; c.alphaD = 7; break;
    case 'C': c.alphaA = 6; c.alphaB = 7; c.alphaC = row.code; c.alphaD = 7; break;
    }
    return c;
}

// A cycle that passes COMBINED through: (0 - 0) x 0 + COMBINED.
constexpr Cycle PassThrough{15, 15, 31, 0, 7, 7, 7, 0};

std::vector<Row> selectorRows(bool firstCycle, std::vector<std::string>& names, std::vector<Expected>& expected) {
    std::vector<Row> rows;
    for (const SelectorRow& s : CombinerSelectorRows) {
        uint32_t ccL, ccH;
        if (firstCycle) {
            raster_model::packCombine(cycleFor(s), PassThrough, ccL, ccH);
        } else {
            raster_model::packCombine(PassThrough, cycleFor(s), ccL, ccH);
        }
        rows.push_back(inputsRow(ccL, ccH, firstCycle ? CycleTwo : CycleOne));
        names.push_back(s.name);
        expected.push_back(s.expected);
    }
    return rows;
}

// The second cycle's selectors in one-cycle mode (COMBINED reads 0 there).
TEST_F(RasterOnGpu, EveryCombinerSelectorOfTheSecondCycleInOneCycleMode) {
    std::vector<std::string> names;
    std::vector<Expected> expected;
    const auto rows = selectorRows(false, names, expected);
    expectRows(single->draw(rows, Modules::Dynamic, {}), names, expected);
}

// The first cycle's selectors in two-cycle mode, passed through by the second cycle.
TEST_F(RasterOnGpu, EveryCombinerSelectorOfTheFirstCycleInTwoCycleMode) {
    std::vector<std::string> names;
    std::vector<Expected> expected;
    const auto rows = selectorRows(true, names, expected);
    expectRows(single->draw(rows, Modules::Dynamic, {}), names, expected);
}

// The same first-cycle table with four samples a pixel: every sample is covered, so the resolve
// gives the one-sample values.
TEST_F(RasterOnGpu, CombinerSelectorsAtFourSamples) {
    std::vector<std::string> names;
    std::vector<Expected> expected;
    const auto rows = selectorRows(true, names, expected);
    expectRows(four->draw(rows, Modules::Dynamic, {}), names, expected);
}

TEST_F(RasterOnGpu, CombinerSignClampAndTheSecondCycle) {
    auto words = [](const Cycle& first, const Cycle& second) {
        uint32_t ccL, ccH;
        raster_model::packCombine(first, second, ccL, ccH);
        return std::pair{ccL, ccH};
    };
    const Cycle texel0{15, 15, 31, 1, 7, 7, 7, 3}; // texel0, alpha prim
    struct Case {
        const char* name;
        Cycle first, second;
        uint32_t cycle;
        Expected expected;
    };
    const Case cases[] = {
        // (0 - prim) x ENV_ALPHA + ONE: (-200 x 128 + 65536 + 128) >> 8 = 156; -100: 206; -50: 231.
        {"negative difference", PassThrough, {8, 3, 12, 6, 7, 7, 7, 6}, CycleOne, {156, 206, 231, 255}},
        // (ONE - 0) x prim + env: 200 + 90, 100 + 180, 50 + 240 all clamp to 255.
        {"clamped above", PassThrough, {6, 8, 3, 5, 7, 7, 7, 6}, CycleOne, {255, 255, 255, 255}},
        // (0 - ONE) x prim + 0 = -prim, clamped to 0.
        {"clamped below", PassThrough, {8, 6, 3, 7, 7, 7, 7, 6}, CycleOne, {0, 0, 0, 255}},
        // The issue's own: (prim - 0) x env + 0 with prim 200, env 90: (200 x 90 + 128) >> 8 = 70;
        // (100 x 180 + 128) >> 8 = 70; (50 x 240 + 128) >> 8 = 47.
        {"prim times env", PassThrough, {3, 8, 5, 7, 7, 7, 7, 6}, CycleOne, {70, 70, 47, 255}},
        // Cycle 1 sees cycle 0's texel0 as COMBINED: (COMBINED - 0) x ENV_ALPHA + 0.
        {"second cycle reads combined", texel0, {0, 8, 12, 7, 0, 7, 7, 0}, CycleTwo, {6, 11, 16, 150}},
        // Cycle 1's TEXEL0 is the second tile, its TEXEL1 the first.
        {"second cycle texel0 is texel1", texel0, {15, 15, 31, 1, 7, 7, 7, 1}, CycleTwo, {50, 60, 70, 80}},
        {"second cycle texel1 is texel0", texel0, {15, 15, 31, 2, 7, 7, 7, 2}, CycleTwo, {11, 21, 31, 41}},
        // COMBINED_ALPHA in cycle 1's c: (ONE - 0) x 150 + 0.
        {"second cycle combined alpha", texel0, {6, 8, 7, 7, 7, 7, 7, 6}, CycleTwo, {150, 150, 150, 255}},
    };
    std::vector<Row> rows;
    std::vector<std::string> names;
    std::vector<Expected> expected;
    for (const Case& c : cases) {
        const auto [ccL, ccH] = words(c.first, c.second);
        rows.push_back(inputsRow(ccL, ccH, c.cycle));
        names.push_back(c.name);
        expected.push_back(c.expected);
    }
    expectRows(single->draw(rows, Modules::Dynamic, {}), names, expected);
}

// NOISE in a: (NOISE - 0) x ENV_ALPHA + 0 lies in 0..128 and differs across pixels and frames.
TEST_F(RasterOnGpu, NoiseStaysInItsRangeAndVaries) {
    uint32_t ccL, ccH;
    raster_model::packCombine(PassThrough, {7, 8, 12, 7, 7, 7, 7, 6}, ccL, ccH);
    const std::vector<Row> rows(64, inputsRow(ccL, ccH));
    std::set<int> values;
    for (uint32_t frameCount : {0u, 1u}) {
        Frame frame;
        frame.frameCount = frameCount;
        const auto image = single->draw(rows, Modules::Dynamic, frame);
        for (uint32_t x = 0; x < image.width; x++) {
            const uint8_t* p = image.pixel(x, 0);
            EXPECT_LE(p[0], 128);
            EXPECT_EQ(p[0], p[1]);
            EXPECT_EQ(p[0], p[2]);
            values.insert(p[0] + 256 * int(frameCount));
        }
    }
    EXPECT_GT(values.size(), 64u);
}

// Blender rows: the pixel is prim (200, 100, 50) with alpha ENV_ALPHA 128 (a = 128/255 = 0.50196);
// memory (40, 80, 120); fog (0, 255, 0) with alpha 64 (f = 0.25098); blend colour (255, 0, 255);
// shade alpha 64 (s = 0.25098).
constexpr Rgba8 Memory{40, 80, 120, 255};
constexpr Rgba8 Fog{0, 255, 0, 64};
constexpr Rgba8 BlendColor{255, 0, 255, 0};

Row blenderRow(uint32_t omL, uint32_t cycle) {
    // Colour: (0 - 0) x 0 + prim; alpha: (0 - 0) x 0 + env alpha.
    uint32_t ccL, ccH;
    const Cycle pixel{15, 15, 31, 3, 7, 7, 7, 5};
    raster_model::packCombine(pixel, pixel, ccL, ccH);
    Row row = inputsRow(ccL, ccH, cycle, omL);
    row.shade[3] = 64 / 255.0f;
    row.rdp.fogColor = unit4(Fog);
    row.rdp.blendColor = unit4(BlendColor);
    return row;
}

uint32_t blender(raster_model::BlendCycle first, raster_model::BlendCycle second = {}) {
    return raster_model::packBlender(first, second);
}

TEST_F(RasterOnGpu, BlenderByClassAndCycle) {
    struct Case {
        const char* name;
        uint32_t omL;
        uint32_t cycle;
        Expected expected;
    };
    const Case cases[] = {
        // Without blend-always the one cycle passes P: the pixel itself.
        {"opaque", blender({0, 0, 1, 0}), CycleOne, {200, 100, 50, 128}},
        // P = memory without blend-always: memory only.
        {"memory only", blender({1, 0, 0, 0}), CycleOne, {40, 80, 120, 128}},
        // pixel x a + memory x (1 - a): 100.39 + 19.92, 50.20 + 39.84, 25.10 + 59.76.
        {"over memory by alpha", BlendAlways | blender({0, 0, 1, 0}), CycleOne, {120, 90, 85, 128, 1}},
        // fog x s + pixel x (1 - s): 0 + 149.80, 64.00 + 74.90, 0 + 37.45.
        {"fog by shade alpha", BlendAlways | blender({3, 2, 0, 0}), CycleOne, {150, 139, 37, 128, 1}},
        // blend x f + pixel x (1 - f): 64.00 + 149.80, 0 + 74.90, 64.00 + 37.45.
        {"blend colour by fog alpha", BlendAlways | blender({2, 1, 0, 0}), CycleOne, {214, 75, 101, 128, 1}},
        // A = 0 and B = 0 weigh neither P (the blend colour) nor memory: black.
        {"no weight is black", BlendAlways | blender({2, 3, 1, 3}), CycleOne, {0, 0, 0, 128}},
        // The same in the first of two cycles with P = memory, then the pixel over it by a:
        // black x a + pixel x (1 - a) under P = pixel, M = pixel: the first cycle's black.
        {"no weight on memory, two cycles", BlendAlways | blender({1, 3, 0, 3}, {0, 0, 0, 0}), CycleTwo,
         {0, 0, 0, 128}},
        // B = ONE: (pixel x a + memory) / (a + 1): 140.39 / 1.50196, 130.20 / 1.50196, 145.10 / 1.50196.
        {"memory by one", BlendAlways | blender({0, 0, 1, 2}), CycleOne, {93, 87, 97, 128, 1}},
        // Class 1, both cycles pixel over memory by a: pixel x a^2 + memory x (1 - a^2), a^2 = 0.25197:
        // 50.39 + 29.92, 25.20 + 59.84, 12.60 + 89.76.
        {"class 1", BlendAlways | blender({0, 0, 1, 0}, {0, 0, 1, 0}), CycleTwo, {80, 85, 102, 128, 1}},
        // Class 2: fog over memory by s, then that over memory by a: fog x s a + memory x (1 - s a),
        // s a = 0.12598: 0 + 34.96, 32.13 + 69.92, 0 + 104.88.
        {"class 2", BlendAlways | blender({3, 2, 1, 0}, {0, 0, 1, 0}), CycleTwo, {35, 102, 105, 128, 1}},
        // Fog by s over the pixel, then over memory by a: (149.80, 138.90, 37.45) x a + memory x (1 - a):
        // 75.19 + 19.92, 69.72 + 39.84, 18.80 + 59.76.
        {"fog then over memory", BlendAlways | blender({3, 2, 0, 0}, {0, 0, 1, 0}), CycleTwo, {95, 110, 79, 128, 1}},
        // Without blend-always the second cycle passes its P, the first cycle's fog blend.
        {"fog, second cycle passes", blender({3, 2, 0, 0}, {0, 0, 1, 0}), CycleTwo, {150, 139, 37, 128, 1}},
    };
    std::vector<Row> rows;
    std::vector<std::string> names;
    std::vector<Expected> expected;
    for (const Case& c : cases) {
        rows.push_back(blenderRow(c.omL, c.cycle));
        names.push_back(c.name);
        expected.push_back(c.expected);
    }
    Frame frame;
    frame.memory = unit(Memory);
    expectRows(single->draw(rows, Modules::Dynamic, frame), names, expected);
    expectRows(four->draw(rows, Modules::Dynamic, frame), names, expected);
}

// Alpha compare keeps a pixel whose alpha is not below the blend colour's alpha; a dropped pixel
// leaves memory. Alpha comes from D: prim alpha 150.
TEST_F(RasterOnGpu, AlphaCompareAgainstTheBlendAlpha) {
    uint32_t ccL, ccH;
    raster_model::packCombine(PassThrough, {15, 15, 31, 3, 7, 7, 7, 3}, ccL, ccH);
    struct Case {
        const char* name;
        uint32_t omL;
        int threshold;
        bool kept;
    };
    const Case cases[] = {
        {"below the pixel", 1, 100, true},  {"equal", 1, 150, true},   {"above the pixel", 1, 151, false},
        {"off", 0, 255, true},              {"zero threshold", 1, 0, true},
    };
    std::vector<Row> rows;
    std::vector<std::string> names;
    std::vector<Expected> expected;
    for (const Case& c : cases) {
        Row row = inputsRow(ccL, ccH, CycleOne, c.omL);
        row.rdp.blendColor = {0.0f, 0.0f, 0.0f, c.threshold / 255.0f};
        rows.push_back(row);
        names.push_back(c.name);
        expected.push_back(c.kept ? Expected{200, 100, 50, 150} : Expected{40, 80, 120, 255});
    }
    Frame frame;
    frame.memory = unit(Memory);
    expectRows(single->draw(rows, Modules::Dynamic, frame), names, expected);
}

// With the dither bit the threshold is noise over 0..255: alpha 255 always stays, alpha 128 stays
// on about half of the pixels, alpha 0 only where the noise is 0.
TEST_F(RasterOnGpu, DitheredAlphaCompareUsesANoiseThreshold) {
    auto rowsOf = [](int alpha) {
        uint32_t ccL, ccH;
        raster_model::packCombine(PassThrough, {15, 15, 31, 3, 7, 7, 7, 3}, ccL, ccH);
        Row row = inputsRow(ccL, ccH, CycleOne, 3); // compare on, dither on
        row.rdp.primColor.w = alpha / 255.0f;
        row.rdp.blendColor = {0.0f, 0.0f, 0.0f, 1.0f}; // ignored with dither
        return std::vector<Row>(64, row);
    };
    Frame frame;
    frame.memory = unit(Memory);
    auto kept = [](const dwg::test::Image& image) {
        int count = 0;
        for (uint32_t x = 0; x < image.width; x++) {
            count += image.pixel(x, 0)[0] == 200;
        }
        return count;
    };
    EXPECT_EQ(kept(single->draw(rowsOf(255), Modules::Dynamic, frame)), 64);
    const int half = kept(single->draw(rowsOf(128), Modules::Dynamic, frame));
    EXPECT_GE(half, 16);
    EXPECT_LE(half, 48);
    EXPECT_LE(kept(single->draw(rowsOf(0), Modules::Dynamic, frame)), 4);
}

// Coverage: CVG_DST wrap or save adds one eighth of full coverage to the alpha in memory (64 + 31.875);
// clamp and full write the pixel's alpha. At four samples each covered sample adds the same.
TEST_F(RasterOnGpu, CoverageAddAccumulatesInTheAlphaChannel) {
    uint32_t ccL, ccH;
    raster_model::packCombine(PassThrough, {15, 15, 31, 3, 7, 7, 7, 3}, ccL, ccH);
    const std::pair<const char*, uint32_t> modes[] = {{"clamp", 0}, {"wrap", 1}, {"full", 2}, {"save", 3}};
    std::vector<Row> rows;
    std::vector<std::string> names;
    std::vector<Expected> expected;
    for (const auto& [name, mode] : modes) {
        rows.push_back(inputsRow(ccL, ccH, CycleOne, mode << 8));
        names.push_back(name);
        expected.push_back({200, 100, 50, (mode & 1) ? 96 : 150, 1});
    }
    Frame frame;
    frame.memory = {40 / 255.0f, 80 / 255.0f, 120 / 255.0f, 64 / 255.0f};
    expectRows(single->draw(rows, Modules::Dynamic, frame), names, expected);
    expectRows(four->draw(rows, Modules::Dynamic, frame), names, expected);
}

// A depth row: prim (200, 100, 50) with alpha ONE where kept, memory where dropped.
struct DepthCase {
    const char* name;
    uint32_t omL;
    float z;
    RE64::float2 primDepth;
    uint32_t farClip;
    bool kept;
};

void depthRows(const std::vector<DepthCase>& cases, std::vector<Row>& rows, std::vector<std::string>& names,
               std::vector<Expected>& expected) {
    uint32_t ccL, ccH;
    raster_model::packCombine(PassThrough, {15, 15, 31, 3, 7, 7, 7, 6}, ccL, ccH);
    for (const DepthCase& c : cases) {
        Row row = inputsRow(ccL, ccH, CycleOne, c.omL);
        row.z = c.z;
        row.rdp.primDepth = c.primDepth;
        row.params.simulateF3DEarlyFarClip = c.farClip;
        rows.push_back(row);
        names.push_back(c.name);
        expected.push_back(c.kept ? Expected{200, 100, 50, 255} : Expected{40, 80, 120, 255});
    }
}

constexpr uint32_t PrimitiveSource = 1u << 2;

// Depth: the background holds 0.5. Pipelines compare with less and write.
TEST_F(RasterOnGpu, PrimitiveDepthAndEarlyFarClip) {
    constexpr uint32_t ZCompareUpdate = (1u << 4) | (1u << 5);
    std::vector<Row> rows;
    std::vector<std::string> names;
    std::vector<Expected> expected;
    depthRows({{"nearer", ZCompareUpdate, 0.25f, {}, 0, true},
               {"farther", ZCompareUpdate, 0.75f, {}, 0, false},
               {"farther, primitive depth nearer", ZCompareUpdate | PrimitiveSource, 0.75f, {0.25f, 0.0f}, 0, true},
               {"nearer, primitive depth farther", ZCompareUpdate | PrimitiveSource, 0.25f, {0.75f, 0.0f}, 0, false},
               {"past the far plane, clamped", 0, 1.5f, {}, 0, true},
               {"past the far plane, early far clip", 0, 1.5f, {}, 1, false},
               {"inside, early far clip", 0, 0.9f, {}, 1, true}},
              rows, names, expected);
    Frame frame;
    frame.memory = unit(Memory);
    expectRows(single->draw(rows, Modules::Dynamic, frame), names, expected);
    expectRows(four->draw(rows, Modules::Dynamic, frame), names, expected);
    // Specialised, the primitive-depth rows take the form that writes depth; the others keep the
    // rasterised depth and the device's early depth test, with the same results.
    const std::vector<Row> firstFour(rows.begin(), rows.begin() + 4);
    const std::vector<std::string> firstNames(names.begin(), names.begin() + 4);
    const std::vector<Expected> firstExpected(expected.begin(), expected.begin() + 4);
    expectRows(single->draw(firstFour, Modules::Specialised, frame), firstNames, firstExpected);
}

// Decal: depth compare with Z mode 3 keeps the pixel within the tolerance of the drawn depth (0.5):
// the primitive's delta-Z with a primitive source, else one step of 15-bit depth for a flat
// triangle.
TEST_F(RasterOnGpu, DecalAgainstTheBackgroundDepth) {
    constexpr uint32_t Decal = (1u << 4) | (3u << 10);
    std::vector<Row> rows;
    std::vector<std::string> names;
    std::vector<Expected> expected;
    depthRows({{"on the surface", Decal, 0.5f, {}, 0, true},
               {"within one step", Decal, 0.5f + 1.0f / 65536.0f, {}, 0, true},
               {"in front", Decal, 0.45f, {}, 0, false},
               {"behind", Decal, 0.55f, {}, 0, false},
               {"primitive depth within its delta", Decal | PrimitiveSource, 0.9f, {0.51f, 0.02f}, 0, true},
               {"primitive depth past its delta", Decal | PrimitiveSource, 0.5f, {0.53f, 0.02f}, 0, false},
               {"decal mode without compare draws", 3u << 10, 0.9f, {}, 0, true}},
              rows, names, expected);
    Frame frame;
    frame.memory = unit(Memory);
    frame.depthReadOnly = true;
    expectRows(single->draw(rows, Modules::Dynamic, frame), names, expected);
    expectRows(four->draw(rows, Modules::Dynamic, frame), names, expected);
    expectRows(single->draw(rows, Modules::Specialised, frame), names, expected);
}

// Shade colour: vertex 0 (200, 0, 100, 255), vertices 1 and 2 (0, 200, 100, 55). Smooth shading
// gives half of vertex 0 and a quarter of each other: (100, 100, 100, 155); flat shading vertex 0.
TEST_F(RasterOnGpu, SmoothAndFlatShade) {
    uint32_t ccL, ccH;
    raster_model::packCombine(PassThrough, {15, 15, 31, 4, 7, 7, 7, 4}, ccL, ccH);
    Row smooth = inputsRow(ccL, ccH);
    smooth.shade = unit({200, 0, 100, 255});
    smooth.otherVerticesShade = unit({0, 200, 100, 55});
    Row flatRow = smooth;
    flatRow.params.flags = 0;
    const std::vector<Row> rows = {smooth, flatRow};
    const std::vector<std::string> names = {"smooth", "flat"};
    const std::vector<Expected> expected = {{100, 100, 100, 155, 1}, {200, 0, 100, 255}};
    expectRows(single->draw(rows, Modules::Dynamic, {}), names, expected);
    RasterHarness flatModules(*gpu, 1, true);
    expectRows(flatModules.draw({flatRow}, Modules::Specialised, {}), {"flat, specialised"}, {expected[1]});
    expectRows(single->draw({smooth}, Modules::Specialised, {}), {"smooth, specialised"}, {expected[0]});
}

// The inspector's highlight replaces the colour; the ubershader view tints only the dynamic
// modules' draws halfway to magenta.
TEST_F(RasterOnGpu, HighlightAndUbershaderView) {
    uint32_t ccL, ccH;
    raster_model::packCombine(PassThrough, {15, 15, 31, 3, 7, 7, 7, 6}, ccL, ccH);
    Row plain = inputsRow(ccL, ccH);
    Row highlighted = plain;
    highlighted.highlight = 0xFF8000FFu;
    Frame view;
    view.viewUbershaders = 1;
    expectRows(single->draw({plain, highlighted}, Modules::Dynamic, {}), {"plain", "highlighted"},
               {{200, 100, 50, 255}, {255, 128, 0, 255}});
    // (200 + 255) / 2, 100 / 2, (50 + 255) / 2.
    expectRows(single->draw({plain}, Modules::Dynamic, view), {"tinted"}, {{228, 50, 153, 255, 1}});
    expectRows(single->draw({plain}, Modules::Specialised, view), {"specialised, untinted"}, {{200, 100, 50, 255}});
}

// Out-of-range input, one draw each: selectors past each table read 0 (covered above), a tile
// index past the draw's tiles reads its last tile, a draw without tiles reads zero, and a texture
// index past the table reads the table's last entry (a dummy here: zero).
TEST_F(RasterOnGpu, OutOfRangeTilesAndTexturesAreClamped) {
    uint32_t ccL, ccH;
    raster_model::packCombine(PassThrough, {15, 15, 31, 2, 7, 7, 7, 2}, ccL, ccH); // texel1
    Row oneTile = inputsRow(ccL, ccH);
    oneTile.tileCount = 1;
    Row noTiles = oneTile;
    noTiles.tileCount = 0;
    raster_model::packCombine(PassThrough, {15, 15, 31, 1, 7, 7, 7, 1}, ccL, ccH); // texel0
    Row pastTable = inputsRow(ccL, ccH);
    pastTable.texture0Index = single->capacity() + 5;
    Row copy = inputsRow(ccL, ccH, CycleCopy);
    expectRows(single->draw({oneTile, noTiles, pastTable, copy}, Modules::Dynamic, {}),
               {"texel1 of one tile", "no tiles", "texture index past the table", "copy mode"},
               {{11, 21, 31, 41}, {0, 0, 0, 0}, {0, 0, 0, 0}, {11, 21, 31, 41}});
}

// One row per selector group, drawn by the dynamic modules and by modules specialised for each
// row's description: the images are equal.
TEST_F(RasterOnGpu, SpecialisedModulesDrawAsTheDynamicOne) {
    std::vector<Row> rows;
    uint32_t ccL, ccH;
    raster_model::packCombine({3, 1, 12, 4, 1, 3, 5, 4}, {0, 2, 9, 5, 0, 7, 3, 1}, ccL, ccH);
    rows.push_back(inputsRow(ccL, ccH, CycleTwo)); // both cycles, every input kind
    raster_model::packCombine(PassThrough, {3, 5, 11, 1, 3, 5, 4, 2}, ccL, ccH);
    rows.push_back(inputsRow(ccL, ccH)); // one cycle
    rows.push_back(blenderRow(BlendAlways | blender({3, 2, 1, 0}, {0, 0, 1, 0}), CycleTwo));
    rows.push_back(blenderRow(BlendAlways | blender({0, 0, 1, 0}), CycleOne));
    // No weight on memory in the first cycle, none read in the second: the specialised pipeline
    // does not blend, so the dynamic one must not keep memory either.
    rows.push_back(blenderRow(BlendAlways | blender({1, 3, 0, 3}, {0, 0, 0, 0}), CycleTwo));
    Row compared = inputsRow(ccL, ccH, CycleOne, 1);
    compared.rdp.blendColor.w = 1.0f;
    rows.push_back(compared);
    rows.push_back(inputsRow(ccL, ccH, CycleCopy));
    Frame frame;
    frame.memory = unit(Memory);
    const auto dynamic = single->draw(rows, Modules::Dynamic, frame);
    EXPECT_TRUE(dwg::test::images_match(single->draw(rows, Modules::Specialised, frame), dynamic, 0, "raster-specialised"));
    EXPECT_TRUE(dwg::test::images_match(four->draw(rows, Modules::Specialised, frame), four->draw(rows, Modules::Dynamic, frame),
                                        0, "raster-specialised-4x"));
}

// The CPU evaluator and the GPU agree over a seeded random table of combiners (exact), blenders
// (one step) and alpha compares.
TEST_F(RasterOnGpu, TheCpuEvaluatorAgreesOverARandomTable) {
    std::mt19937 random(20261214);
    auto byte = [&] { return int(random() % 256); };
    auto rgba = [&] { return Rgba8{byte(), byte(), byte(), byte()}; };
    std::vector<Row> rows;
    std::vector<std::string> names;
    std::vector<Expected> expected;
    for (int i = 0; i < 96; i++) {
        raster_model::CombinerInputs in;
        in.texel0 = rgba();
        in.texel1 = rgba();
        in.prim = rgba();
        in.shade = rgba();
        in.env = rgba();
        in.keyCenter = {byte(), byte(), byte()};
        in.keyScale = {byte(), byte(), byte()};
        in.primLodFraction = byte();
        in.k4 = byte() - 128;
        in.k5 = byte() - 128;
        auto cycle = [&] {
            Cycle c{uint32_t(random() % 16), uint32_t(random() % 16), uint32_t(random() % 32), uint32_t(random() % 8),
                    uint32_t(random() % 8), uint32_t(random() % 8), uint32_t(random() % 8), uint32_t(random() % 8)};
            if (c.rgbA == 7) {
                c.rgbA = 3; // NOISE has its own test
            }
            return c;
        };
        const Cycle first = cycle(), second = cycle();
        const bool twoCycle = random() % 2;
        const raster_model::BlendCycle b0{uint32_t(random() % 4), uint32_t(random() % 4), uint32_t(random() % 4),
                                          uint32_t(random() % 4)};
        const raster_model::BlendCycle b1{uint32_t(random() % 4), uint32_t(random() % 4), uint32_t(random() % 4),
                                          uint32_t(random() % 4)};
        const bool always = random() % 2;
        const bool compare = random() % 3 == 0;
        const Rgba8 fog = rgba(), blendColor = rgba();

        uint32_t ccL, ccH;
        raster_model::packCombine(first, second, ccL, ccH);
        Row row;
        row.params = {ccL, ccH, raster_model::packBlender(b0, b1) | (always ? BlendAlways : 0u) | (compare ? 1u : 0u),
                      twoCycle ? CycleTwo : CycleOne, SmoothShading, 0};
        row.rdp.primColor = unit4(in.prim);
        row.rdp.envColor = unit4(in.env);
        row.rdp.fogColor = unit4(fog);
        row.rdp.blendColor = unit4(blendColor);
        row.rdp.keyCenter = unit3(in.keyCenter);
        row.rdp.keyScale = unit3(in.keyScale);
        row.rdp.primLOD = {in.primLodFraction / 256.0f, 0.0f};
        row.rdp.convertK[4] = in.k4;
        row.rdp.convertK[5] = in.k5;
        row.shade = unit(in.shade);
        row.texel0 = bytes(in.texel0);
        row.texel1 = bytes(in.texel1);
        rows.push_back(row);

        const Rgba8 combined = raster_model::combine(first, second, twoCycle, in);
        raster_model::BlenderInputs bin;
        bin.pixel = {combined[0] / 255.0, combined[1] / 255.0, combined[2] / 255.0};
        bin.pixelAlpha = combined[3] / 255.0;
        bin.shadeAlpha = in.shade[3] / 255.0;
        bin.memory = {Memory[0] / 255.0, Memory[1] / 255.0, Memory[2] / 255.0};
        bin.blendColor = {blendColor[0] / 255.0, blendColor[1] / 255.0, blendColor[2] / 255.0};
        bin.fogColor = {fog[0] / 255.0, fog[1] / 255.0, fog[2] / 255.0};
        bin.fogAlpha = fog[3] / 255.0;
        const raster_model::Color out = raster_model::blend(b0, b1, twoCycle, always, bin);
        names.push_back("random " + std::to_string(i));
        if (compare && !raster_model::alphaCompareKeeps(combined[3], blendColor[3])) {
            expected.push_back({Memory[0], Memory[1], Memory[2], Memory[3]});
        } else {
            expected.push_back({int(std::lround(out.r * 255)), int(std::lround(out.g * 255)),
                                int(std::lround(out.b * 255)), combined[3], 1});
        }
    }
    Frame frame;
    frame.memory = unit(Memory);
    expectRows(single->draw(rows, Modules::Dynamic, frame), names, expected);
}

// The vertex stage over four-pixel rows (pixel centres at x = -0.75, -0.25, 0.25 and 0.75 in
// normalised units): the draw's transform, homogeneous and raw positions, and a rectangle's U.
TEST_F(RasterOnGpu, VertexStageTransformsAndRectangleU) {
    uint32_t ccL, ccH;
    raster_model::packCombine(PassThrough, {15, 15, 31, 1, 7, 7, 7, 6}, ccL, ccH); // texel0
    const Row base = inputsRow(ccL, ccH);
    constexpr float Z = 0.5f;
    auto geometry = [&](std::array<std::array<float, 4>, 3> positions) {
        Row::Geometry g;
        g.positions = positions;
        return g;
    };
    // The big triangle (-1, -1), (3, -1), (-1, 3) in raw form, w 1 and w 2.
    const std::array<std::array<float, 4>, 3> big = {{{-1, -1, Z, 1}, {3, -1, Z, 1}, {-1, 3, Z, 1}}};
    const std::array<std::array<float, 4>, 3> bigW2 = {{{-1, -1, Z, 2}, {3, -1, Z, 2}, {-1, 3, Z, 2}}};
    const std::array<std::array<float, 4>, 3> bigClipW2 = {{{-2, -2, Z * 2, 2}, {6, -2, Z * 2, 2}, {-2, 6, Z * 2, 2}}};

    std::vector<Row> rows;
    std::vector<std::array<bool, 4>> drawn;
    // Scaled by (0.5, 1) and moved by (-0.5, 0): x runs from -1 to 1 at the base and the slanted
    // edge crosses the row at x = 0.5.
    Row scaled = base;
    scaled.geometry = geometry(big);
    scaled.geometry->push.screenScale[0] = 0.5f;
    scaled.geometry->push.screenOffset[0] = -0.5f;
    rows.push_back(scaled);
    drawn.push_back({true, true, true, false});
    // The same with w 2: the same coverage.
    Row scaledW2 = scaled;
    scaledW2.geometry->positions = bigW2;
    rows.push_back(scaledW2);
    drawn.push_back({true, true, true, false});
    // Clip-space positions (w 2) moved by 1 in normalised units: the left edge is at x = 0.
    Row homogeneous = base;
    homogeneous.geometry = geometry(bigClipW2);
    homogeneous.geometry->push.homogeneousPosition = 1;
    homogeneous.geometry->push.screenOffset[0] = 1.0f;
    rows.push_back(homogeneous);
    drawn.push_back({false, false, true, true});
    // A rectangle's U from rectU (0, 4) across x -1..1: u = 0.5, 1.5, 2.5, 3.5 reads texels 0 to 3.
    // The triangle (-1, -10), (1, 0), (-1, 10) spans the row from x = -1 to 1.
    Row rectangle = base;
    rectangle.geometry = geometry({{{-1, -10, Z, 1}, {1, 0, Z, 1}, {-1, 10, Z, 1}}});
    rectangle.geometry->push.rectU[0] = 0.0f;
    rectangle.geometry->push.rectU[1] = 4.0f;
    rectangle.texel0Run = {{100, 0, 0, 255}, {0, 100, 0, 255}, {0, 0, 100, 255}};
    rows.push_back(rectangle);
    drawn.push_back({true, true, true, true});

    Frame frame;
    frame.memory = unit(Memory);
    frame.rowWidth = 4;
    const auto image = single->draw(rows, Modules::Dynamic, frame);
    ASSERT_EQ(image.width, 16u);
    const char* names[] = {"scaled", "scaled, w 2", "homogeneous", "rectangle"};
    for (uint32_t r = 0; r < rows.size(); r++) {
        for (uint32_t k = 0; k < 4; k++) {
            SCOPED_TRACE(std::string(names[r]) + ", pixel " + std::to_string(k));
            const uint8_t* p = image.pixel(r * 4 + k, 0);
            std::array<int, 3> want = {Memory[0], Memory[1], Memory[2]};
            if (drawn[r][k]) {
                const std::array<uint8_t, 4> texel = k == 0 || r != 3 ? bytes(Texel0) : rectangle.texel0Run[k - 1];
                want = {texel[0], texel[1], texel[2]};
            }
            EXPECT_EQ(p[0], want[0]);
            EXPECT_EQ(p[1], want[1]);
            EXPECT_EQ(p[2], want[2]);
        }
    }
}

} // namespace

namespace {

// The post-blend noise passes over memory 128: the add pass raises each pixel by a noise value
// 0..7 (times the strength), the same on the three channels, alpha kept; the subtract passes lower
// it likewise; add and subtract draw different noise, so the pair leaves noise around 128; a
// strength of 0 leaves memory.
TEST_F(RasterOnGpu, PostBlendNoisePasses) {
    using namespace RE64;
    const std::vector<Row> rows(64, Row{});
    Frame frame;
    frame.memory = {128 / 255.0f, 128 / 255.0f, 128 / 255.0f, 200 / 255.0f};
    frame.postBlendPixel = PostBlendDitherNoiseAddPSBlobSPIRV;
    frame.postBlendPixelSize = PostBlendDitherNoiseAddPSBlobSPIRV_size;
    const auto added = single->draw(rows, Modules::Dynamic, frame);
    frame.postBlendPixel = PostBlendDitherNoiseSubPSBlobSPIRV;
    frame.postBlendPixelSize = PostBlendDitherNoiseSubPSBlobSPIRV_size;
    frame.postBlendSubtracts = true;
    const auto subtracted = single->draw(rows, Modules::Dynamic, frame);
    frame.postBlendPixel = PostBlendDitherNoiseSubNegativePSBlobSPIRV;
    frame.postBlendPixelSize = PostBlendDitherNoiseSubNegativePSBlobSPIRV_size;
    const auto negative = single->draw(rows, Modules::Dynamic, frame);
    frame.ditherNoiseStrength = 0.0f;
    const auto none = single->draw(rows, Modules::Dynamic, frame);

    std::set<int> addValues;
    int differing = 0;
    for (uint32_t x = 0; x < 64; x++) {
        SCOPED_TRACE(x);
        const uint8_t* a = added.pixel(x, 0);
        const uint8_t* s = subtracted.pixel(x, 0);
        const uint8_t* n = negative.pixel(x, 0);
        EXPECT_GE(a[0], 128);
        EXPECT_LE(a[0], 135);
        EXPECT_LE(s[0], 128);
        EXPECT_GE(s[0], 121);
        EXPECT_LE(n[0], 128);
        EXPECT_GE(n[0], 121);
        for (const uint8_t* p : {a, s, n}) {
            EXPECT_EQ(p[1], p[0]);
            EXPECT_EQ(p[2], p[0]);
            EXPECT_EQ(p[3], 200);
        }
        EXPECT_EQ(none.pixel(x, 0)[0], 128);
        addValues.insert(a[0]);
        differing += (a[0] - 128) != (128 - s[0]);
    }
    EXPECT_GE(addValues.size(), 6u);
    EXPECT_GT(differing, 32);
}

} // namespace
