// Texel sampling of the raster shaders on the software rasteriser with validation on. Each table row
// gives a texture coordinate and tile fields, and the texels that the RDP's documented addressing
// (clamp to the tile, mirror every other period, mask) and filter select, worked beside it. The
// textures hold distinct texels whose differences are multiples of 16, so that every filter at
// quarter- and half-texel points gives a whole 8-bit value. The CPU evaluator
// (raster_texture_model.cpp) is checked over a seeded random table.
#include "raster_harness.hpp"
#include "raster_texture_model.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace raster_sampling_test {

using raster_test::Frame;
using raster_test::Modules;
using raster_test::RasterHarness;
using raster_test::Row;
using raster_test::TableTexture;
using raster_model::Rgba;

constexpr uint32_t Point = 0u << 12;
constexpr uint32_t Filtered = 2u << 12;
constexpr uint32_t CycleCopy = 2u << 20;
constexpr uint32_t TrueBilinear = 1u << 4;
constexpr uint32_t Mirror = 1, Clamp = 2;

// Texture 1: 4 x 4; texture 2: 8 x 2.
Rgba texel4x4(int x, int y) {
    return {16 * x + 64 * y, 64 * x + 16 * y, 255 - (16 * x + 64 * y), 255};
}
Rgba texel8x2(int x, int y) {
    return {16 * x + 128 * y, 240 - 32 * y - 16 * x, 48 + 16 * x, 255 - 16 * y};
}
raster_model::Texture modelTexture(int width, int height, Rgba (*texel)(int, int)) {
    raster_model::Texture t{width, height, {}};
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            t.texels.push_back(texel(x, y));
        }
    }
    return t;
}
TableTexture tableTexture(const raster_model::Texture& t) {
    TableTexture out{uint32_t(t.width), uint32_t(t.height), {}};
    for (const Rgba& c : t.texels) {
        out.texels.push_back({uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2]), uint8_t(c[3])});
    }
    return out;
}
const raster_model::Texture Texture4x4 = modelTexture(4, 4, texel4x4);
const raster_model::Texture Texture8x2 = modelTexture(8, 2, texel8x2);

// The scale a tile's 4-bit shift gives its coordinate: right shifts 0..10, left shifts 5..1 for
// 11..15.
float shiftScale(uint32_t shift) {
    return shift <= 10 ? 1.0f / float(1u << shift) : float(1u << (16 - shift));
}

// Tile fields of one axis as a test writes them.
struct Axis {
    uint32_t mask = 0;
    uint32_t mode = 0; // Mirror, Clamp
    int upperLeft = 0; // 10.2
    int lowerRight = 0;
    uint32_t shift = 0;
    float scale = 1.0f;
    uint32_t texelShift = 0;
    uint32_t texelMask = UINT32_MAX;
};

raster_model::TileAxis modelAxis(const Axis& a) {
    raster_model::TileAxis m;
    m.shift = shiftScale(a.shift);
    m.upperLeft = a.upperLeft;
    m.lowerRight = a.lowerRight;
    m.mask = int(a.mask);
    m.mirror = a.mode & Mirror;
    m.clamp = a.mode & Clamp;
    m.scale = a.scale;
    m.cornerScale = a.scale;
    m.texelShift = int(a.texelShift);
    m.texelMask = a.texelMask;
    return m;
}

struct Sample {
    std::string name;
    uint32_t texture; // 1 the 4 x 4, 2 the 8 x 2
    Axis s, t;
    float u, v;
    uint32_t omH = Point;
    uint32_t flags = 0;
    uint32_t nativeSampler = 0; // in render flags 19-22
};

// The texel pass-through combiner: (0 - 0) x 0 + TEXEL0 on colour and alpha in both cycles.
std::pair<uint32_t, uint32_t> texelCombine() {
    const raster_model::Cycle texel0{15, 15, 31, 1, 7, 7, 7, 1};
    uint32_t ccL, ccH;
    raster_model::packCombine(texel0, texel0, ccL, ccH);
    return {ccL, ccH};
}

