// Textured pixels per second of the raster pixel stage with each texture filter (point, bilinear,
// three-point), from a colour texture and from raw TMEM (16-bit RGBA decoded per texel, and 4-bit
// colour indices through the palette), next to untextured pixels of the same scene: one 512 x 512 draw of a module
// specialised for each description, on the first Vulkan device the loader offers (lavapipe
// here). One run; the ratios are what to read.
//
// Run it without the validation layer: the program clears VK_INSTANCE_LAYERS itself.
//
//   bench_re64_raster_sampling [repeats]

#include "raster_harness.hpp"
#include "raster_model.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Raw TMEM at table index 2: fmt, siz of the tile; `tlut` the palette mode bits of other-mode high.
struct TmemSource {
    uint32_t fmt, siz, tlut;
};

raster_test::Row sceneRow(bool textured, uint32_t filterBits, uint32_t flags, const TmemSource* tmem = nullptr) {
    raster_test::Row row;
    // TEXEL0 x SHADE, or SHADE alone.
    const raster_model::Cycle cycle = textured ? raster_model::Cycle{1, 15, 4, 7, 1, 7, 4, 7}
                                               : raster_model::Cycle{15, 15, 31, 4, 7, 7, 7, 4};
    raster_model::packCombine(cycle, cycle, row.params.ccL, row.params.ccH);
    row.params.omH = filterBits;
    row.params.flags = (1u << 3) | flags;
    row.shade = {0.25f, 0.5f, 0.75f, 1.0f};
    row.uv = {1.25f, 0.75f};
    row.tileCount = textured ? 1 : 0;
    raster_test::Row::Tile tile;
    tile.rdp.shifts = tile.rdp.shiftt = 1.0f;
    tile.rdp.masks = 4; // wrap over two bits on S, clamp on T
    tile.rdp.cmt = 2;
    tile.rdp.lrt = 4.0f;
    tile.gpu.tcScale = {1.0f, 1.0f};
    tile.gpu.ulScale = {1.0f, 1.0f};
    tile.gpu.texelMask[0] = tile.gpu.texelMask[1] = UINT32_MAX;
    tile.gpu.textureIndex = 1;
    tile.gpu.textureDimensions = {4.0f, 2.0f, 1.0f};
    if (tmem != nullptr) {
        tile.rdp.fmt = tmem->fmt;
        tile.rdp.siz = tmem->siz;
        tile.rdp.stride = 8;
        tile.gpu.flags = 8;
        tile.gpu.textureIndex = 2;
        row.params.omH |= tmem->tlut;
    }
    row.tiles = std::array<raster_test::Row::Tile, 2>{tile, tile};
    return row;
}

} // namespace

int main(int argc, char** argv) {
    setenv("VK_INSTANCE_LAYERS", "", 1);
    const uint32_t repeats = argc > 1 ? uint32_t(std::strtoul(argv[1], nullptr, 10)) : 32;
    re64_test::GpuContext* gpu = re64_test::GpuContext::get();
    if (gpu == nullptr) {
        std::fprintf(stderr, "no Vulkan device\n");
        return 1;
    }
    auto harness = std::make_unique<raster_test::RasterHarness>(*gpu, 1);
    raster_test::Frame frame;
    frame.rowWidth = 512;
    frame.rowHeight = 512;
    frame.textures = {{4, 2, {{10, 20, 30, 255}, {50, 60, 70, 255}, {90, 100, 110, 255}, {130, 140, 150, 255},
                              {170, 180, 190, 255}, {210, 220, 230, 255}, {250, 240, 230, 255}, {0, 0, 0, 255}}}};
    frame.tmemTextures = {std::vector<uint8_t>(4096)};
    for (size_t i = 0; i < frame.tmemTextures[0].size(); i++) {
        frame.tmemTextures[0][i] = uint8_t(i * 37 + 11);
    }
    const double pixels = double(frame.rowWidth) * frame.rowHeight * repeats;
    const TmemSource rgba16{0, 2, 0}, ci4{2, 0, 0x8000};

    struct Case {
        const char* name;
        raster_test::Row row;
    };
    const Case cases[] = {
        {"untextured", sceneRow(false, 0, 0)},
        {"point", sceneRow(true, 0, 0)},
        {"bilinear", sceneRow(true, 2u << 12, 1u << 4)},
        {"three-point", sceneRow(true, 2u << 12, 0)},
        {"TMEM16 point", sceneRow(true, 0, 0, &rgba16)},
        {"TMEM16 bilin", sceneRow(true, 2u << 12, 1u << 4, &rgba16)},
        {"TMEM CI4 bil", sceneRow(true, 2u << 12, 1u << 4, &ci4)},
    };
    double untextured = 0;
    for (const Case& c : cases) {
        const std::vector<raster_test::Row> rows = {c.row};
        harness->timeDraws(rows, raster_test::Modules::Specialised, frame, 1); // compile outside the timing
        const double seconds = harness->timeDraws(rows, raster_test::Modules::Specialised, frame, repeats);
        if (untextured == 0) {
            untextured = seconds;
        }
        std::printf("%-12s %8.1f Mpixel/s  (untextured / this: %.2f)\n", c.name, pixels / seconds / 1e6,
                    untextured / seconds);
    }
    harness.reset(); // before the device goes
    re64_test::GpuContext::release();
    return 0;
}
