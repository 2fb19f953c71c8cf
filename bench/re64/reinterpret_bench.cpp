// Framebuffer reinterpretation on the machine's Vulkan device: FbReinterpretCS turning a 640 x 480
// 16-bit framebuffer copy into 1280 x 480 8-bit intensity texels, next to a TextureCopyPS pass of
// the same 640 x 480 source. Each round records the pass, submits it and waits; medians and their
// ratio are printed.
//
//   bench_re64_reinterpret [rounds]

#include "bench_device.hpp"
#include "bench_support/median.hpp"
#include "re64/frame/framebuffer_manager.hpp"
#include "re64/gpu/render_target.hpp"
#include "re64/gpu/render_worker.hpp"
#include "re64/gpu/shader_library.hpp"
#include "rhi/render_descriptor_builders.hpp"

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

constexpr uint32_t Width = 640, Height = 480;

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

std::unique_ptr<rhi::RenderTexture> texture(rhi::RenderDevice& device, rhi::RenderTextureDimension dimension,
                                            uint32_t width, uint32_t height, rhi::RenderFormat format,
                                            rhi::RenderTextureFlags flags) {
    rhi::RenderTextureDesc desc;
    desc.dimension = dimension;
    desc.width = width;
    desc.height = height;
    desc.depth = 1;
    desc.mipLevels = 1;
    desc.arraySize = 1;
    desc.format = format;
    desc.flags = flags;
    return device.createTexture(desc);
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
    RE64::ShaderLibrary library(false, false);
    library.setupCommonShaders(*opened.renderInterface, device);
    library.setupMultisamplingShaders(*opened.renderInterface, device, {});
    RE64::RenderWorker worker(&device, "Reinterpret Bench", rhi::RenderCommandListType::DIRECT);

    RE64::RenderTarget source(0x100, RE64::Framebuffer::Type::Color, {}, false);
    source.setupColor(&worker, Width, Height);
    timePass(worker, 1, [&] { source.clearColorTarget(&worker); });

    auto tlut = texture(device, rhi::RenderTextureDimension::TEXTURE_1D, 1, 1, rhi::RenderFormat::R16_UINT,
                        rhi::RenderTextureFlag::NONE);
    auto output = texture(device, rhi::RenderTextureDimension::TEXTURE_2D, Width * 2, Height,
                          rhi::RenderFormat::R8G8B8A8_UNORM, rhi::RenderTextureFlag::STORAGE);
    rhi::RenderDescriptorSetBuilder builder;
    builder.begin();
    const uint32_t colorIndex = builder.addTexture(1);
    const uint32_t tlutIndex = builder.addTexture(2);
    const uint32_t outputIndex = builder.addReadWriteTexture(3);
    builder.end();
    auto set = device.createDescriptorSet(builder.descriptorSetDesc);
    set->setTexture(colorIndex, source.texture.get(), rhi::RenderTextureLayout::SHADER_READ, source.textureView.get());
    set->setTexture(tlutIndex, tlut.get(), rhi::RenderTextureLayout::SHADER_READ);
    set->setTexture(outputIndex, output.get(), rhi::RenderTextureLayout::GENERAL);
    timePass(worker, 1, [&] {
        const rhi::RenderTextureBarrier barriers[] = {{tlut.get(), rhi::RenderTextureLayout::SHADER_READ},
                                                      {output.get(), rhi::RenderTextureLayout::GENERAL}};
        worker.commandList->barriers(rhi::RenderBarrierStage::COMPUTE, nullptr, 0, barriers, 2);
    });
    // 16-bit RGBA read as 8-bit intensity, magic-square dither: the common case of a game reading
    // its own framebuffer back as a texture.
    // The constants as the framebuffer manager fills them for a copy of the whole source.
    RE64::FramebufferManager::TileCopy destination;
    const RE64::FramebufferManager::ReinterpretSize size = RE64::FramebufferManager::reinterpretSize(Width, Height, 2, 1);
    destination.width = size.width;
    destination.height = size.height;
    destination.sampleScale = size.sampleScale;
    destination.ditherPattern = 0;
    const RE64::FbReinterpretCB constants = RE64::FramebufferManager::reinterpretConstants(
        destination,
        RE64::FramebufferManager::makeTileReintepretation(1, 2, 0, 2, 1, 4, true, true, {0, 0}, {~0u, ~0u}, 0, 0, 0), 0,
        false);
    const double reinterpret = timePass(worker, rounds, [&] {
        rhi::RenderCommandList& list = *worker.commandList;
        const rhi::RenderTextureBarrier barriers[] = {{source.texture.get(), rhi::RenderTextureLayout::SHADER_READ},
                                                      {output.get(), rhi::RenderTextureLayout::GENERAL}};
        list.barriers(rhi::RenderBarrierStage::COMPUTE, nullptr, 0, barriers, 2);
        list.setPipeline(library.fbReinterpret.pipeline.get());
        list.setComputePipelineLayout(library.fbReinterpret.pipelineLayout.get());
        list.setComputeDescriptorSet(set.get(), 0);
        list.setComputePushConstants(0, &constants);
        list.dispatch(Width * 2 / 8, Height / 8, 1);
    });

    RE64::RenderTarget copyOutput(0x300, RE64::Framebuffer::Type::Color, {}, false);
    copyOutput.setupColor(&worker, Width, Height);
    copyOutput.setupColorFramebuffer(&worker);
    RE64::TextureCopyDescriptorSet copySet(&device);
    copySet.setTexture(copySet.gInput, source.texture.get(), rhi::RenderTextureLayout::SHADER_READ,
                       source.textureView.get());
    const double copy = timePass(worker, rounds, [&] {
        rhi::RenderCommandList& list = *worker.commandList;
        const rhi::RenderTextureBarrier barriers[] = {{source.texture.get(), rhi::RenderTextureLayout::SHADER_READ},
                                                      {copyOutput.texture.get(), rhi::RenderTextureLayout::COLOR_WRITE}};
        list.barriers(rhi::RenderBarrierStage::GRAPHICS, nullptr, 0, barriers, 2);
        list.setFramebuffer(copyOutput.textureFramebuffer.get());
        const rhi::RenderViewport viewport{0, 0, float(Width), float(Height), 0, 1};
        const rhi::RenderRect scissor{0, 0, int32_t(Width), int32_t(Height)};
        list.setViewports(&viewport, 1);
        list.setScissors(&scissor, 1);
        const float copyConstants[4] = {0, 0, float(Width), float(Height)};
        list.setPipeline(library.textureCopy.pipeline.get());
        list.setGraphicsPipelineLayout(library.textureCopy.pipelineLayout.get());
        list.setGraphicsDescriptorSet(copySet.descriptorSet.get(), 0);
        list.setGraphicsPushConstants(0, copyConstants);
        list.drawInstanced(3, 1, 0, 0);
    });

    std::printf("FbReinterpretCS 640x480 16-bit as I8: %.3f ms, TextureCopyPS 640x480: %.3f ms, ratio %.2f\n",
                reinterpret, copy, reinterpret / copy);
    return 0;
}