Row sampleRow(const Sample& s) {
    Row row;
    const auto [ccL, ccH] = texelCombine();
    row.params = {ccL, ccH, 0, s.omH, (1u << 3) | s.flags | (s.nativeSampler << 19), 0};
    row.uv = {s.u, s.v};
    row.tileCount = 1;
    Row::Tile tile;
    tile.rdp.masks = s.s.mask ? 1u << s.s.mask : 0;
    tile.rdp.maskt = s.t.mask ? 1u << s.t.mask : 0;
    tile.rdp.shifts = shiftScale(s.s.shift);
    tile.rdp.shiftt = shiftScale(s.t.shift);
    tile.rdp.uls = float(s.s.upperLeft);
    tile.rdp.ult = float(s.t.upperLeft);
    tile.rdp.lrs = float(s.s.lowerRight);
    tile.rdp.lrt = float(s.t.lowerRight);
    tile.rdp.cms = s.s.mode;
    tile.rdp.cmt = s.t.mode;
    tile.rdp.nativeSampler = s.nativeSampler;
    tile.gpu.tcScale = {s.s.scale, s.t.scale};
    tile.gpu.ulScale = {s.s.scale, s.t.scale};
    tile.gpu.texelShift[0] = s.s.texelShift;
    tile.gpu.texelShift[1] = s.t.texelShift;
    tile.gpu.texelMask[0] = s.s.texelMask;
    tile.gpu.texelMask[1] = s.t.texelMask;
    tile.gpu.textureIndex = s.texture;
    const raster_model::Texture& t = s.texture == 1 ? Texture4x4 : Texture8x2;
    tile.gpu.textureDimensions = {float(t.width), float(t.height), 1.0f};
    row.tiles = std::array<Row::Tile, 2>{tile, tile};
    return row;
}

Frame samplingFrame() {
    Frame frame;
    frame.textures = {tableTexture(Texture4x4), tableTexture(Texture8x2)};
    return frame;
}

// A worked expectation: texels of the table's texture with their weights.
struct Weighted {
    int x, y;
    double weight;
};
Rgba weighted(const raster_model::Texture& t, const std::vector<Weighted>& parts) {
    std::array<double, 4> sum{};
    for (const Weighted& p : parts) {
        const Rgba& c = t.texels[size_t(p.y) * t.width + p.x];
        for (int k = 0; k < 4; k++) {
            sum[k] += p.weight * c[k];
        }
    }
    return {int(std::lround(sum[0])), int(std::lround(sum[1])), int(std::lround(sum[2])), int(std::lround(sum[3]))};
}

void expectPixels(const dwg::test::Image& image, const std::vector<Sample>& samples, const std::vector<Rgba>& expected,
                  int tolerance = 0) {
    ASSERT_EQ(image.width, expected.size());
    for (uint32_t x = 0; x < image.width; x++) {
        SCOPED_TRACE("row " + std::to_string(x) + ": " + samples[x].name);
        const uint8_t* p = image.pixel(x, 0);
        for (int k = 0; k < 4; k++) {
            EXPECT_NEAR(p[k], expected[x][k], tolerance) << "channel " << k;
        }
    }
}

class RasterSampling : public testing::Test {
protected:
    static void SetUpTestSuite() {
        gpu = re64_test::GpuContext::get();
        if (gpu != nullptr) {
            harness = std::make_unique<RasterHarness>(*gpu, 1);
        }
    }
    static void TearDownTestSuite() { harness.reset(); }
    void SetUp() override { ASSERT_NE(gpu, nullptr); }

    static dwg::test::Image draw(const std::vector<Sample>& samples, Modules modules = Modules::Dynamic) {
        std::vector<Row> rows;
        for (const Sample& s : samples) {
            rows.push_back(sampleRow(s));
        }
        return harness->draw(rows, modules, samplingFrame());
    }

    static re64_test::GpuContext* gpu;
    static std::unique_ptr<RasterHarness> harness;
};
re64_test::GpuContext* RasterSampling::gpu = nullptr;
std::unique_ptr<RasterHarness> RasterSampling::harness;

struct PointRow {
    Sample sample;
    int x, y; // the texel the addressing selects
};

