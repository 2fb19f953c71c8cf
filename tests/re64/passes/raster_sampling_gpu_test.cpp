// Texel sampling of the raster shaders on the software rasteriser with validation on. Each table row
// gives a texture coordinate and tile fields, and the texels that the RDP's documented addressing
// (clamp to the tile, mirror every other period, mask) and filter select, worked beside it. The
// textures hold distinct texels whose differences are multiples of 16, so that every filter at
// quarter- and half-texel points gives a whole 8-bit value. Raw-TMEM tiles read the hand-laid
// TMEM of tmem_texels.hpp. The CPU evaluator (raster_texture_model.cpp) is checked over seeded
// random tables.
#include "raster_harness.hpp"
#include "raster_texture_model.hpp"
#include "tmem_texels.hpp"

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
    // A raw-TMEM tile (GPU tile flag 3) over the frame's TMEM, with the draw's palette mode.
    bool tmem = false;
    RE64::TexelFormats::TMEMTile tmemTile{};
    uint32_t tlutMode = 0;
};

// The sampling frame's table: 1 the 4 x 4, 2 the 8 x 2, then the hand-laid TMEM.
constexpr uint32_t TmemIndex = 3;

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
    if (s.tmem) {
        tile.rdp.fmt = s.tmemTile.fmt;
        tile.rdp.siz = s.tmemTile.siz;
        tile.rdp.stride = s.tmemTile.stride;
        tile.rdp.address = s.tmemTile.address;
        tile.rdp.palette = s.tmemTile.palette;
        tile.gpu.flags = 8;
        tile.gpu.textureIndex = TmemIndex;
        row.params.omH |= s.tlutMode << 14;
    }
    row.tiles = std::array<Row::Tile, 2>{tile, tile};
    return row;
}

Frame samplingFrame() {
    Frame frame;
    frame.textures = {tableTexture(Texture4x4), tableTexture(Texture8x2)};
    frame.tmemTextures = {tmem_texels::image()};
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
    Sample paletted{"raw TMEM CI4 with a palette, three-point", 1, {}, {}, 0.75f, 0.25f, Filtered};
    paletted.tmem = true;
    paletted.tmemTile = {2, 0, 8, 0x480, 3};
    paletted.tlutMode = 2;
    const std::vector<Sample> samples = {
        {"point wrap", 1, {2}, {2, Mirror}, 5.5f, 6.5f},
        {"point clamp", 1, {0, Clamp, 0, 8}, {}, 3.5f, 0.5f},
        {"bilinear", 1, {}, {}, 1.25f, 1.25f, Bilinear, BilinearFlag},
        {"three-point", 1, {}, {}, 1.75f, 1.5f, Filtered},
        {"tile copy", 2, {0, 0, 0, 0, 0, 1.0f, 1, 3}, {}, 13.5f, 0.5f},
        paletted,
    };
    EXPECT_TRUE(dwg::test::images_match(draw(samples, Modules::Specialised), draw(samples), 0, "raster-sampling-specialised"));
}

} // namespace raster_sampling_test

