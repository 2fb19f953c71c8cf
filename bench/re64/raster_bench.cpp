// Shaded pixels per second of the raster pixel stage: the dynamic module, which reads each draw's
// description from a buffer and decides every selector per pixel, against a module specialised for
// the same description; then a hidden draw specialised without and with the fragment-depth write
// (early depth tests against none). On the first Vulkan device the loader offers (lavapipe here). A
// two-cycle combiner with both texels and a blend over memory: the common heavy case. One run; the
// ratios are what to read.
//
// Run it without the validation layer: the program clears VK_INSTANCE_LAYERS itself.
//
//   bench_re64_raster [repeats]

#include "raster_harness.hpp"
#include "raster_model.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>

int main(int argc, char** argv) {
    setenv("VK_INSTANCE_LAYERS", "", 1);
    const uint32_t repeats = argc > 1 ? uint32_t(std::strtoul(argv[1], nullptr, 10)) : 64;
    re64_test::GpuContext* gpu = re64_test::GpuContext::get();
    if (gpu == nullptr) {
        std::fprintf(stderr, "no Vulkan device\n");
        return 1;
    }
    auto harness = std::make_unique<raster_test::RasterHarness>(*gpu, 1);

    raster_test::Row row;
    raster_model::packCombine({1, 2, 10, 4, 1, 7, 4, 7}, {0, 5, 9, 3, 0, 7, 5, 7}, row.params.ccL, row.params.ccH);
    row.params.omL = raster_model::packBlender({0, 0, 1, 0}, {0, 0, 1, 0}) | (1u << 14);
    row.params.omH = 1u << 20;
    row.params.flags = 1u << 3;
    row.rdp.primColor = {0.8f, 0.4f, 0.2f, 0.6f};
    row.rdp.envColor = {0.3f, 0.7f, 0.9f, 0.5f};
    row.shade = {0.25f, 0.5f, 0.75f, 0.5f};
    row.texel0 = {10, 20, 30, 200};
    row.texel1 = {50, 60, 70, 100};
    raster_test::Frame frame;
    frame.memory = {0.2f, 0.3f, 0.4f, 1.0f};
    frame.rowWidth = 512;
    frame.rowHeight = 512;
    const std::vector<raster_test::Row> rows = {row};
    const double pixels = double(frame.rowWidth) * frame.rowHeight * repeats;

    // One warm-up each, so that the rasteriser's shader compilation is not timed.
    harness->timeDraws(rows, raster_test::Modules::Dynamic, frame, 1);
    harness->timeDraws(rows, raster_test::Modules::Specialised, frame, 1);
    const double dynamicSeconds = harness->timeDraws(rows, raster_test::Modules::Dynamic, frame, repeats);
    const double specialisedSeconds = harness->timeDraws(rows, raster_test::Modules::Specialised, frame, repeats);
    std::printf("dynamic:     %.1f Mpixel/s (%u draws of 512 x 512 in %.3f s)\n", pixels / dynamicSeconds / 1e6,
                repeats, dynamicSeconds);
    std::printf("specialised: %.1f Mpixel/s (%.3f s)\n", pixels / specialisedSeconds / 1e6, specialisedSeconds);
    std::printf("specialised / dynamic: %.2f\n", dynamicSeconds / specialisedSeconds);

    // Early depth: the same draw behind the background depth (0.5) with depth compare on, every
    // pixel rejected. Without a fragment-depth write the device may reject before shading; the
    // form that writes depth (which only the primitive depth source needs) shades every pixel.
    raster_test::Row hidden = row;
    hidden.params.omL |= (1u << 4) | (1u << 5);
    hidden.z = 0.75f;
    const std::vector<raster_test::Row> hiddenRows = {hidden};
    harness->timeDraws(hiddenRows, raster_test::Modules::Specialised, frame, 1);
    harness->timeDraws(hiddenRows, raster_test::Modules::SpecialisedWritingDepth, frame, 1);
    const double earlySeconds = harness->timeDraws(hiddenRows, raster_test::Modules::Specialised, frame, repeats);
    const double lateSeconds =
        harness->timeDraws(hiddenRows, raster_test::Modules::SpecialisedWritingDepth, frame, repeats);
    std::printf("hidden, no depth write:     %.1f Mpixel/s (%.3f s)\n", pixels / earlySeconds / 1e6, earlySeconds);
    std::printf("hidden, writing depth:      %.1f Mpixel/s (%.3f s)\n", pixels / lateSeconds / 1e6, lateSeconds);
    std::printf("no depth write / writing depth: %.2f\n", lateSeconds / earlySeconds);
    harness.reset(); // before the device goes
    re64_test::GpuContext::release();
    return 0;
}