// Point sampling: coordinate s = u x shift - uls / 4 (t likewise), its whole part addressed.
const PointRow PointRows[] = {
    // Wrap: the mask keeps the low bits, negative coordinates included.
    {{"wrap mask 2, s 5.5: 5 & 3 = 1", 1, {2}, {}, 5.5f, 0.5f}, 1, 0},
    {{"wrap mask 2, s -0.5: -1 & 3 = 3", 1, {2}, {}, -0.5f, 0.5f}, 3, 0},
    {{"wrap mask 2, s -6.5: -7 & 3 = 1", 1, {2}, {}, -6.5f, 0.5f}, 1, 0},
    {{"wrap mask 3 on 8 wide, s 9.5: 9 & 7 = 1", 2, {3}, {}, 9.5f, 0.5f}, 1, 0},
    // Mirror: odd periods run backwards.
    {{"mirror mask 2, s 5.5: period 1, 3 - 1 = 2", 1, {2, Mirror}, {}, 5.5f, 0.5f}, 2, 0},
    {{"mirror mask 2, s -0.5: period -1, 3 - 3 = 0", 1, {2, Mirror}, {}, -0.5f, 0.5f}, 0, 0},
    {{"mirror mask 2, s 9.5: period 2, forwards 1", 1, {2, Mirror}, {}, 9.5f, 0.5f}, 1, 0},
    {{"mirror mask 1, s 2.5: period 1, 1 - 0 = 1", 1, {1, Mirror}, {}, 2.5f, 0.5f}, 1, 0},
    {{"mirror mask 3 on 8 wide, s 9.5: 7 - 1 = 6", 2, {3, Mirror}, {}, 9.5f, 0.5f}, 6, 0},
    {{"mirror t mask 2, t 6.5: 3 - 2 = 1", 1, {}, {2, Mirror}, 0.5f, 6.5f}, 0, 1},
    {{"mirror t mask 1 on 2 high, t 2.5: 1 - 0 = 1", 2, {}, {1, Mirror}, 0.5f, 2.5f}, 0, 1},
    // Clamp to the tile: lrs - uls = 8 (two texels past the first), so 0..2.
    {{"clamp s 3.5 to 2", 1, {0, Clamp, 0, 8}, {}, 3.5f, 0.5f}, 2, 0},
    {{"clamp s -2.5 to 0", 1, {0, Clamp, 0, 8}, {}, -2.5f, 0.5f}, 0, 0},
    {{"clamp t 5 to lrt 4 / 4 = 1", 2, {}, {0, Clamp, 0, 4}, 0.5f, 5.0f}, 0, 1},
    {{"clamp then mask 1: s 3.5 to 2, 2 & 1 = 0", 1, {1, Clamp, 0, 8}, {}, 3.5f, 0.5f}, 0, 0},
    {{"clamp then mirror mask 1: s 3.5 to 3, 1 - 1 = 0", 1, {1, Clamp | Mirror, 0, 12}, {}, 3.5f, 0.5f}, 0, 0},
    {{"clamp and mask inside the tile: s 1.5, 1 & 1 = 1", 1, {1, Clamp, 0, 8}, {}, 1.5f, 0.5f}, 1, 0},
    // Shifts: right shifts scale by 1/2^n, 11..15 by 32..2.
    {{"shift 1, mask 2: 13 x 0.5 = 6.5, 6 & 3 = 2", 1, {2, 0, 0, 0, 1}, {}, 13.0f, 0.5f}, 2, 0},
    {{"shift 2 on t: 9 / 4 = 2.25", 1, {}, {0, 0, 0, 0, 2}, 0.5f, 9.0f}, 0, 2},
    {{"shift 15 (x2), mask 2: 3.25 x 2 = 6.5, 6 & 3 = 2", 1, {2, 0, 0, 0, 15}, {}, 3.25f, 0.5f}, 2, 0},
    {{"shift 14 (x4), mask 3: 2.5 x 4 = 10, 10 & 7 = 2", 2, {3, 0, 0, 0, 14}, {}, 2.5f, 0.5f}, 2, 0},
    // The upper-left corner moves the tile's origin.
    {{"uls 4 (1 texel): 2.5 - 1 = 1.5", 1, {0, 0, 4, 0}, {}, 2.5f, 0.5f}, 1, 0},
    {{"uls 8 with clamp: 1.5 - 2 = -0.5 clamps to 0", 1, {0, Clamp, 8, 20}, {}, 1.5f, 0.5f}, 0, 0},
    {{"ult 4, mask 2: 0.5 - 1 = -0.5, -1 & 3 = 3", 1, {}, {2, 0, 4, 0}, 0.5f, 0.5f}, 0, 3},
    // Tile copies: the copy's texel shift and mask pick its texel.
    {{"copy texel shift 1: 5 >> 1 = 2", 2, {0, 0, 0, 0, 0, 1.0f, 1}, {}, 5.5f, 0.5f}, 2, 0},
    {{"copy texel mask 1: 3 & 1 = 1", 2, {0, 0, 0, 0, 0, 1.0f, 0, 1}, {}, 3.5f, 0.5f}, 1, 0},
    {{"copy texel shift 1, mask 3: 13 >> 1 = 6, 6 & 3 = 2", 2, {0, 0, 0, 0, 0, 1.0f, 1, 3}, {}, 13.5f, 0.5f}, 2, 0},
    {{"copy scale 2, uls 4: 2.25 x 2 - 1 x 2 = 2.5", 2, {0, 0, 4, 0, 0, 2.0f}, {}, 2.25f, 0.5f}, 2, 0},
    // Past the texture without a mask or clamp: the texture's edge.
    {{"no mask or clamp, s 9.5: the edge 3", 1, {}, {}, 9.5f, 0.5f}, 3, 0},
    {{"no mask or clamp, t -3: the edge 0", 1, {}, {}, 1.5f, -3.0f}, 1, 0},
};

