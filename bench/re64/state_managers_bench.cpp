// Capture and restore of a manager section holding one 1,920 x 1,080 colour render target (read
// back, packed, delta-encoded and compressed; then checked, decompressed and drawn into a new
// texture, with its resolve texture at 4 samples), next to the zstd tool at -1 over the same packed
// bytes in a file (one run of the tool each round, process start included).
//
//   bench_re64_state_managers [rounds]

#include "bench_device.hpp"
#include "bench_support/median.hpp"
#include "re64/gpu/render_target.hpp"
#include "re64/gpu/render_target_manager.hpp"
#include "re64/gpu/render_worker.hpp"
#include "re64/frame/state_capture.hpp"
#include "re64/frame/state_texture.hpp"
#include "state_texture_records.hpp"
#include "test_support/files.hpp"
#include "test_support/run_program.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace {

using namespace RE64;

constexpr uint32_t Width = 1920;
constexpr uint32_t Height = 1080;

std::vector<uint8_t> frameLike(uint32_t sample) {
    std::vector<uint8_t> bytes(size_t(Width) * Height * 4);
    uint32_t noise = 777 + sample;
    for (uint32_t y = 0; y < Height; y++) {
        for (uint32_t x = 0; x < Width; x++) {
            noise = noise * 1664525u + 1013904223u;
            uint8_t* pixel = &bytes[(size_t(y) * Width + x) * 4];
            pixel[0] = uint8_t(x * 255 / Width + ((noise >> 28) & 3));
            pixel[1] = uint8_t(y * 255 / Height);
            pixel[2] = uint8_t((x + y) / 8 + ((noise >> 24) & 1) * sample);
            pixel[3] = 255;
        }
    }
    return bytes;
}

void roundTrip(RenderWorker& worker, uint32_t samples, int rounds) {
    RenderTargetManager targets;
    FramebufferManager framebuffers;
    targets.multisampling.sampleCount = samples;
    std::vector<frame_test::StateImage> images;
    for (uint32_t s = 0; s < samples; s++) {
        images.push_back(frameLike(s));
    }
    const StateTexture record = frame_test::stateTextureOf(rhi::RenderFormat::R8G8B8A8_UNORM, Width, Height, images);
    const RenderTargetKey key(0x100000, 320, 2, Framebuffer::Type::Color);
    auto target = std::make_unique<RenderTarget>(key.address, key.type, targets.multisampling, false);
    target->width = Width;
    target->height = Height;
    target->format = rhi::RenderFormat::R8G8B8A8_UNORM;
    target->texture = prepareStateTexture(&worker, rhi::RenderShaderFormat::SPIRV, record, 0);
    targets.targets.emplace(key, std::move(target));
    const StateIO::GPUContext gpu{&worker, rhi::RenderShaderFormat::SPIRV};

    std::vector<uint8_t> image;
    const double captureMs = dwg::bench::median_ms(rounds, [&] {
        StateIO::Writer writer;
        StateIO::managers(writer, gpu, targets, framebuffers);
        image = std::move(writer.image);
        return !image.empty();
    });
    const double restoreMs = dwg::bench::median_ms(rounds, [&] {
        RenderTargetManager restoredTargets;
        FramebufferManager restoredFramebuffers;
        StateIO::Reader reader(image);
        StateIO::managers(reader, gpu, targets, restoredTargets, restoredFramebuffers);
        return reader.atEnd();
    });

    uint64_t packedBytes = 0;
    dwg::test::TempFolder folder("state-managers-bench");
    const std::filesystem::path path = folder.path() / "packed";
    {
        std::ofstream out(path, std::ios::binary);
        for (const frame_test::StateImage& block : frame_test::stateTextureBlocksOf(record)) {
            out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size()));
            packedBytes += block.size();
        }
    }
    uint64_t toolBytes = 0;
    const double toolMs = dwg::bench::median_ms(rounds, [&] {
        const dwg::test::ProgramResult result = dwg::test::run_program({"zstd", "-1", "-q", "-c", path.string()});
        toolBytes = result.out.size();
        return result.exited && result.status == 0;
    });
    const double mebibytes = double(packedBytes) / (1024.0 * 1024.0);
    std::printf("%ux%u x%u colour target, %.1f MiB packed: capture %.2f ms (%llu bytes), restore %.2f ms, "
                "zstd -1 tool %.2f ms (%llu bytes); capture / tool %.2f, restore / tool %.2f\n",
                Width, Height, samples, mebibytes, captureMs, static_cast<unsigned long long>(image.size()),
                restoreMs, toolMs, static_cast<unsigned long long>(toolBytes), captureMs / toolMs,
                restoreMs / toolMs);
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    if (rounds <= 0) {
        std::fprintf(stderr, "usage: %s [rounds]\n", argv[0]);
        return 1;
    }
    rhi_bench::BenchDevice opened = rhi_bench::openBenchDevice();
    if (opened.device == nullptr) {
        return 1;
    }
    {
        RenderWorker worker(opened.device.get(), "State Managers Bench", rhi::RenderCommandListType::DIRECT);
        roundTrip(worker, 1, rounds);
        roundTrip(worker, 4, rounds);
    }
    return 0;
}