namespace raster_sampling_test {

// A row of 4 x 4 pixels over which the texture coordinate moves `step` texels a pixel on both
// axes (x runs -1..3 over 8 pixels, U 0..8 x step), reading tile `tile` through the combiner
// `combine`.
Row steppedRow(float step, uint32_t flags, const std::pair<uint32_t, uint32_t>& combine,
               const std::array<Row::Tile, 2>& tiles, uint32_t omH = 0) {
    Row row;
    row.params = {combine.first, combine.second, 0, omH, (1u << 3) | flags, 0};
    row.tileCount = 2;
    row.tiles = tiles;
    Row::Geometry g;
    g.positions = {{{-1, -1, 0.5f, 1}, {3, -1, 0.5f, 1}, {-1, 3, 0.5f, 1}}};
    g.uvs = {{{0, 0}, {8 * step, 0}, {0, 8 * step}}};
    row.geometry = g;
    return row;
}

void expectBlocks(const dwg::test::Image& image, const std::vector<std::string>& names, const std::vector<Rgba>& expected) {
    ASSERT_EQ(image.width, 4 * expected.size());
    for (uint32_t r = 0; r < expected.size(); r++) {
        SCOPED_TRACE("row " + std::to_string(r) + ": " + names[r]);
        for (uint32_t x = 4 * r; x < 4 * r + 4; x++) {
            const uint8_t* p = image.pixel(x, 0);
            for (int k = 0; k < 4; k++) {
                EXPECT_EQ(p[k], expected[r][k]) << "pixel " << x << ", channel " << k;
            }
        }
    }
}

// Rows of 4 x 4 blocks with their names and worked values, drawn in one image.
struct BlockTable {
    std::vector<Row> rows;
    std::vector<std::string> names;
    std::vector<Rgba> expected;
    void add(Row row, std::string name, const Rgba& value) {
        rows.push_back(std::move(row));
        names.push_back(std::move(name));
        expected.push_back(value);
    }
    void check(RasterHarness& harness, const Frame& frame) const {
        expectBlocks(harness.draw(rows, Modules::Dynamic, frame), names, expected);
    }
};

// The two-tile chain of solid colours of the level-of-detail tests, tile 0 A and tile 1 B (table
// indices 3 and 4), and the combiner (TEXEL1 - TEXEL0) x LOD_FRACTION + TEXEL0.
constexpr Rgba LodA{200, 40, 100, 255}, LodB{40, 200, 20, 255}, LodHalf{120, 120, 60, 255};
Frame lodFrame() {
    Frame frame = samplingFrame();
    frame.textures.push_back({1, 1, {{200, 40, 100, 255}}}); // index 3
    frame.textures.push_back({1, 1, {{40, 200, 20, 255}}});  // index 4
    frame.rowWidth = 4;
    frame.rowHeight = 4;
    return frame;
}
std::array<Row::Tile, 2> lodChain() {
    Row::Tile first;
    first.rdp.shifts = first.rdp.shiftt = 1.0f;
    first.gpu.tcScale = first.gpu.ulScale = {1.0f, 1.0f};
    first.gpu.texelMask[0] = first.gpu.texelMask[1] = UINT32_MAX;
    first.gpu.textureIndex = 3;
    first.gpu.textureDimensions = {1.0f, 1.0f, 1.0f};
    Row::Tile second = first;
    second.gpu.textureIndex = 4;
    return {first, second};
}
std::pair<uint32_t, uint32_t> lodCombine() {
    uint32_t ccL, ccH;
    const raster_model::Cycle blend{2, 1, 13, 1, 2, 1, 0, 1};
    raster_model::packCombine(blend, blend, ccL, ccH);
    return {ccL, ccH};
}
constexpr uint32_t LodFlag = 1u << 7, ScaleLodFlag = 1u << 28;
struct LodCase {
    const char* name;
    float step;     // texels a pixel
    uint32_t flags; // render flags beyond smooth shading
    Rgba expected;
};
BlockTable lodTable(std::initializer_list<LodCase> cases) {
    BlockTable table;
    for (const LodCase& c : cases) {
        table.add(steppedRow(c.step, c.flags, lodCombine(), lodChain()), c.name, c.expected);
    }
    return table;
}

// Level of detail over the chain: each row is a 4 x 4 block whose texture coordinate moves
// `scale` texels a pixel on both axes: lod = scale, level floor(log2 lod), fraction
// (lod / 2^level - 1) x 256; past the last tile the level stays and the fraction is full.
TEST_F(RasterSampling, LevelOfDetailSelectsAndBlendsTiles) {
    const BlockTable table = lodTable({
        {"scale 1: level 0, fraction 0: A", 1.0f, LodFlag, LodA},
        {"scale 1.5: level 0, fraction 128: ((B - A) x 128 + A x 256 + 128) >> 8", 1.5f, LodFlag, LodHalf},
        {"scale 2: level 1, the last: B", 2.0f, LodFlag, LodB},
        {"scale 4: past the last level: B", 4.0f, LodFlag, LodB},
        {"scale 0.5: magnified, level 0: A", 0.5f, LodFlag, LodA},
        {"scale 2 without the LOD flag: fraction 0, A", 2.0f, 0, LodA},
    });
    const Frame frame = lodFrame();
    const auto image = harness->draw(table.rows, Modules::Dynamic, frame);
    expectBlocks(image, table.names, table.expected);
    EXPECT_TRUE(dwg::test::images_match(harness->draw(table.rows, Modules::Specialised, frame), image, 0, "raster-lod"));
}

} // namespace raster_sampling_test