TEST_F(RasterSampling, PointAddressingByHand) {
    std::vector<Sample> samples;
    std::vector<Rgba> expected;
    for (const PointRow& row : PointRows) {
        samples.push_back(row.sample);
        expected.push_back(row.sample.texture == 1 ? texel4x4(row.x, row.y) : texel8x2(row.x, row.y));
    }
    expectPixels(draw(samples), samples, expected);
}

struct FilterRow {
    Sample sample;
    std::vector<Weighted> texels;
};

// Bilinear: (1 - fs)(1 - ft) T00 + fs (1 - ft) T10 + (1 - fs) ft T01 + fs ft T11. Three-point: the
// triangle of T00 when fs + ft < 1, T00 + fs (T10 - T00) + ft (T01 - T00); else
// T11 + (1 - fs)(T01 - T11) + (1 - ft)(T10 - T11).
const uint32_t Bilinear = Filtered, BilinearFlag = TrueBilinear;
const FilterRow FilterRows[] = {
    {{"bilinear (1.25, 1.25)", 1, {}, {}, 1.25f, 1.25f, Bilinear, BilinearFlag},
     {{1, 1, 9 / 16.0}, {2, 1, 3 / 16.0}, {1, 2, 3 / 16.0}, {2, 2, 1 / 16.0}}},
    {{"bilinear (1.5, 1.0): half of (1,1) and (2,1)", 1, {}, {}, 1.5f, 1.0f, Bilinear, BilinearFlag},
     {{1, 1, 0.5}, {2, 1, 0.5}}},
    {{"bilinear (0.75, 2.5)", 1, {}, {}, 0.75f, 2.5f, Bilinear, BilinearFlag},
     {{0, 2, 1 / 8.0}, {1, 2, 3 / 8.0}, {0, 3, 1 / 8.0}, {1, 3, 3 / 8.0}}},
    {{"bilinear wrap mask 2, s 3.5: texels 3 and 4 & 3 = 0", 1, {2}, {}, 3.5f, 0.0f, Bilinear, BilinearFlag},
     {{3, 0, 0.5}, {0, 0, 0.5}}},
    {{"bilinear mirror mask 2, s 3.5: texels 3 and 7 - 4 = 3", 1, {2, Mirror}, {}, 3.5f, 0.0f, Bilinear, BilinearFlag},
     {{3, 0, 1.0}}},
    {{"bilinear clamp lrs 8, s 2.5: texels 2 and 2", 1, {0, Clamp, 0, 8}, {}, 2.5f, 0.0f, Bilinear, BilinearFlag},
     {{2, 0, 1.0}}},
    {{"bilinear mask 3 on 8 wide, s -0.25: -1 & 7 = 7 by 0.25, 0 by 0.75", 2, {3}, {}, -0.25f, 0.0f, Bilinear, BilinearFlag},
     {{7, 0, 0.25}, {0, 0, 0.75}}},
    {{"three-point (1.25, 1.25): 0.5 T00, 0.25 T10, 0.25 T01", 1, {}, {}, 1.25f, 1.25f, Filtered},
     {{1, 1, 0.5}, {2, 1, 0.25}, {1, 2, 0.25}}},
    {{"three-point (1.75, 1.5): 0.25 T11, 0.25 T01, 0.5 T10", 1, {}, {}, 1.75f, 1.5f, Filtered},
     {{2, 2, 0.25}, {1, 2, 0.25}, {2, 1, 0.5}}},
    {{"three-point (1.5, 1.5): fs + ft = 1, half T01 and T10", 1, {}, {}, 1.5f, 1.5f, Filtered},
     {{1, 2, 0.5}, {2, 1, 0.5}}},
    {{"three-point (2.25, 0.5) on 8 x 2", 2, {}, {}, 2.25f, 0.5f, Filtered},
     {{2, 0, 0.25}, {3, 0, 0.25}, {2, 1, 0.5}}},
    {{"filter in copy mode points: (1.5, 1.5) reads (1, 1)", 1, {}, {}, 1.5f, 1.5f, Filtered | CycleCopy, BilinearFlag},
     {{1, 1, 1.0}}},
};

