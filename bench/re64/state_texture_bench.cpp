// Capture throughput of renderer state textures (read-back pass, packing, delta, zstd level 1),
// next to compressing the same packed bytes in process, and next to the zstd tool at -1 over the
// same bytes in a file (one run of the tool each round, process start included). Sizes are the
// packed bytes; the texture holds a smooth gradient with some noise, like a rendered frame.
//
//   bench_re64_state_texture [rounds]

#include "bench_device.hpp"
#include "bench_support/median.hpp"
#include "re64/gpu/render_worker.hpp"
#include "re64/frame/state_texture.hpp"
#include "state_texture_records.hpp"
#include "test_support/files.hpp"
#include "test_support/run_program.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace {

using rhi::RenderFormat;

std::vector<uint8_t> frameLike(uint32_t width, uint32_t height, uint32_t sample) {
    std::vector<uint8_t> bytes(size_t(width) * height * 4);
    uint32_t noise = 12345 + sample;
    for (uint32_t y = 0; y < height; y++) {
        for (uint32_t x = 0; x < width; x++) {
            noise = noise * 1664525u + 1013904223u;
            uint8_t* pixel = &bytes[(size_t(y) * width + x) * 4];
            pixel[0] = uint8_t(x * 255 / width + ((noise >> 28) & 3));
            pixel[1] = uint8_t(y * 255 / height);
            pixel[2] = uint8_t((x + y) / 8 + ((noise >> 24) & 1) * sample);
            pixel[3] = 255;
        }
    }
    return bytes;
}

void captureThroughput(RE64::RenderWorker& worker, uint32_t width, uint32_t height, uint32_t samples, int rounds) {
    std::vector<frame_test::StateImage> images;
    for (uint32_t s = 0; s < samples; s++) {
        images.push_back(frameLike(width, height, s));
    }
    const RE64::StateTexture saved =
        frame_test::stateTextureOf(RenderFormat::R8G8B8A8_UNORM, width, height, images);
    std::unique_ptr<rhi::RenderTexture> texture =
        RE64::prepareStateTexture(&worker, rhi::RenderShaderFormat::SPIRV, saved, 0);
    // The bytes a capture compresses: every block's packed (and delta-encoded) samples.
    const std::vector<frame_test::StateImage> packed = frame_test::stateTextureBlocksOf(saved);
    uint64_t packedBytes = 0;
    for (const frame_test::StateImage& block : packed) {
        packedBytes += block.size();
    }
    uint64_t capturedBytes = 0;
    const double captureMs = dwg::bench::median_ms(rounds, [&] {
        const RE64::StateTexture captured =
            RE64::captureStateTexture(&worker, rhi::RenderShaderFormat::SPIRV, texture.get(), width, height,
                                      saved.format, saved.multisampling);
        capturedBytes = 0;
        for (const std::vector<uint8_t>& block : captured.blocks) {
            capturedBytes += block.size();
        }
        return captured.blocks.size() == saved.blocks.size();
    });
    const double compressMs = dwg::bench::median_ms(rounds, [&] {
        uint64_t total = 0;
        for (const std::vector<uint8_t>& block : packed) {
            total += RE64::compressStateTextureBlock(block).size();
        }
        return total > 0;
    });
    dwg::test::TempFolder folder("statetex-bench");
    const std::filesystem::path path = folder.path() / "packed";
    {
        std::ofstream out(path, std::ios::binary);
        for (const std::vector<uint8_t>& block : packed) {
            out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size()));
        }
    }
    uint64_t toolBytes = 0;
    const double toolMs = dwg::bench::median_ms(rounds, [&] {
        const dwg::test::ProgramResult result = dwg::test::run_program({"zstd", "-1", "-q", "-c", path.string()});
        toolBytes = result.out.size();
        return result.exited && result.status == 0;
    });
    const double mebibytes = double(packedBytes) / (1024.0 * 1024.0);
    std::printf("%ux%u x%u R8G8B8A8, %.1f MiB packed: capture %.2f ms (%.0f MiB/s, %llu bytes), "
                "compress only %.2f ms (%.0f MiB/s), zstd -1 tool %.2f ms (%.0f MiB/s, %llu bytes); "
                "capture / tool %.2f, compress / tool %.2f\n",
                width, height, samples, mebibytes, captureMs, mebibytes / (captureMs / 1000.0),
                static_cast<unsigned long long>(capturedBytes), compressMs, mebibytes / (compressMs / 1000.0), toolMs,
                mebibytes / (toolMs / 1000.0), static_cast<unsigned long long>(toolBytes), captureMs / toolMs,
                compressMs / toolMs);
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
        RE64::RenderWorker worker(opened.device.get(), "State Texture Bench", rhi::RenderCommandListType::DIRECT);
        captureThroughput(worker, 1920, 1080, 1, rounds);
        captureThroughput(worker, 1280, 720, 4, rounds);
    }
    return 0;
}
