// The shader library on the software rasteriser with validation on: every common entry is built,
// the idle pass dispatches, the texture copy follows its rule pixel by pixel, and raster-shaped
// layouts with texture tables of the device's capacity draw cleanly while one entry more is
// refused before the driver sees it.
#include "gpu_context.hpp"
#include "gpu_resources.hpp"
#include "re64/frame/geometry_profile.hpp"

#include "re64/gpu/framebuffer_renderer_descriptor_common_set.hpp"
#include "re64/passes/raster_pipeline_layout.hpp"
#include "re64/shader_blobs.hpp"
#include "re64/gpu/texture_tables.hpp"
#include "rhi/vulkan_descriptor_set.hpp"
#include "test_support/images.hpp"
#include "texture_descs.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <stdexcept>
#include <string>

// clang-format off
#include "texture_tables_frag.h"
// clang-format on

namespace {

using re64_test::GpuContext;
using re64_test::createFramebuffer;
using re64_test::createTexture;
using re64_test::recordUpload;
using re64_test::uploadBuffer;
using rhi::RenderFormat;
using rhi::RenderTextureLayout;
using Location = rhi::RenderTextureCopyLocation;

using ShaderLibraryOnGpu = re64_test::LibraryOnGpu;

struct Entry {
    const char* name;
    const RE64::ShaderRecord* record;
};

TEST_F(ShaderLibraryOnGpu, EveryCommonEntryIsBuiltWithALayoutOfItsOwn) {
    const RE64::ShaderLibrary& l = library();
    const Entry entries[] = {
        {"bicubicScaling", &l.bicubicScaling}, {"boxFilter", &l.boxFilter},
        {"compose", &l.compose},               {"idle", &l.idle},
        {"fbChangesClear", &l.fbChangesClear}, {"fbReadAnyChanges", &l.fbReadAnyChanges},
        {"fbReadAnyFull", &l.fbReadAnyFull},   {"fbReinterpret", &l.fbReinterpret},
        {"fbWriteColor", &l.fbWriteColor},     {"fbWriteDepth", &l.fbWriteDepth},
        {"fbWriteDepthMS", &l.fbWriteDepthMS}, {"gaussianFilterRGB3x3", &l.gaussianFilterRGB3x3},
        {"histogramAverage", &l.histogramAverage}, {"histogramClear", &l.histogramClear},
        {"histogramSet", &l.histogramSet},     {"luminanceHistogram", &l.luminanceHistogram},
        {"rspModify", &l.rspModify},           {"rspProcess", &l.rspProcess},
        {"rspSmoothNormal", &l.rspSmoothNormal}, {"rspWorld", &l.rspWorld},
        {"textureCopy", &l.textureCopy},       {"textureDecode", &l.textureDecode},
        {"videoInterfaceNearest", &l.videoInterfaceNearest}, {"videoInterfaceLinear", &l.videoInterfaceLinear},
        {"videoInterfacePixel", &l.videoInterfacePixel},
    };
    std::set<const rhi::RenderPipelineLayout*> layouts;
    std::set<const rhi::RenderPipeline*> pipelines;
    for (const Entry& entry : entries) {
        SCOPED_TRACE(entry.name);
        EXPECT_NE(entry.record->pipeline, nullptr);
        ASSERT_NE(entry.record->pipelineLayout, nullptr);
        EXPECT_TRUE(layouts.insert(entry.record->pipelineLayout.get()).second) << "layout shared";
        EXPECT_TRUE(pipelines.insert(entry.record->pipeline.get()).second) << "pipeline shared";
    }
    // Left to the other set-up calls, and the geometry entries without the switch.
    const Entry empty[] = {
        {"geometryDepth 0", &l.geometryDepth[0]}, {"geometryDepth 1", &l.geometryDepth[1]},
        {"debug", &l.debug}, {"postProcess", &l.postProcess}, {"fbChangesDrawColor", &l.fbChangesDrawColor},
        {"textureResolve", &l.textureResolve}, {"cpuFramebufferEffects", &l.cpuFramebufferEffects},
    };
    for (const Entry& entry : empty) {
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(entry.record->pipeline, nullptr);
        EXPECT_EQ(entry.record->pipelineLayout, nullptr);
    }
    EXPECT_EQ(l.sampleCount, 1u);

    // The idle layout is empty; the RSP process layout is the 21 bindings of its set.
    const auto& idle = static_cast<const rhi::VulkanPipelineLayout&>(*l.idle.pipelineLayout);
    EXPECT_TRUE(idle.pushConstantRanges.empty());
    EXPECT_TRUE(idle.descriptorSetLayouts.empty());
    const auto& rsp = static_cast<const rhi::VulkanPipelineLayout&>(*l.rspProcess.pipelineLayout);
    ASSERT_EQ(rsp.descriptorSetLayouts.size(), 1u);
    EXPECT_EQ(rsp.descriptorSetLayouts[0]->setBindings.size(), 21u);
    ASSERT_EQ(rsp.pushConstantRanges.size(), 1u);
    EXPECT_EQ(rsp.pushConstantRanges[0].size, 16u);
    EXPECT_EQ(rsp.pushConstantRanges[0].stageFlags, VkShaderStageFlags(VK_SHADER_STAGE_COMPUTE_BIT));
    const auto& copy = static_cast<const rhi::VulkanPipelineLayout&>(*l.textureCopy.pipelineLayout);
    ASSERT_EQ(copy.pushConstantRanges.size(), 1u);
    EXPECT_EQ(copy.pushConstantRanges[0].size, 16u);
    EXPECT_EQ(copy.pushConstantRanges[0].stageFlags, VkShaderStageFlags(VK_SHADER_STAGE_FRAGMENT_BIT));
    // The VI layouts: a texture and a sampler fixed in the layout.
    for (const Entry& entry : {Entry{"videoInterfaceNearest", &l.videoInterfaceNearest},
                               Entry{"videoInterfaceLinear", &l.videoInterfaceLinear},
                               Entry{"videoInterfacePixel", &l.videoInterfacePixel}}) {
        SCOPED_TRACE(entry.name);
        const auto& layout = static_cast<const rhi::VulkanPipelineLayout&>(*entry.record->pipelineLayout);
        ASSERT_EQ(layout.descriptorSetLayouts.size(), 1u);
        const auto& bindings = layout.descriptorSetLayouts[0]->setBindings;
        ASSERT_EQ(bindings.size(), 2u);
        EXPECT_EQ(bindings[0].binding, 1u);
        EXPECT_EQ(bindings[0].descriptorType, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE);
        EXPECT_EQ(bindings[1].binding, 2u);
        EXPECT_EQ(bindings[1].descriptorType, VK_DESCRIPTOR_TYPE_SAMPLER);
        ASSERT_EQ(layout.pushConstantRanges.size(), 1u);
        EXPECT_EQ(layout.pushConstantRanges[0].size, 20u);
    }
}

TEST_F(ShaderLibraryOnGpu, TwentyDistinctSamplers) {
    std::set<const rhi::RenderSampler*> samplers;
    for (const RE64::SamplerSet* set : {&library().linear, &library().nearest}) {
        for (uint32_t i = 0; i < RE64::SamplerSet::SlotCount; i++) {
            EXPECT_NE(set->slot(i), nullptr);
            samplers.insert(set->slot(i));
        }
    }
    EXPECT_EQ(samplers.size(), 20u);
}

TEST_F(ShaderLibraryOnGpu, GeometryDepthEntriesAreBuiltWhenTheSwitchIsExactlyOne) {
    setenv("RE64_PROFILE_GEOMETRY_COVERAGE", "1", 1);
    RE64::GeometryProfileTesting::forgetSettingsInChild(); // the switch is read once
    RE64::ShaderLibrary switched(true, true);
    switched.setupCommonShaders(*gpu->renderInterface, device());
    unsetenv("RE64_PROFILE_GEOMETRY_COVERAGE");
    RE64::GeometryProfileTesting::forgetSettingsInChild();
    for (const RE64::ShaderRecord& entry : switched.geometryDepth) {
        EXPECT_NE(entry.pipeline, nullptr);
        EXPECT_NE(entry.pipelineLayout, nullptr);
    }
    EXPECT_NE(switched.geometryDepth[0].pipelineLayout, switched.geometryDepth[1].pipelineLayout);
    EXPECT_NE(switched.textureCopy.pipeline, nullptr); // HDR colour target
}

TEST_F(ShaderLibraryOnGpu, IdleDispatchesCleanly) {
    gpu->run([&](rhi::RenderCommandList& list) {
        list.setPipeline(library().idle.pipeline.get());
        list.setComputePipelineLayout(library().idle.pipelineLayout.get());
        list.dispatch(1, 1, 1);
        list.dispatch(4, 1, 1);
    });
}

// One 2D texture of one mip and layer.
std::unique_ptr<rhi::RenderTexture> createTexture2D(rhi::RenderDevice& device, uint32_t width, uint32_t height,
                                                    RenderFormat format,
                                                    rhi::RenderTextureFlags flags = rhi::RenderTextureFlag::NONE) {
    return device.createTexture(rhi_test::make2D(width, height, format, flags));
}

// One byte of raw TMEM: a one-texel R8_UINT 1D texture.
std::unique_ptr<rhi::RenderTexture> createTmemTexture(rhi::RenderDevice& device) {
    rhi::RenderTextureDesc desc = rhi_test::makeTexture(rhi::RenderTextureDimension::TEXTURE_1D, 1, 1, 0, RenderFormat::R8_UINT);
    desc.width = 1;
    return device.createTexture(desc);
}

// Source texel (x, y) of the copy tests: red 16 x + 1, green 16 y + 2, blue 7, alpha 255.
void sourceTexel(uint32_t x, uint32_t y, uint8_t* out) {
    out[0] = uint8_t(16 * x + 1);
    out[1] = uint8_t(16 * y + 2);
    out[2] = 7;
    out[3] = 255;
}

TEST_F(ShaderLibraryOnGpu, TextureCopyTakesTheTexelAtScrollPlusTexcoordTimesScale) {
    constexpr uint32_t SourceSize = 8;
    constexpr uint32_t TargetSize = 4;
    std::vector<uint8_t> texels(SourceSize * SourceSize * 4);
    for (uint32_t y = 0; y < SourceSize; y++) {
        for (uint32_t x = 0; x < SourceSize; x++) {
            sourceTexel(x, y, &texels[(y * SourceSize + x) * 4]);
        }
    }
    auto staging = uploadBuffer(device(), texels.data(), texels.size());
    auto source = createTexture2D(device(), SourceSize, SourceSize,
                                RenderFormat::R8G8B8A8_UNORM);
    auto target = createTexture2D(device(), TargetSize, TargetSize,
                                RenderFormat::R8G8B8A8_UNORM, rhi::RenderTextureFlag::RENDER_TARGET);
    auto framebuffer = rhi_test::framebufferOf(device(), *target);
    rhi::RenderDescriptorSetBuilder setBuilder;
    setBuilder.begin();
    const uint32_t inputIndex = setBuilder.addTexture(1);
    setBuilder.end();
    auto set = device().createDescriptorSet(setBuilder.descriptorSetDesc);
    set->setTexture(inputIndex, source.get(), RenderTextureLayout::SHADER_READ);
    gpu->run([&](rhi::RenderCommandList& list) {
        recordUpload(list, *source, *staging, RenderFormat::R8G8B8A8_UNORM, SourceSize, SourceSize);
    });

    // Pixel centres sit at texcoord (i + 0.5) / 4; the texel is scroll + texcoord x scale,
    // truncated on each axis.
    struct Case {
        const char* name;
        float scroll[2];
        float scale[2];
        uint32_t texelX[TargetSize]; // source column of target column i
        uint32_t texelY[TargetSize]; // source row of target row j
    };
    const Case cases[] = {
        // 0 + (i + 0.5) = i
        {"same size at the origin", {0, 0}, {4, 4}, {0, 1, 2, 3}, {0, 1, 2, 3}},
        // x: 2 + i; y: 3 + j
        {"scrolled by (2, 3)", {2, 3}, {4, 4}, {2, 3, 4, 5}, {3, 4, 5, 6}},
        // 8 (i + 0.5) / 4 = 2 i + 1
        {"halved: every second texel", {0, 0}, {8, 8}, {1, 3, 5, 7}, {1, 3, 5, 7}},
        // 2 (i + 0.5) / 4 = i / 2 + 0.25: 0.25, 0.75, 1.25, 1.75
        {"doubled: each texel twice", {0, 0}, {2, 2}, {0, 0, 1, 1}, {0, 0, 1, 1}},
        // x: 1.5 + i + 0.5 = i + 2; y: 0.25 + j + 0.5 truncates to j
        {"fractional scroll", {1.5f, 0.25f}, {4, 4}, {2, 3, 4, 5}, {0, 1, 2, 3}},
        // x: 4 + (i + 0.5) = i + 4; y: (j + 0.5) / 4 truncates to 0
        {"one row stretched, columns from 4", {4, 0}, {4, 1}, {4, 5, 6, 7}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const float constants[4] = {c.scroll[0], c.scroll[1], c.scale[0], c.scale[1]};
        gpu->run([&](rhi::RenderCommandList& list) {
            const rhi::RenderTextureBarrier toColor{target.get(), RenderTextureLayout::COLOR_WRITE};
            list.barriers(rhi::RenderBarrierStage::GRAPHICS, nullptr, 0, &toColor, 1);
            list.setFramebuffer(framebuffer.get());
            const rhi::RenderViewport viewport{0, 0, float(TargetSize), float(TargetSize), 0, 1};
            const rhi::RenderRect scissor{0, 0, int32_t(TargetSize), int32_t(TargetSize)};
            list.setViewports(&viewport, 1);
            list.setScissors(&scissor, 1);
            list.setPipeline(library().textureCopy.pipeline.get());
            list.setGraphicsPipelineLayout(library().textureCopy.pipelineLayout.get());
            list.setGraphicsDescriptorSet(set.get(), 0);
            list.setGraphicsPushConstants(0, constants);
            list.drawInstanced(3, 1, 0, 0);
        });
        dwg::test::Image expected(TargetSize, TargetSize);
        for (uint32_t j = 0; j < TargetSize; j++) {
            for (uint32_t i = 0; i < TargetSize; i++) {
                sourceTexel(c.texelX[i], c.texelY[j], expected.pixel(i, j));
            }
        }
        const dwg::test::Image actual =
            dwg::test::read_back_image(device(), *gpu->queue, *target, RenderFormat::R8G8B8A8_UNORM, TargetSize, TargetSize);
        EXPECT_TRUE(dwg::test::images_match(actual, expected, 0, std::string("texture-copy-") + c.name));
    }
}

TEST_F(ShaderLibraryOnGpu, TheTextureTableCapacityIsWhatTheDeviceLimitsLeave) {
    const rhi::RenderDeviceCapabilities& capabilities = device().getCapabilities();
    // The raster layout's sets 0 and 3 take 3 sampled images and 51 resources per stage.
    const uint64_t bySampled = (uint64_t(capabilities.maxPerStageDescriptorSampledImages) - 3) / 2;
    const uint64_t bySetSampled = (uint64_t(capabilities.maxDescriptorSetSampledImages) - 3) / 2;
    const uint64_t byResources = (uint64_t(capabilities.maxPerStageResources) - 51) / 2;
    const uint64_t expected = std::min({bySampled, bySetSampled, byResources, uint64_t(8192)});
    EXPECT_EQ(library().textureTableCapacity, expected);
    if (!capabilities.descriptorIndexing && capabilities.maxPerStageResources == 128) {
        EXPECT_EQ(library().textureTableCapacity, 38u); // the software rasteriser's limits
    }
}

TEST_F(ShaderLibraryOnGpu, OneTableEntryMoreThanTheCapacityIsRefusedBeforeTheDriver) {
    const uint32_t capacity = library().textureTableCapacity;
    rhi::RenderPushConstantRange pushConstants;
    pushConstants.size = 8;
    pushConstants.stageFlags = rhi::RenderShaderStageFlag::PIXEL;
    EXPECT_NE(RE64::createRasterShapeLayout(device(), library(), capacity, pushConstants), nullptr);
    try {
        RE64::createRasterShapeLayout(device(), library(), capacity + 1, pushConstants);
        ADD_FAILURE() << "a layout past the limits was made";
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("Vulkan pipeline layout needs"), std::string::npos) << e.what();
    }
}

// A raster-shaped layout at the device's capacity: the tables hold textures at their first and last
// entries, dummies elsewhere, and four one-pixel draws read them by index.
TEST_F(ShaderLibraryOnGpu, TablesAtCapacityDrawCleanlyAndHoldDummiesOfTheOtherKind) {
    const uint32_t capacity = library().textureTableCapacity;
    ASSERT_GE(capacity, 3u);
    rhi::RenderPushConstantRange pushConstants;
    pushConstants.size = 8;
    pushConstants.stageFlags = rhi::RenderShaderStageFlag::PIXEL;
    auto layout = RE64::createRasterShapeLayout(device(), library(), capacity, pushConstants);

    auto vertexShader = device().createShader(RE64::FullScreenVSBlobSPIRV, RE64::FullScreenVSBlobSPIRV_size, "VSMain",
                                              rhi::RenderShaderFormat::SPIRV);
    auto pixelShader = device().createShader(texture_tables_frag, sizeof(texture_tables_frag), "main",
                                             rhi::RenderShaderFormat::SPIRV);
    const rhi::RenderSpecConstant length{RE64::TextureTableLengthConstantId, capacity};
    rhi::RenderGraphicsPipelineDesc pipelineDesc;
    pipelineDesc.pipelineLayout = layout.get();
    pipelineDesc.vertexShader = vertexShader.get();
    pipelineDesc.pixelShader = pixelShader.get();
    pipelineDesc.depthClipEnabled = true;
    pipelineDesc.renderTargetCount = 1;
    pipelineDesc.renderTargetFormat[0] = RenderFormat::R8G8B8A8_UNORM;
    pipelineDesc.renderTargetBlend[0].srcBlend = rhi::RenderBlend::ONE;
    pipelineDesc.renderTargetBlend[0].dstBlend = rhi::RenderBlend::ZERO;
    pipelineDesc.renderTargetBlend[0].blendOperation = rhi::RenderBlendOperation::ADD;
    pipelineDesc.specConstants = &length;
    pipelineDesc.specConstantsCount = 1;
    auto pipeline = device().createGraphicsPipeline(pipelineDesc);

    // Colour textures at 0 and C - 1, TMEM bytes at 1 and C - 2.
    const uint8_t firstColor[4] = {200, 10, 30, 255};
    const uint8_t lastColor[4] = {5, 150, 250, 255};
    const uint8_t firstByte = 77, lastByte = 201;
    auto firstColorTexture = createTexture2D(device(), 1, 1, RenderFormat::R8G8B8A8_UNORM);
    auto lastColorTexture = createTexture2D(device(), 1, 1, RenderFormat::R8G8B8A8_UNORM);
    auto firstTmem = createTmemTexture(device());
    auto lastTmem = createTmemTexture(device());
    auto firstColorData = uploadBuffer(device(), firstColor, 4);
    auto lastColorData = uploadBuffer(device(), lastColor, 4);
    auto firstByteData = uploadBuffer(device(), &firstByte, 1);
    auto lastByteData = uploadBuffer(device(), &lastByte, 1);

    const RE64::TextureTableDummies dummies(device());
    RE64::TextureTablePair tables(device(), capacity, capacity, dummies);
    tables.setTexture(0, RE64::TextureTableKind::Color, firstColorTexture.get(), nullptr, dummies);
    tables.setTexture(capacity - 1, RE64::TextureTableKind::Color, lastColorTexture.get(), nullptr, dummies);
    tables.setTexture(1, RE64::TextureTableKind::TMEM, firstTmem.get(), nullptr, dummies);
    tables.setTexture(capacity - 2, RE64::TextureTableKind::TMEM, lastTmem.get(), nullptr, dummies);
    EXPECT_THROW(tables.setTexture(capacity, RE64::TextureTableKind::Color, firstColorTexture.get(), nullptr, dummies),
                 std::out_of_range);

    // Sets 0 and 3 are bound as the raster pipelines bind them; this shader reads neither.
    RE64::FramebufferRendererDescriptorCommonSet commonSet(library(), device().getCapabilities().raytracing, &device());
    rhi::RenderDescriptorSetBuilder framebufferSetDesc;
    RE64::describeFramebufferSet(framebufferSetDesc);
    auto framebufferSet = device().createDescriptorSet(framebufferSetDesc.descriptorSetDesc);

    constexpr uint32_t Width = 4;
    auto target = createTexture2D(device(), Width, 1, RenderFormat::R8G8B8A8_UNORM,
                                rhi::RenderTextureFlag::RENDER_TARGET);
    auto framebuffer = rhi_test::framebufferOf(device(), *target);

    // Per pixel: colour index, TMEM index. An index holding the other kind reads that kind's dummy (zero).
    const uint32_t indices[Width][2] = {{0, 1}, {capacity - 1, capacity - 2}, {1, 0}, {capacity - 1, 1}};
    gpu->run([&](rhi::RenderCommandList& list) {
        dummies.recordInitialisation(list);
        recordUpload(list, *firstColorTexture, *firstColorData, RenderFormat::R8G8B8A8_UNORM, 1, 1);
        recordUpload(list, *lastColorTexture, *lastColorData, RenderFormat::R8G8B8A8_UNORM, 1, 1);
        recordUpload(list, *firstTmem, *firstByteData, RenderFormat::R8_UINT, 1, 1);
        recordUpload(list, *lastTmem, *lastByteData, RenderFormat::R8_UINT, 1, 1);
        const rhi::RenderTextureBarrier toColor{target.get(), RenderTextureLayout::COLOR_WRITE};
        list.barriers(rhi::RenderBarrierStage::GRAPHICS, nullptr, 0, &toColor, 1);
        list.setFramebuffer(framebuffer.get());
        list.setPipeline(pipeline.get());
        list.setGraphicsPipelineLayout(layout.get());
        list.setGraphicsDescriptorSet(commonSet.descriptorSet.get(), 0);
        list.setGraphicsDescriptorSet(tables.color->descriptorSet.get(), 1);
        list.setGraphicsDescriptorSet(tables.tmem->descriptorSet.get(), 2);
        list.setGraphicsDescriptorSet(framebufferSet.get(), 3);
        for (uint32_t x = 0; x < Width; x++) {
            const rhi::RenderViewport viewport{float(x), 0, 1, 1, 0, 1};
            const rhi::RenderRect scissor{int32_t(x), 0, int32_t(x) + 1, 1};
            list.setViewports(&viewport, 1);
            list.setScissors(&scissor, 1);
            list.setGraphicsPushConstants(0, indices[x]);
            list.drawInstanced(3, 1, 0, 0);
        }
    });
    dwg::test::Image expected(Width, 1);
    expected.set(0, 0, firstColor[0], firstColor[1], firstColor[2], firstByte);
    expected.set(1, 0, lastColor[0], lastColor[1], lastColor[2], lastByte);
    expected.set(2, 0, 0, 0, 0, 0); // colour dummy, TMEM dummy
    expected.set(3, 0, lastColor[0], lastColor[1], lastColor[2], firstByte);
    const dwg::test::Image actual = dwg::test::read_back_image(device(), *gpu->queue, *target, RenderFormat::R8G8B8A8_UNORM, Width, 1);
    EXPECT_TRUE(dwg::test::images_match(actual, expected, 0, "texture-tables-at-capacity"));
}

// The interface-only raster modules fit the raster layout at the device's capacity: the pipelines
// the ubershader and the specialised shaders build from them are accepted with validation on.
TEST_F(ShaderLibraryOnGpu, RasterModulesFitTheRasterLayout) {
    const uint32_t capacity = library().textureTableCapacity;
    rhi::RenderPushConstantRange pushConstants;
    pushConstants.size = RE64::RasterParamsSize;
    pushConstants.stageFlags = rhi::RenderShaderStageFlag::VERTEX | rhi::RenderShaderStageFlag::PIXEL;
    auto layout = RE64::createRasterShapeLayout(device(), library(), capacity, pushConstants);
    const rhi::RenderInputSlot slots[] = {{0, 16, rhi::RenderInputSlotClassification::PER_VERTEX_DATA},
                                          {1, 8, rhi::RenderInputSlotClassification::PER_VERTEX_DATA},
                                          {2, 16, rhi::RenderInputSlotClassification::PER_VERTEX_DATA}};
    const rhi::RenderInputElement elements[] = {{"POSITION", 0, 0, RenderFormat::R32G32B32A32_FLOAT, 0, 0},
                                                {"TEXCOORD", 0, 1, RenderFormat::R32G32_FLOAT, 1, 0},
                                                {"COLOR", 0, 2, RenderFormat::R32G32B32A32_FLOAT, 2, 0}};
    // The description words 0 to 5 and the table length.
    const rhi::RenderSpecConstant constants[] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 8}, {5, 0},
                                                 {RE64::TextureTableLengthConstantId, capacity}};
    struct Case {
        const char* name;
        const uint8_t* vertex;
        uint64_t vertexSize;
        const uint8_t* pixel;
        uint64_t pixelSize;
        uint32_t samples;
        bool dualSource;
    };
    using namespace RE64;
    const Case cases[] = {
        {"dynamic", RasterVSDynamicBlobSPIRV, RasterVSDynamicBlobSPIRV_size, RasterPSDynamicBlobSPIRV,
         RasterPSDynamicBlobSPIRV_size, 1, true},
        {"dynamic, 4 samples", RasterVSDynamicBlobSPIRV, RasterVSDynamicBlobSPIRV_size, RasterPSDynamicMSBlobSPIRV,
         RasterPSDynamicMSBlobSPIRV_size, 4, true},
        {"specialised", RasterVSSpecConstantBlobSPIRV, RasterVSSpecConstantBlobSPIRV_size, RasterPSSpecConstantBlobSPIRV,
         RasterPSSpecConstantBlobSPIRV_size, 1, true},
        {"specialised, 4 samples", RasterVSSpecConstantBlobSPIRV, RasterVSSpecConstantBlobSPIRV_size,
         RasterPSSpecConstantMSBlobSPIRV, RasterPSSpecConstantMSBlobSPIRV_size, 4, true},
        {"specialised flat", RasterVSSpecConstantFlatBlobSPIRV, RasterVSSpecConstantFlatBlobSPIRV_size,
         RasterPSSpecConstantFlatBlobSPIRV, RasterPSSpecConstantFlatBlobSPIRV_size, 1, true},
        {"specialised flat, 4 samples", RasterVSSpecConstantFlatBlobSPIRV, RasterVSSpecConstantFlatBlobSPIRV_size,
         RasterPSSpecConstantFlatMSBlobSPIRV, RasterPSSpecConstantFlatMSBlobSPIRV_size, 4, true},
        {"post-blend add", RasterVSDynamicBlobSPIRV, RasterVSDynamicBlobSPIRV_size, PostBlendDitherNoiseAddPSBlobSPIRV,
         PostBlendDitherNoiseAddPSBlobSPIRV_size, 1, false},
        {"post-blend sub", RasterVSDynamicBlobSPIRV, RasterVSDynamicBlobSPIRV_size, PostBlendDitherNoiseSubPSBlobSPIRV,
         PostBlendDitherNoiseSubPSBlobSPIRV_size, 1, false},
        {"post-blend sub negative", RasterVSDynamicBlobSPIRV, RasterVSDynamicBlobSPIRV_size,
         PostBlendDitherNoiseSubNegativePSBlobSPIRV, PostBlendDitherNoiseSubNegativePSBlobSPIRV_size, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto vertex = device().createShader(c.vertex, c.vertexSize, "VSMain", rhi::RenderShaderFormat::SPIRV);
        auto pixel = device().createShader(c.pixel, c.pixelSize, "PSMain", rhi::RenderShaderFormat::SPIRV);
        rhi::RenderGraphicsPipelineDesc desc;
        desc.pipelineLayout = layout.get();
        desc.vertexShader = vertex.get();
        desc.pixelShader = pixel.get();
        desc.depthClipEnabled = true;
        desc.depthEnabled = true;
        desc.depthWriteEnabled = true;
        desc.depthFunction = rhi::RenderComparisonFunction::LESS;
        desc.depthTargetFormat = RenderFormat::D32_FLOAT;
        desc.multisampling.sampleCount = c.samples;
        desc.renderTargetCount = 1;
        desc.renderTargetFormat[0] = RenderFormat::R8G8B8A8_UNORM;
        rhi::RenderBlendDesc& blend = desc.renderTargetBlend[0];
        blend.blendEnabled = true;
        blend.srcBlend = c.dualSource ? rhi::RenderBlend::SRC1_ALPHA : rhi::RenderBlend::ONE;
        blend.dstBlend = c.dualSource ? rhi::RenderBlend::INV_SRC1_ALPHA : rhi::RenderBlend::ONE;
        blend.blendOperation = rhi::RenderBlendOperation::ADD;
        blend.srcBlendAlpha = rhi::RenderBlend::ONE;
        blend.dstBlendAlpha = rhi::RenderBlend::ONE;
        blend.blendOperationAlpha = rhi::RenderBlendOperation::ADD;
        desc.inputSlots = slots;
        desc.inputSlotsCount = 3;
        desc.inputElements = elements;
        desc.inputElementsCount = 3;
        desc.specConstants = constants;
        desc.specConstantsCount = 7;
        EXPECT_NE(device().createGraphicsPipeline(desc), nullptr);
    }
}

} // namespace