TEST_F(RasterSampling, BilinearAndThreePointByHand) {
    std::vector<Sample> samples;
    std::vector<Rgba> expected;
    for (const FilterRow& row : FilterRows) {
        samples.push_back(row.sample);
        expected.push_back(weighted(row.sample.texture == 1 ? Texture4x4 : Texture8x2, row.texels));
    }
    expectPixels(draw(samples), samples, expected);
}

// Bad input: a texture index past the table reads the table's last entry (a dummy, black); a mask
// past ten bits samples as ten bits.
TEST_F(RasterSampling, OutOfRangeTileFieldsAreClamped) {
    Sample pastTable{"texture index past the table", 1, {}, {}, 1.5f, 1.5f};
    Row row = sampleRow(pastTable);
    (*row.tiles)[0].gpu.textureIndex = harness->capacity() + 3;
    Sample wideMask{"mask 15: as 10, s 1029.5 -> 1029 mod 1024 = 5, the edge 3", 1, {15}, {}, 1029.5f, 0.5f};
    const auto image = harness->draw({row, sampleRow(wideMask)}, Modules::Dynamic, samplingFrame());
    expectPixels(image, {pastTable, wideMask}, {{0, 0, 0, 0}, texel4x4(3, 0)});
}

// The CPU evaluator and the GPU agree over a seeded random table of tile states and filters.
TEST_F(RasterSampling, TheCpuEvaluatorAgreesOverARandomTable) {
    std::mt19937 random(1214);
    auto pick = [&](uint32_t n) { return uint32_t(random() % n); };
    std::vector<Sample> samples;
    std::vector<Rgba> expected;
    const uint32_t shifts[] = {0, 1, 2, 14, 15};
    for (int i = 0; i < 96; i++) {
        Sample s;
        s.name = "random " + std::to_string(i);
        s.texture = 1 + pick(2);
        for (Axis* a : {&s.s, &s.t}) {
            a->mask = pick(4);
            a->mode = pick(4);
            a->upperLeft = int(pick(16));
            a->lowerRight = a->upperLeft + int(pick(24));
            a->shift = shifts[pick(5)];
        }
        s.u = (int(pick(512)) - 256) / 32.0f;
        s.v = (int(pick(512)) - 256) / 32.0f;
        const uint32_t filter = pick(3);
        s.omH = filter == 0 ? Point : Filtered;
        s.flags = filter == 1 ? TrueBilinear : 0;
        samples.push_back(s);
        const auto f = filter == 0 ? raster_model::Filter::Point
                                   : filter == 1 ? raster_model::Filter::Bilinear : raster_model::Filter::ThreePoint;
        expected.push_back(raster_model::sampleTile(s.texture == 1 ? Texture4x4 : Texture8x2, modelAxis(s.s),
                                                    modelAxis(s.t), s.u, s.v, f));
    }
    // Filtered values sit on whole numbers or halves; the GPU's float arithmetic may round a half
    // the other way.
    expectPixels(draw(samples), samples, expected, 1);
}

// One row per addressing and filter group, drawn by the dynamic modules and by modules
// specialised for each row's description: the images are equal.
TEST_F(RasterSampling, SpecialisedModulesSampleAsTheDynamicOne) {
    const std::vector<Sample> samples = {
        {"point wrap", 1, {2}, {2, Mirror}, 5.5f, 6.5f},
        {"point clamp", 1, {0, Clamp, 0, 8}, {}, 3.5f, 0.5f},
        {"bilinear", 1, {}, {}, 1.25f, 1.25f, Bilinear, BilinearFlag},
        {"three-point", 1, {}, {}, 1.75f, 1.5f, Filtered},
        {"tile copy", 2, {0, 0, 0, 0, 0, 1.0f, 1, 3}, {}, 13.5f, 0.5f},
    };
    EXPECT_TRUE(dwg::test::images_match(draw(samples, Modules::Specialised), draw(samples), 0, "raster-sampling-specialised"));
}

} // namespace raster_sampling_test

