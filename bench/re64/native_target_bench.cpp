// A 640 x 480 16-bit framebuffer round trip on the machine's Vulkan device: upload from RDRAM and
// decode into a change, draw the change into the render target, convert it back to native pixels
// and read them into RDRAM, each round submitted and waited for; next to a plain byte-swapping copy
// of the same bytes. Medians and their ratio are printed.
//
//   bench_re64_native_target [rounds]

#include "bench_device.hpp"
#include "bench_support/median.hpp"
#include "re64/gpu/framebuffer.hpp"
#include "re64/gpu/framebuffer_change.hpp"
#include "re64/gpu/render_target.hpp"
#include "re64/gpu/render_worker.hpp"
#include "re64/gpu/shader_library.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
    constexpr uint32_t Width = 640, Height = 480, Address = 0x100000;
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 20;
    rhi_bench::BenchDevice opened = rhi_bench::openBenchDevice();
    if (opened.device == nullptr) {
        std::fprintf(stderr, "No Vulkan device\n");
        return 1;
    }
    rhi::RenderDevice& device = *opened.device;
    RE64::ShaderLibrary library(false, false);
    library.setupCommonShaders(*opened.renderInterface, device);
    library.setupMultisamplingShaders(*opened.renderInterface, device, {});
    RE64::RenderWorker worker(&device, "Native Target Bench", rhi::RenderCommandListType::DIRECT);

    RE64::Framebuffer fb;
    fb.addressStart = Address;
    fb.siz = 2;
    fb.width = Width;
    fb.height = Height;
    fb.addressEnd = Address + fb.imageRowBytes(Width) * Height;
    fb.ditherPatterns = {0, 0, 0, 1};
    const uint32_t bytes = fb.addressEnd - fb.addressStart;
    std::vector<uint8_t> rdram(RE64::Framebuffer::RDRAMSize);
    for (uint32_t i = 0; i < bytes; i++) {
        rdram[Address + i] = uint8_t(i * 131 + 7);
    }
    const std::vector<uint8_t> original(rdram.begin() + Address, rdram.begin() + Address + bytes);
    RE64::RenderTarget target(Address, RE64::Framebuffer::Type::Color, {}, false);
    RE64::FramebufferChangePool pool;

    worker.commandList->begin();
    target.setupColor(&worker, Width, Height);
    worker.commandList->end();
    worker.execute();
    worker.wait();

    const double roundTrip = dwg::bench::median_ms(rounds, [&] {
        pool.reset();
        fb.nativeTarget.resetBufferHistory();
        worker.commandList->begin();
        RE64::FramebufferChange* change = pool.use(&worker, RE64::FramebufferChange::Color, Width, Height, false);
        fb.copyRAMToNativeAndChanges(&worker, fb.nativeTarget, *change, &rdram[Address], 0, Height, 0, true, library);
        target.copyFromChanges(&worker, *change, Width, Height, 0, library);
        fb.copyRenderTargetToNative(&worker, target, Width, 0, Height, 0, 1, library);
        worker.commandList->end();
        worker.execute();
        worker.wait();
        fb.copyNativeToRAM(&rdram[Address], Width, 0, Height);
        return std::memcmp(&rdram[Address], original.data(), bytes) == 0;
    });

    std::vector<uint8_t> swapped(bytes);
    const double plainCopy = dwg::bench::median_ms(rounds, [&] {
        for (uint32_t i = 0; i < bytes; i += 4) {
            uint32_t word;
            std::memcpy(&word, &rdram[Address + i], 4);
            word = __builtin_bswap32(word);
            std::memcpy(&swapped[i], &word, 4);
        }
        return swapped[0] == rdram[Address + 3];
    });

    std::printf("640 x 480 16-bit round trip (upload, decode, draw, convert, read back): %.3f ms\n", roundTrip);
    std::printf("byte-swapping copy of the same %u bytes:                            %.3f ms\n", bytes, plainCopy);
    std::printf("ratio: %.1f\n", plainCopy > 0 ? roundTrip / plainCopy : 0.0);
    return 0;
}