namespace raster_sampling_test {

// A 2x replacement (8 x 8, colour (32x, 32y, 100)) of a native 4 x 4 texture whose alpha is
// 10 + 16 (x + 4y): with original alpha (GPU tile flags 1 and 6) the colour comes from the
// replacement at the replacement's coordinate and the alpha from the native texture at the
// native one. The native texture as raw TMEM (flag 7): a 4 x 4 IA8 tile at 0x600 whose texel
// (x, y) has alpha (x + 4y) x 17. With the native texture's opaque flag (8 without 7) the alpha is
// full.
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
    frame.textures.push_back(replacement); // index 4; the TMEM moves to 5
    std::vector<uint8_t>& tmem = frame.tmemTextures[0];
    for (uint32_t y = 0; y < 4; y++) {
        for (uint32_t x = 0; x < 4; x++) {
            tmem[RE64::TexelFormats::tmemTexelAddress(0x600, 8, 1, int(x), int(y), false)] = uint8_t(0xF0 | (x + 4 * y));
        }
    }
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
        {"raw TMEM native, point (1.5, 2.5): alpha (1, 2) = 9 x 17", 1.5f, 2.5f, Point, 0, 0xC2, {96, 160, 100, 153}},
        {"raw TMEM native, bilinear (1.25, 1.25): alpha 9/16 x 85 + 3/16 x (102 + 153) + 1/16 x 170 = 106.25",
         1.25f, 1.25f, Filtered, TrueBilinear, 0xC2, {80, 80, 100, 106}},
        {"opaque native texture: full alpha", 1.5f, 2.5f, Point, 0, 0x142, {96, 160, 100, 255}},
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
            tile.gpu.originalAlphaTextureIndex = (c.tileFlags & 0x80) != 0 ? 5 : 3;
            tile.rdp.fmt = 3; // the native IA8 tile in TMEM
            tile.rdp.siz = 1;
            tile.rdp.stride = 8;
            tile.rdp.address = 0x600;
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

namespace raster_sampling_test {

Sample tmemSample(const std::string& name, RE64::TexelFormats::TMEMTile tile, uint32_t tlutMode, float u, float v,
                  Axis s = {}, Axis t = {}, uint32_t omH = Point, uint32_t flags = 0) {
    Sample sample{name, 1, s, t, u, v, omH, flags};
    sample.tmem = true;
    sample.tmemTile = tile;
    sample.tlutMode = tlutMode;
    return sample;
}

// Raw-TMEM tiles (GPU tile flag 3) read the hand-laid TMEM by their format, size, address, stride
// and palette: every row of the shared table at its texel's centre, then filters and addressing
// over TMEM texels, worked beside them.
TEST_F(RasterSampling, RawTMEMTexelsByHand) {
    std::vector<Sample> samples;
    std::vector<Rgba> expected;
    for (const tmem_texels::Row& row : tmem_texels::rows()) {
        samples.push_back(tmemSample(row.name, row.tile, row.tlutMode, row.x + 0.5f, row.y + 0.5f));
        expected.push_back(row.expected);
    }
    const RE64::TexelFormats::TMEMTile i8{4, 1, 8, 0x400, 0};
    // I8 row 0 from 0x400: texel 2 = 0x99 (153), texel 3 = 0x39 (57).
    samples.push_back(tmemSample("I8 bilinear s 2.5, t clamped to row 0: (153 + 57) / 2", i8, 0, 2.5f, 0.0f, {},
                                 {0, Clamp, 0, 0}, Filtered, TrueBilinear));
    expected.push_back({105, 105, 105, 105});
    samples.push_back(tmemSample("I8 mirror mask 2, s 5.5: period 1, 3 - 1 = 2: 153", i8, 0, 5.5f, 0.5f, {2, Mirror}));
    expected.push_back({153, 153, 153, 153});
    samples.push_back(tmemSample("I8 wrap mask 2, s 6.5: 6 & 3 = 2: 153", i8, 0, 6.5f, 0.5f, {2}));
    expected.push_back({153, 153, 153, 153});
    // CI4 at 0x480, palette 3: texel 0 is entry 53 (0xF83F: 255, 0, 255, 255), texel 1 entry 50
    // (0x07FF: 0, 255, 255, 255); row 1 (0x488 XOR 4) holds index 0, entry 48 (zero).
    samples.push_back(tmemSample("CI4 three-point (0.25, 0.25): 0.5 T00 + 0.25 T10 + 0.25 T01", {2, 0, 8, 0x480, 3}, 2,
                                 0.25f, 0.25f, {}, {}, Filtered));
    expected.push_back({128, 64, 191, 191});
    std::vector<Row> rows;
    for (const Sample& s : samples) {
        rows.push_back(sampleRow(s));
    }
    // Bad input: a texture index past the table reads its last entry, whose TMEM is the dummy's
    // 4096 zero bytes, wherever the tile points.
    samples.push_back(tmemSample("RGBA32 past the table at 0x7F8, (3, 1): the dummy's zeros", {0, 3, 8, 0x7F8, 0}, 0,
                                 3.5f, 1.5f));
    rows.push_back(sampleRow(samples.back()));
    (*rows.back().tiles)[0].gpu.textureIndex = harness->capacity() + 5;
    expected.push_back({0, 0, 0, 0});
    expectPixels(harness->draw(rows, Modules::Dynamic, samplingFrame()), samples, expected);
}

// The CPU evaluator and the GPU agree on raw-TMEM tiles over a seeded random table of TMEM bytes,
// formats, palette modes, tile fields and filters.
TEST_F(RasterSampling, TheCpuEvaluatorAgreesOnRawTMEM) {
    std::mt19937 random(9603);
    auto pick = [&](uint32_t n) { return uint32_t(random() % n); };
    Frame frame = samplingFrame();
    std::vector<uint8_t>& bytes = frame.tmemTextures[0];
    for (uint8_t& b : bytes) {
        b = uint8_t(random());
    }
    const std::pair<uint32_t, uint32_t> formats[] = {{0, 2}, {0, 3}, {3, 0}, {3, 1}, {3, 2}, {4, 0}, {4, 1}, {2, 0}, {2, 1}};
    const uint32_t shifts[] = {0, 1, 15};
    std::vector<Sample> samples;
    std::vector<Row> rows;
    std::vector<Rgba> expected;
    for (int i = 0; i < 72; i++) {
        const auto [fmt, siz] = formats[pick(std::size(formats))];
        const RE64::TexelFormats::TMEMTile tile{fmt, siz, 8 * (1 + pick(4)), 8 * pick(512), pick(16)};
        Sample s = tmemSample("random " + std::to_string(i), tile, pick(4), (int(pick(512)) - 256) / 32.0f,
                              (int(pick(512)) - 256) / 32.0f);
        for (Axis* a : {&s.s, &s.t}) {
            a->mask = pick(4);
            a->mode = pick(4);
            a->upperLeft = int(pick(16));
            a->lowerRight = a->upperLeft + int(pick(24));
            a->shift = shifts[pick(3)];
        }
        const uint32_t filter = pick(3);
        s.omH = filter == 0 ? Point : Filtered;
        s.flags = filter == 1 ? TrueBilinear : 0;
        const raster_model::TmemTexture texture{bytes, tile, s.tlutMode};
        const auto f = filter == 0 ? raster_model::Filter::Point
                                   : filter == 1 ? raster_model::Filter::Bilinear : raster_model::Filter::ThreePoint;
        expected.push_back(raster_model::sampleTile(texture, modelAxis(s.s), modelAxis(s.t), s.u, s.v, f));
        rows.push_back(sampleRow(s));
        samples.push_back(s);
    }
    expectPixels(harness->draw(rows, Modules::Dynamic, frame), samples, expected, 1);
}

} // namespace raster_sampling_test

namespace raster_sampling_test {

// A replacement with mipmaps (GPU tile flags 1 and 4, four levels in textureDimensions.z) of a
// native 4 x 4 texture: an 8 x 8 texture whose levels are solid L0 .. L3. Its coordinate moves
// 2 x step replacement texels a pixel (f); the level is floor(log2 f) and the fraction
// f / 2^level - 1, the nearer of the two levels read, up to the last; an atlas reads up to the
// level in flag bits 17-20.
TEST_F(RasterSampling, ReplacementMipLevelsFollowTheFootprint) {
    constexpr Rgba L0{200, 0, 0, 255}, L1{0, 200, 0, 255}, L2{0, 0, 200, 255}, L3{100, 100, 100, 255};
    Frame frame = samplingFrame();
    frame.rowWidth = 4;
    frame.rowHeight = 4;
    TableTexture mips{8, 8, {}, 4};
    const Rgba levels[] = {L0, L1, L2, L3};
    for (uint32_t level = 0; level < 4; level++) {
        const uint32_t side = 8u >> level;
        for (uint32_t k = 0; k < side * side; k++) {
            const Rgba& c = levels[level];
            mips.texels.push_back({uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2]), uint8_t(c[3])});
        }
    }
    frame.textures.push_back(mips); // index 3
    struct Case {
        const char* name;
        float step;
        uint32_t tileFlags;
        uint32_t omH;
        Rgba expected;
    };
    const uint32_t mipmapped = 0x12, atlas = 0x12 | (4u << 9) | (1u << 17);
    const Case cases[] = {
        {"f 0.5: magnified, L0", 0.25f, mipmapped, Filtered, L0},
        {"f 1: level 0, fraction 0", 0.5f, mipmapped, Filtered, L0},
        {"f 1.25: level 0, fraction 0.25: L0", 0.625f, mipmapped, Filtered, L0},
        {"f 1.5: level 0, fraction 0.5: the next, L1", 0.75f, mipmapped, Filtered, L1},
        {"f 2: level 1", 1.0f, mipmapped, Filtered, L1},
        {"f 3: level 1, fraction 0.5: L2", 1.5f, mipmapped, Filtered, L2},
        {"f 4: level 2", 2.0f, mipmapped, Filtered, L2},
        {"f 16: past the last level, L3", 8.0f, mipmapped, Filtered, L3},
        {"f 2, point sampled: L1", 1.0f, mipmapped, Point, L1},
        {"f 4 without flag 4: L0 only", 2.0f, 0x02, Filtered, L0},
        {"f 4 in an atlas (cell 4) whose levels end at 1: L1", 2.0f, atlas, Filtered, L1},
    };
    const auto combine = texelCombine();
    BlockTable table;
    for (const Case& c : cases) {
        Row::Tile tile;
        tile.rdp.shifts = tile.rdp.shiftt = 1.0f;
        tile.gpu.tcScale = tile.gpu.ulScale = {2.0f, 2.0f};
        tile.gpu.texelMask[0] = tile.gpu.texelMask[1] = UINT32_MAX;
        tile.gpu.textureIndex = 3;
        tile.gpu.textureDimensions = {8.0f, 8.0f, 4.0f};
        tile.gpu.flags = c.tileFlags;
        table.add(steppedRow(c.step, TrueBilinear, combine, {tile, tile}, c.omH), c.name, c.expected);
    }
    table.check(*harness, frame);
}

// Render flag 28 on a target drawn at twice the console's resolution: the level of detail of the
// chain counts the texel steps per console pixel (2 x the target's) without the flag, and the
// target's own steps with it. A scale that is not positive counts as 1.
TEST_F(RasterSampling, LevelOfDetailScalesWithTheTargetUnlessFlag28) {
    Frame frame = lodFrame();
    frame.resolutionScale = {2.0f, 2.0f};
    lodTable({
        {"step 1 x scale 2 = 2: level 1, the last: B", 1.0f, LodFlag, LodB},
        {"step 1 with flag 28: lod 1, A", 1.0f, LodFlag | ScaleLodFlag, LodA},
        {"step 0.75 x 2 = 1.5: fraction 128", 0.75f, LodFlag, LodHalf},
        {"step 0.5 x 2 = 1: A", 0.5f, LodFlag, LodA},
        {"step 1.5 with flag 28: fraction 128", 1.5f, LodFlag | ScaleLodFlag, LodHalf},
    }).check(*harness, frame);
    frame.resolutionScale = {0.0f, -1.0f};
    lodTable({{"scale (0, -1) counts as 1: step 1.5, fraction 128", 1.5f, LodFlag, LodHalf}}).check(*harness, frame);
}

} // namespace raster_sampling_test
