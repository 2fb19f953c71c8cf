// Render-target passes on the machine's Vulkan device: the raster resolve of a 1280 x 960 4-sample
// colour target next to the device's resolve of the same target, and a 4x downsample of a 1280 x 960
// target next to a TextureCopyPS pass of the output size (320 x 240). Each round records the pass,
// submits it and waits; medians and ratios are printed.
//
//   bench_re64_render_target [rounds]

#include "bench_device.hpp"
#include "bench_support/median.hpp"
#include "re64/gpu/render_target.hpp"
#include "re64/gpu/render_worker.hpp"
#include "re64/gpu/shader_library.hpp"

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

constexpr uint32_t Width = 1280, Height = 960, Multiplier = 4;

double timePass(RE64::RenderWorker& worker, int rounds, const std::function<void()>& record) {
    return dwg::bench::median_ms(rounds, [&] {
        worker.commandList->begin();
        record();
        worker.commandList->end();
        worker.execute();
        worker.wait();
        return true;
    });
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 30;
    rhi_bench::BenchDevice opened = rhi_bench::openBenchDevice();
    if (opened.device == nullptr) {
        std::fprintf(stderr, "No Vulkan device\n");
        return 1;
    }
    rhi::RenderDevice& device = *opened.device;
    rhi::RenderMultisampling four;
    four.sampleCount = 4;
    RE64::ShaderLibrary library(false, false);
    library.setupCommonShaders(*opened.renderInterface, device);
    library.setupMultisamplingShaders(*opened.renderInterface, device, four);
    RE64::RenderWorker worker(&device, "Render Target Bench", rhi::RenderCommandListType::DIRECT);

    RE64::RenderTarget multisampled(0x100, RE64::Framebuffer::Type::Color, four, false);
    multisampled.setupColor(&worker, Width, Height);
    timePass(worker, 1, [&] { multisampled.clearColorTarget(&worker); });
    const double raster = timePass(worker, rounds, [&] {
        multisampled.markForResolve();
        multisampled.resolveTarget(&worker, library);
    });
    library.usesHardwareResolve = true;
    const double hardware = timePass(worker, rounds, [&] {
        multisampled.markForResolve();
        multisampled.resolveTarget(&worker, library);
    });
    library.usesHardwareResolve = false;

    RE64::RenderTarget single(0x200, RE64::Framebuffer::Type::Color, {}, false);
    single.setupColor(&worker, Width, Height);
    single.downsampleMultiplier = Multiplier;
    timePass(worker, 1, [&] { single.clearColorTarget(&worker); });
    const double downsample = timePass(worker, rounds, [&] { single.downsampleTarget(&worker, library); });

    RE64::RenderTarget output(0x300, RE64::Framebuffer::Type::Color, {}, false);
    output.setupColor(&worker, Width / Multiplier, Height / Multiplier);
    output.setupColorFramebuffer(&worker);
    RE64::TextureCopyDescriptorSet copySet(&device);
    copySet.setTexture(copySet.gInput, single.texture.get(), rhi::RenderTextureLayout::SHADER_READ, single.textureView.get());
    const double copy = timePass(worker, rounds, [&] {
        rhi::RenderCommandList& list = *worker.commandList;
        const rhi::RenderTextureBarrier barriers[] = {{single.texture.get(), rhi::RenderTextureLayout::SHADER_READ},
                                                      {output.texture.get(), rhi::RenderTextureLayout::COLOR_WRITE}};
        list.barriers(rhi::RenderBarrierStage::GRAPHICS, nullptr, 0, barriers, 2);
        list.setFramebuffer(output.textureFramebuffer.get());
        const rhi::RenderViewport viewport{0, 0, float(output.width), float(output.height), 0, 1};
        const rhi::RenderRect scissor{0, 0, int32_t(output.width), int32_t(output.height)};
        list.setViewports(&viewport, 1);
        list.setScissors(&scissor, 1);
        const float constants[4] = {0, 0, float(Width), float(Height)};
        list.setPipeline(library.textureCopy.pipeline.get());
        list.setGraphicsPipelineLayout(library.textureCopy.pipelineLayout.get());
        list.setGraphicsDescriptorSet(copySet.descriptorSet.get(), 0);
        list.setGraphicsPushConstants(0, constants);
        list.drawInstanced(3, 1, 0, 0);
    });

    std::printf("raster resolve 1280x960 4x: %.3f ms, device resolve: %.3f ms, ratio %.2f\n", raster, hardware,
                raster / hardware);
    std::printf("downsample 4x of 1280x960: %.3f ms, TextureCopyPS 320x240: %.3f ms, ratio %.2f\n", downsample, copy,
                downsample / copy);
    return 0;
}
