// Rendering to RAM on the machine's Vulkan device: a full sync that fills one 16-bit colour image
// and copies it back into RDRAM, at 320 x 240 and 640 x 480; next to a plain clear of a render
// target of the same size, its conversion to native pixels and their read-back into RDRAM. Each
// round is submitted and waited for. Medians and their ratios are printed.
//
//   bench_re64_render_to_ram [rounds]

#include "bench_device.hpp"
#include "bench_support/median.hpp"
#include "render_to_ram_rig.hpp"

#include "re64/gpu/framebuffer.hpp"
#include "re64/passes/raster_shader_cache.hpp"
#include "re64/passes/raster_shader_uber.hpp"
#include "re64/gpu/render_target.hpp"
#include "re64/gpu/render_worker.hpp"
#include "re64/gpu/shader_library.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t Address = 0x100000;
constexpr uint16_t Green = 0x07C1;

RE64::FixedRect pixels(uint32_t width, uint32_t height) {
    return RE64::FixedRect(0, 0, int32_t(width * 4), int32_t(height * 4));
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 20;
    rhi_bench::BenchDevice opened = rhi_bench::openBenchDevice();
    if (opened.device == nullptr) {
        std::fprintf(stderr, "No Vulkan device\n");
        return 1;
    }
    rhi::RenderDevice& device = *opened.device;
    {
        RE64::ShaderLibrary library(false, false);
        library.setupCommonShaders(*opened.renderInterface, device);
        library.setupMultisamplingShaders(*opened.renderInterface, device, {});
        RE64::RasterShaderCache cache(1, 1);
        cache.setup(&device, rhi::RenderShaderFormat::SPIRV, library, {});
        cache.getGPUShaderUber()->waitForPipelineCreation();

        const uint32_t sizes[2][2] = {{320, 240}, {640, 480}};
        for (const auto& size : sizes) {
            const uint32_t width = size[0], height = size[1];
            re64_test::RenderToRAMRig rig(&device, &library, &cache);
            const double renderToRAM = dwg::bench::median_ms(rounds, [&] {
                rig.addFill(Address, pixels(width, height), Green, 0, uint16_t(width));
                rig.fullSync();
                return rig.pixel(Address, width - 1, height - 1, width) == Green;
            });

            RE64::RenderWorker& worker = rig.worker;
            RE64::Framebuffer fb;
            fb.addressStart = Address;
            fb.siz = 2;
            fb.width = width;
            fb.height = height;
            fb.addressEnd = Address + fb.imageRowBytes(width) * height;
            RE64::RenderTarget target(Address, RE64::Framebuffer::Type::Color, {}, false);
            worker.commandList->begin();
            target.setupColor(&worker, width, height);
            worker.commandList->end();
            worker.execute();
            worker.wait();
            uint32_t sequence = 0;
            const double clearAndRead = dwg::bench::median_ms(rounds, [&] {
                fb.nativeTarget.resetBufferHistory();
                worker.commandList->begin();
                target.clearColorTarget(&worker);
                fb.copyRenderTargetToNative(&worker, target, width, 0, height, 0, sequence++, library);
                worker.commandList->end();
                worker.execute();
                worker.wait();
                fb.copyNativeToRAM(rig.memory.data() + Address, width, 0, height);
                return true;
            });
            worker.wait();

            std::printf("%u x %u 16-bit render to RAM (full sync of one fill pair): %.3f ms\n", width, height,
                        renderToRAM);
            std::printf("%u x %u clear, native conversion and read-back:            %.3f ms\n", width, height,
                        clearAndRead);
            std::printf("ratio: %.2f\n", clearAndRead > 0 ? renderToRAM / clearAndRead : 0.0);
        }
    }
    return 0;
}