namespace raster_sampling_test {

// Level of detail over a two-tile chain of solid colours, tile 0 A and tile 1 B, with the combiner
// (TEXEL1 - TEXEL0) x LOD_FRACTION + TEXEL0. Each row is a 4 x 4 block whose texture coordinate
// moves `scale` texels a pixel on both axes: lod = scale, level floor(log2 lod), fraction
// (lod / 2^level - 1) x 256; past the last tile the level stays and the fraction is full.
TEST_F(RasterSampling, LevelOfDetailSelectsAndBlendsTiles) {
    constexpr Rgba A{200, 40, 100, 255}, B{40, 200, 20, 255};
    Frame frame = samplingFrame();
    frame.textures.push_back({1, 1, {{200, 40, 100, 255}}}); // index 3
    frame.textures.push_back({1, 1, {{40, 200, 20, 255}}});  // index 4
    frame.rowWidth = 4;
    frame.rowHeight = 4;
    struct LodRow {
        const char* name;
        float scale;
        bool lod;
        Rgba expected;
    };
    const LodRow rows[] = {
        {"scale 1: level 0, fraction 0: A", 1.0f, true, A},
        {"scale 1.5: level 0, fraction 128: ((B - A) x 128 + A x 256 + 128) >> 8", 1.5f, true, {120, 120, 60, 255}},
        {"scale 2: level 1, the last: B", 2.0f, true, B},
        {"scale 4: past the last level: B", 4.0f, true, B},
        {"scale 0.5: magnified, level 0: A", 0.5f, true, A},
        {"scale 2 without the LOD flag: fraction 0, A", 2.0f, false, A},
    };
    uint32_t ccL, ccH;
    const raster_model::Cycle blend{2, 1, 13, 1, 2, 1, 0, 1};
    raster_model::packCombine(blend, blend, ccL, ccH);
    std::vector<Row> drawn;
    for (const LodRow& r : rows) {
        Row row;
        row.params = {ccL, ccH, 0, 0, (1u << 3) | (r.lod ? 1u << 7 : 0u), 0};
        row.tileCount = 2;
        Row::Tile tile;
        tile.rdp.shifts = tile.rdp.shiftt = 1.0f;
        tile.gpu.textureIndex = 3;
        tile.gpu.textureDimensions = {1.0f, 1.0f, 1.0f};
        Row::Tile second = tile;
        second.gpu.textureIndex = 4;
        row.tiles = std::array<Row::Tile, 2>{tile, second};
        // x runs -1..3 over 8 pixels, y likewise: U 0..8 x scale moves `scale` a pixel.
        Row::Geometry g;
        g.positions = {{{-1, -1, 0.5f, 1}, {3, -1, 0.5f, 1}, {-1, 3, 0.5f, 1}}};
        g.uvs = {{{0, 0}, {8 * r.scale, 0}, {0, 8 * r.scale}}};
        row.geometry = g;
        drawn.push_back(row);
    }
    const auto image = harness->draw(drawn, Modules::Dynamic, frame);
    ASSERT_EQ(image.width, 4 * std::size(rows));
    for (uint32_t r = 0; r < std::size(rows); r++) {
        SCOPED_TRACE(std::string("row ") + std::to_string(r) + ": " + rows[r].name);
        for (uint32_t x = 4 * r; x < 4 * r + 4; x++) {
            const uint8_t* p = image.pixel(x, 0);
            for (int k = 0; k < 4; k++) {
                EXPECT_EQ(p[k], rows[r].expected[k]) << "pixel " << x << ", channel " << k;
            }
        }
    }
    EXPECT_TRUE(dwg::test::images_match(harness->draw(drawn, Modules::Specialised, frame), image, 0, "raster-lod"));
}

} // namespace raster_sampling_test

