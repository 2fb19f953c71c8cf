// The test cartridge's CPU-effects shader, as the local build compiles it, installed in the shader
// library with no DXIL form: its pipelines are built for four samples and one, and the
// single-sample one draws literal native pixels onto their target pixels with validation on.
#include "gpu_context.hpp"

#include "re64/frame/cpu_framebuffer_renderer.hpp"
#include "re64/gpu/render_target.hpp"
#include "re64/gpu/shader_library.hpp"
#include "test_support/images.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using re64_test::GpuContext;

std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The shader's push constants, as the CPU framebuffer renderer fills them.
using EffectConstants = RE64::CpuFramebufferRenderer::Constants;

TEST(CpuEffectsInstall, TheCartridgesShaderIsAcceptedAndDraws) {
    GpuContext* gpu = GpuContext::get();
    ASSERT_NE(gpu, nullptr);
    rhi::RenderDevice& device = *gpu->device;
    const std::vector<uint8_t> spirv = readBytes(std::string(DWG_CART_EFFECT_DIR) + "/effects.spirv");
    ASSERT_GE(spirv.size(), 20u);

    rhi::RenderMultisampling four;
    four.sampleCount = 4;
    RE64::ShaderLibrary library(false, false);
    library.setupCommonShaders(*gpu->renderInterface, device);
    library.setupMultisamplingShaders(*gpu->renderInterface, device, four);
    library.installCpuFramebufferShader(*gpu->renderInterface, device, four, spirv.data(), spirv.size(), nullptr, 0);
    EXPECT_EQ(library.cpuFramebufferShaderBytes, spirv);
    ASSERT_NE(library.cpuFramebufferEffects.pipeline, nullptr);
    ASSERT_NE(library.cpuFramebufferEffectsSingleSample, nullptr);

    // A 4 x 4 target over a 2 x 2 native image of literal 16-bit pixels: records from word 6 (no
    // chain, the literal value, the tint switch with nothing added), as the effect tests lay them.
    constexpr uint32_t W = 4, H = 4, NW = 2, NH = 2;
    constexpr uint32_t None = 0xFFFFFFFF, Literal = 0x80000000, TintEnabled = 0x10000;
    auto valueOf = [](uint32_t x, uint32_t y) { return (x * 9 + 3) << 11 | (y * 13 + 2) << 6 | (x + 2 * y) << 1 | 1; };
    std::vector<uint32_t> operations(6 + 5 * NW * NH, 0);
    operations[4] = NW * NH;
    for (uint32_t y = 0; y < NH; y++) {
        for (uint32_t x = 0; x < NW; x++) {
            const uint32_t record = 6 + 5 * (y * NW + x);
            operations[record] = None;
            operations[record + 1] = Literal | valueOf(x, y);
            operations[record + 2] = TintEnabled;
        }
    }
    const uint64_t operationBytes = operations.size() * sizeof(uint32_t);
    auto operationBuffer =
        device.createBuffer({operationBytes, rhi::RenderHeapType::UPLOAD, rhi::RenderBufferFlag::STORAGE, false});
    std::memcpy(operationBuffer->map(0, nullptr), operations.data(), operationBytes);
    operationBuffer->unmap(0, nullptr);

    const rhi::RenderFormat format = RE64::RenderTarget::colorBufferFormat(false);
    auto background = RE64::RenderTarget::createTargetTexture(device, W, H, format, {}, rhi::RenderTextureFlag::NONE, false);
    auto target =
        RE64::RenderTarget::createTargetTexture(device, W, H, format, {}, rhi::RenderTextureFlag::RENDER_TARGET, false);
    const rhi::RenderTexture* colors[] = {target.get()};
    rhi::RenderFramebufferDesc framebufferDesc;
    framebufferDesc.colorAttachments = colors;
    framebufferDesc.colorAttachmentsCount = 1;
    auto framebuffer = device.createFramebuffer(framebufferDesc);

    rhi::RenderDescriptorSetBuilder setBuilder;
    setBuilder.begin();
    const uint32_t backgroundIndex = setBuilder.addTexture(1);
    const uint32_t operationsIndex = setBuilder.addStructuredBuffer(2);
    setBuilder.end();
    auto set = device.createDescriptorSet(setBuilder.descriptorSetDesc);
    set->setTexture(backgroundIndex, background.get(), rhi::RenderTextureLayout::SHADER_READ);
    const rhi::RenderBufferStructuredView words{4, 0};
    set->setBuffer(operationsIndex, operationBuffer.get(), 0, &words);

    EffectConstants constants{};
    constants.resolution[0] = NW;
    constants.resolution[1] = NH;
    constants.scale[0] = constants.scale[1] = 1.0f;
    constants.backgroundExtent[0] = W;
    constants.backgroundExtent[1] = H;
    gpu->run([&](rhi::RenderCommandList& list) {
        const rhi::RenderTextureBarrier barriers[] = {{background.get(), rhi::RenderTextureLayout::SHADER_READ},
                                                      {target.get(), rhi::RenderTextureLayout::COLOR_WRITE}};
        list.barriers(rhi::RenderBarrierStage::GRAPHICS, nullptr, 0, barriers, 2);
        list.setFramebuffer(framebuffer.get());
        list.clearColor(0, rhi::RenderColor{0.0f, 0.0f, 0.0f, 1.0f});
        const rhi::RenderViewport viewport{0, 0, float(W), float(H), 0, 1};
        const rhi::RenderRect scissor{0, 0, int32_t(W), int32_t(H)};
        list.setViewports(&viewport, 1);
        list.setScissors(&scissor, 1);
        list.setPipeline(library.cpuFramebufferEffectsSingleSample.get());
        list.setGraphicsPipelineLayout(library.cpuFramebufferEffects.pipelineLayout.get());
        list.setGraphicsDescriptorSet(set.get(), 0);
        list.setGraphicsPushConstants(0, &constants);
        list.drawInstanced(3, 1, 0, 0);
    });

    dwg::test::Image expected(W, H);
    for (uint32_t y = 0; y < H; y++) {
        for (uint32_t x = 0; x < W; x++) {
            const uint32_t value = valueOf(x * NW / W, y * NH / H);
            auto widen = [](uint32_t c) { return uint8_t(c << 3 | c >> 2); };
            expected.set(x, y, widen((value >> 11) & 31), widen((value >> 6) & 31), widen((value >> 1) & 31), 255);
        }
    }
    const dwg::test::Image actual =
        dwg::test::read_back_image(device, *gpu->queue, *target, rhi::RenderFormat::R8G8B8A8_UNORM, W, H);
    EXPECT_TRUE(dwg::test::images_match(actual, expected, 0, "cpu-effects-install"));
}

} // namespace
