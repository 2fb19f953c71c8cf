// The CPU framebuffer replay on the machine's Vulkan device with the test cartridge's effects
// shader: prepare (validation, bounds, upload), capture and draw of a 640 x 480 packet whose
// effects cover an 8 x 8 corner, next to the same with effects over the whole canvas. Each round is
// a new present (so the packet is validated and uploaded again) recorded into a 1280 x 960 target,
// submitted and waited for; medians and their ratio are printed.
//
//   bench_re64_cpu_replay [rounds]

#include "bench_device.hpp"
#include "bench_support/median.hpp"
#include "re64/frame/cpu_framebuffer_renderer.hpp"
#include "re64/gpu/render_target.hpp"
#include "re64/gpu/render_worker.hpp"
#include "re64/gpu/shader_library.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr uint32_t W = 640, H = 480;

// A kind-1 packet whose records inside `area` x `area` (from the top left) add a tint; the rows are
// taken from the background without dithering.
std::vector<uint32_t> packet(uint32_t area) {
    std::vector<uint32_t> words = {0x43464531, 1, W, H, W * H, 0};
    words.reserve(6 + 5 * W * H + 2 * H);
    for (uint32_t y = 0; y < H; y++) {
        for (uint32_t x = 0; x < W; x++) {
            const bool tinted = x < area && y < area;
            words.insert(words.end(), {0xFFFFFFFFu, 0x80000000u | 0x0843u, tinted ? 0x10000u | 0x0042u : 0u, 0u, 0u});
        }
    }
    for (uint32_t y = 0; y < H; y++) {
        words.insert(words.end(), {3u, y});
    }
    return words;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 10;
    rhi_bench::BenchDevice opened = rhi_bench::openBenchDevice();
    if (opened.device == nullptr) {
        std::fprintf(stderr, "No Vulkan device\n");
        return 1;
    }
    std::ifstream in(std::string(DWG_CART_EFFECT_DIR) + "/effects.spirv", std::ios::binary);
    const std::vector<uint8_t> spirv{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    rhi::RenderDevice& device = *opened.device;
    const rhi::RenderMultisampling one;
    RE64::ShaderLibrary library(false, false);
    library.setupCommonShaders(*opened.renderInterface, device);
    library.setupMultisamplingShaders(*opened.renderInterface, device, one);
    library.installCpuFramebufferShader(*opened.renderInterface, device, one, spirv.data(), spirv.size(), nullptr, 0);
    RE64::RenderWorker worker(&device, "CPU Replay Bench", rhi::RenderCommandListType::DIRECT);
    RE64::RenderTarget target(0x100, RE64::Framebuffer::Type::Color, one, false);
    target.setupColor(&worker, W * 2, H * 2);
    target.resolutionScale = {2.0f, 2.0f};

    RE64::CpuFramebufferRenderer replay;
    uint64_t presentId = 0;
    const auto timeRounds = [&](const std::vector<uint32_t>& words) {
        return dwg::bench::median_ms(rounds, [&] {
            presentId++;
            replay.prepare(device, target, words.data(), words.size(), presentId, 0, 0);
            worker.commandList->begin();
            replay.capture(&worker, target, presentId, library);
            replay.draw(&worker, target, W, H, library, 1.0f);
            worker.commandList->end();
            worker.execute();
            worker.wait();
            return true;
        });
    };
    const std::vector<uint32_t> corner = packet(8);
    const std::vector<uint32_t> whole = packet(W);
    timeRounds(whole); // buffers and textures made before anything is measured
    const double small = timeRounds(corner);
    const double full = timeRounds(whole);
    std::printf("CPU replay of a 640 x 480 packet into 1280 x 960, %d rounds (median)\n", rounds);
    std::printf("  effects on an 8 x 8 corner  %8.3f ms\n", small);
    std::printf("  effects on the whole canvas %8.3f ms\n", full);
    std::printf("  ratio whole / corner        %8.2f\n", full / small);
    return 0;
}