namespace raster_sampling_test {

// A 2x replacement (8 x 8, colour (32x, 32y, 100)) of a native 4 x 4 texture whose alpha is
// 10 + 16 (x + 4y): with original alpha (GPU tile flags 1 and 6) the colour comes from the
// replacement at the replacement's coordinate and the alpha from the native texture at the
// native one.
TEST_F(RasterSampling, ReplacementWithOriginalAlpha) {
    Frame frame = samplingFrame();
    TableTexture native{4, 4, {}}, replacement{8, 8, {}};
    for (int y = 0; y < 4; y++) {
        for (int x = 0; x < 4; x++) {
            native.texels.push_back({1, 2, 3, uint8_t(10 + 16 * (x + 4 * y))});
        }
    }
    for (int y = 0; y < 8; y++) {
        for (int x = 0; x < 8; x++) {
            replacement.texels.push_back({uint8_t(32 * x), uint8_t(32 * y), 100, 255});
        }
    }
    frame.textures.push_back(native);      // index 3
    frame.textures.push_back(replacement); // index 4
    struct Case {
        const char* name;
        float u, v;
        uint32_t omH, flags, tileFlags;
        Rgba expected;
    };
    const Case cases[] = {
        {"point (1.5, 2.5): replacement (3, 5), native alpha (1, 2) = 154", 1.5f, 2.5f, Point, 0, 0x42,
         {96, 160, 100, 154}},
        {"bilinear (1.25, 1.25): replacement around (2.5, 2.5); native alpha 9/16 x 90 + 3/16 x (106 + 154) + "
         "1/16 x 170 = 110",
         1.25f, 1.25f, Filtered, TrueBilinear, 0x42, {80, 80, 100, 110}},
        {"without original alpha: the replacement's alpha", 1.5f, 2.5f, Point, 0, 0x02, {96, 160, 100, 255}},
    };
    std::vector<Row> rows;
    std::vector<Sample> names;
    std::vector<Rgba> expected;
    for (const Case& c : cases) {
        Sample s{c.name, 1, {}, {}, c.u, c.v, c.omH, c.flags};
        Row row = sampleRow(s);
        for (Row::Tile& tile : *row.tiles) {
            tile.gpu.textureIndex = 4;
            tile.gpu.tcScale = {2.0f, 2.0f};
            tile.gpu.ulScale = {2.0f, 2.0f};
            tile.gpu.textureDimensions = {8.0f, 8.0f, 1.0f};
            tile.gpu.flags = c.tileFlags;
            tile.gpu.originalAlphaTextureIndex = 3;
        }
        rows.push_back(row);
        names.push_back(s);
        expected.push_back(c.expected);
    }
    expectPixels(harness->draw(rows, Modules::Dynamic, frame), names, expected);
}

} // namespace raster_sampling_test

namespace raster_sampling_test {

// An atlas replacement (GPU tile flag 1, cell width 16 in bits 9-16) over a 64 x 1 texture of
// R = 4x, G = 255 - 4x: bilinear filtering never reads past the cell of the texel the coordinate
// falls in, where the same texture without the cell width blends across.
TEST_F(RasterSampling, AtlasCellsBoundTheFilter) {
    Frame frame = samplingFrame();
    TableTexture atlas{64, 1, {}};
    for (int x = 0; x < 64; x++) {
        atlas.texels.push_back({uint8_t(4 * x), uint8_t(255 - 4 * x), 0, 255});
    }
    frame.textures.push_back(atlas); // index 3
    struct Case {
        const char* name;
        float u;
        uint32_t cellWidth;
        Rgba expected;
    };
    const Case cases[] = {
        {"15.5 in cell 0: texel 16 is cell 1's, so texel 15 alone", 15.5f, 16, {60, 195, 0, 255}},
        {"15.5 without cells: half of 15 and 16", 15.5f, 0, {62, 193, 0, 255}},
        {"16.5 inside cell 1: half of 16 and 17", 16.5f, 16, {66, 189, 0, 255}},
        {"47.75 at the end of cell 2: texel 47 alone", 47.75f, 16, {188, 67, 0, 255}},
    };
    std::vector<Row> rows;
    std::vector<Sample> names;
    std::vector<Rgba> expected;
    for (const Case& c : cases) {
        Sample s{c.name, 1, {}, {}, c.u, 0.0f, Filtered, TrueBilinear};
        Row row = sampleRow(s);
        for (Row::Tile& tile : *row.tiles) {
            tile.gpu.textureIndex = 3;
            tile.gpu.textureDimensions = {64.0f, 1.0f, 1.0f};
            tile.gpu.flags = 2u | (c.cellWidth << 9);
        }
        rows.push_back(row);
        names.push_back(s);
        expected.push_back(c.expected);
    }
    expectPixels(harness->draw(rows, Modules::Dynamic, frame), names, expected);
}

} // namespace raster_sampling_test
