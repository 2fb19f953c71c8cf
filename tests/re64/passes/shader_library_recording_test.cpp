// The shader library on the recording driver: every layout, sampler and pipeline description as the
// library's tables give them, the texture tables at 8192 entries with descriptor indexing, and the
// common set created with and without ray tracing.
#include "re64/gpu/framebuffer_renderer_descriptor_common_set.hpp"
#include "re64/shader_blobs.hpp"
#include "re64/frame/geometry_profile.hpp"
#include "re64/gpu/shader_library.hpp"
#include "re64/gpu/texture_tables.hpp"
#include "recording/recording_device.hpp"
#include "recording/recording_interface.hpp"
#include "recording/recording_pipeline.hpp"
#include "recording/recording_resources.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Type = rhi::RenderDescriptorRangeType;
using Mode = rhi::RenderTextureAddressMode;

struct Library {
    rhi::RecordingInterface renderInterface;
    std::unique_ptr<rhi::RenderDevice> device;
    RE64::ShaderLibrary library;

    explicit Library(const rhi::RenderDeviceCapabilities& capabilities, bool usesHDR = false)
        : renderInterface(report(capabilities)), device(renderInterface.createDevice("")), library(usesHDR, false) {
        library.setupCommonShaders(renderInterface, *device);
    }

    static rhi::RecordingInterfaceReport report(const rhi::RenderDeviceCapabilities& capabilities) {
        rhi::RecordingInterfaceReport report;
        report.devices[0].capabilities = capabilities;
        return report;
    }
};

// One binding as the library's tables give it; `sampler` names the immutable sampler.
struct Binding {
    uint32_t binding;
    Type type;
    const rhi::RenderSampler* sampler = nullptr;
};
struct Shape {
    const char* name;
    const RE64::ShaderRecord* entry;
    uint32_t pushConstantSize;
    rhi::RenderShaderStageFlags stage;
    std::vector<std::vector<Binding>> sets;
};

TEST(ShaderLibraryRecorded, EveryCommonEntryHasTheLayoutOfTheTable) {
    unsetenv("RE64_PROFILE_GEOMETRY_COVERAGE");
    RE64::GeometryProfileTesting::forgetSettingsInChild();
    Library recorded(rhi::typicalRecordingCapabilities());
    const RE64::ShaderLibrary& l = recorded.library;
    const auto compute = rhi::RenderShaderStageFlag::COMPUTE;
    const auto pixel = rhi::RenderShaderStageFlag::PIXEL;
    const Binding t1{1, Type::TEXTURE}, t2{2, Type::TEXTURE}, rw2{2, Type::READ_WRITE_TEXTURE};
    const std::vector<Binding> changes = {{0, Type::READ_WRITE_TEXTURE}, {1, Type::READ_WRITE_TEXTURE}, {2, Type::READ_WRITE_TEXTURE}};
    const std::vector<Binding> fbRead = {{1, Type::FORMATTED_BUFFER}, {2, Type::FORMATTED_BUFFER},
                                         {3, Type::READ_WRITE_STRUCTURED_BUFFER}};
    const std::vector<Binding> fbWrite = {{1, Type::READ_WRITE_FORMATTED_BUFFER}};
    std::vector<Binding> rspProcess;
    for (uint32_t b = 1; b <= 21; b++) {
        rspProcess.push_back({b, b <= 12 ? Type::FORMATTED_BUFFER : b <= 18 ? Type::STRUCTURED_BUFFER : Type::READ_WRITE_STRUCTURED_BUFFER});
    }
    const Shape shapes[] = {
        {"bicubicScaling", &l.bicubicScaling, 16, compute, {{t1, rw2, {3, Type::SAMPLER, l.nearest.clampClamp.get()}}}},
        {"boxFilter", &l.boxFilter, 24, compute, {{t1, rw2}}},
        {"compose", &l.compose, 0, pixel,
         {{{0, Type::SAMPLER, l.linear.clampClamp.get()}, t1, t2, {3, Type::TEXTURE}, {4, Type::TEXTURE},
           {5, Type::TEXTURE}, {6, Type::TEXTURE}, {7, Type::TEXTURE}}}},
        {"idle", &l.idle, 0, compute, {}},
        {"fbChangesClear", &l.fbChangesClear, 0, compute, {{{0, Type::READ_WRITE_STRUCTURED_BUFFER}}}},
        {"fbReadAnyChanges", &l.fbReadAnyChanges, 36, compute, {fbRead, changes}},
        {"fbReadAnyFull", &l.fbReadAnyFull, 36, compute, {fbRead, changes}},
        {"fbReinterpret", &l.fbReinterpret, 56, compute, {{t1, t2, {3, Type::READ_WRITE_TEXTURE}}}},
        {"fbWriteColor", &l.fbWriteColor, 36, compute, {fbWrite, {{0, Type::TEXTURE}}}},
        {"fbWriteDepth", &l.fbWriteDepth, 36, compute, {fbWrite, {{0, Type::TEXTURE}}}},
        {"fbWriteDepthMS", &l.fbWriteDepthMS, 36, compute, {fbWrite, {{0, Type::TEXTURE}}}},
        {"gaussianFilterRGB3x3", &l.gaussianFilterRGB3x3, 16, compute,
         {{t1, rw2, {3, Type::SAMPLER, l.nearest.clampClamp.get()}}}},
        {"histogramAverage", &l.histogramAverage, 20, compute, {{{1, Type::BYTE_ADDRESS_BUFFER}, rw2}}},
        {"histogramClear", &l.histogramClear, 0, compute, {{{0, Type::READ_WRITE_BYTE_ADDRESS_BUFFER}}}},
        {"histogramSet", &l.histogramSet, 4, compute, {{{1, Type::READ_WRITE_TEXTURE}}}},
        {"luminanceHistogram", &l.luminanceHistogram, 16, compute, {{t1, {2, Type::READ_WRITE_BYTE_ADDRESS_BUFFER}}}},
        {"rspModify", &l.rspModify, 4, compute, {{{1, Type::FORMATTED_BUFFER}, {2, Type::READ_WRITE_STRUCTURED_BUFFER}}}},
        {"rspProcess", &l.rspProcess, 16, compute, {rspProcess}},
        {"rspSmoothNormal", &l.rspSmoothNormal, 8, compute,
         {{{1, Type::STRUCTURED_BUFFER}, {2, Type::STRUCTURED_BUFFER}, {3, Type::STRUCTURED_BUFFER},
           {4, Type::READ_WRITE_STRUCTURED_BUFFER}}}},
        {"rspWorld", &l.rspWorld, 16, compute,
         {{{1, Type::FORMATTED_BUFFER}, {2, Type::FORMATTED_BUFFER}, {3, Type::FORMATTED_BUFFER},
           {4, Type::FORMATTED_BUFFER}, {5, Type::STRUCTURED_BUFFER}, {6, Type::STRUCTURED_BUFFER},
           {7, Type::STRUCTURED_BUFFER}, {8, Type::READ_WRITE_STRUCTURED_BUFFER},
           {9, Type::READ_WRITE_STRUCTURED_BUFFER}, {10, Type::READ_WRITE_STRUCTURED_BUFFER}}}},
        {"textureCopy", &l.textureCopy, 16, pixel, {{t1}}},
        {"textureDecode", &l.textureDecode, 32, compute, {{t1, rw2}}},
        {"videoInterfaceNearest", &l.videoInterfaceNearest, 20, pixel,
         {{t1, {2, Type::SAMPLER, l.nearest.borderBorder.get()}}}},
        {"videoInterfaceLinear", &l.videoInterfaceLinear, 20, pixel, {{t1, {2, Type::SAMPLER, l.linear.borderBorder.get()}}}},
        {"videoInterfacePixel", &l.videoInterfacePixel, 20, pixel, {{t1, {2, Type::SAMPLER, l.linear.borderBorder.get()}}}},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        ASSERT_NE(shape.entry->pipeline, nullptr);
        const auto& layout = dynamic_cast<const rhi::RecordingPipelineLayout&>(*shape.entry->pipelineLayout);
        if (shape.pushConstantSize == 0) {
            EXPECT_TRUE(layout.pushConstantRanges.empty());
        } else {
            ASSERT_EQ(layout.pushConstantRanges.size(), 1u);
            EXPECT_EQ(layout.pushConstantRanges[0].offset, 0u);
            EXPECT_EQ(layout.pushConstantRanges[0].size, shape.pushConstantSize);
            EXPECT_EQ(layout.pushConstantRanges[0].stageFlags, shape.stage);
        }
        ASSERT_EQ(layout.descriptorSets.size(), shape.sets.size());
        for (size_t set = 0; set < shape.sets.size(); set++) {
            const rhi::RecordedDescriptorSetDesc& recordedSet = layout.descriptorSets[set];
            EXPECT_FALSE(recordedSet.lastRangeIsBoundless);
            ASSERT_EQ(recordedSet.descriptorRanges.size(), shape.sets[set].size()) << "set " << set;
            for (size_t i = 0; i < shape.sets[set].size(); i++) {
                const Binding& expected = shape.sets[set][i];
                SCOPED_TRACE("set " + std::to_string(set) + " binding " + std::to_string(expected.binding));
                EXPECT_EQ(recordedSet.descriptorRanges[i].binding, expected.binding);
                EXPECT_EQ(recordedSet.descriptorRanges[i].type, expected.type);
                EXPECT_EQ(recordedSet.descriptorRanges[i].count, 1u);
                if (expected.sampler != nullptr) {
                    ASSERT_EQ(recordedSet.immutableSamplers[i].size(), 1u);
                    EXPECT_EQ(recordedSet.immutableSamplers[i][0], expected.sampler);
                } else {
                    EXPECT_TRUE(recordedSet.immutableSamplers[i].empty());
                }
            }
        }
    }
    EXPECT_EQ(l.geometryDepth[0].pipeline, nullptr);
    EXPECT_EQ(l.geometryDepth[1].pipeline, nullptr);
    EXPECT_EQ(l.textureTableCapacity, 8192u);
}

const rhi::RecordedGraphicsPipelineDesc& graphicsOf(const RE64::ShaderRecord& entry) {
    const auto& pipeline = dynamic_cast<const rhi::RecordingPipeline&>(*entry.pipeline);
    if (pipeline.graphics == nullptr) {
        throw std::logic_error("not a graphics pipeline");
    }
    return *pipeline.graphics;
}

// Compute entries writing textures of the render-target colour format take the modules of that
// format: the 8-bit ones declare rgba8, the "High" (16-bit) ones write without a declared format.
TEST(ShaderLibraryRecorded, ColourFormatWritersUseTheModulesOfTheLibrarysFormat) {
    std::map<std::string, const RE64::ShaderModuleRecord*> modules;
    for (const RE64::ShaderModuleRecord& module : RE64::shaderModules()) {
        modules[module.name] = &module;
    }
    for (bool usesHDR : {false, true}) {
        SCOPED_TRACE(usesHDR ? "HDR" : "no HDR");
        Library recorded(rhi::typicalRecordingCapabilities(), usesHDR);
        const RE64::ShaderLibrary& l = recorded.library;
        struct Case {
            const RE64::ShaderRecord* entry;
            const char* module;
            const char* hdrModule;
        };
        const Case cases[] = {
            {&l.boxFilter, "BoxFilterCS", "BoxFilterHDRCS"},
            {&l.fbReadAnyChanges, "FbReadAnyChangesCS", "FbReadAnyChangesHDRCS"},
            {&l.fbReadAnyFull, "FbReadAnyFullCS", "FbReadAnyFullHDRCS"},
            {&l.fbReinterpret, "FbReinterpretCS", "FbReinterpretHDRCS"},
        };
        for (const Case& c : cases) {
            const std::string name = usesHDR ? c.hdrModule : c.module;
            SCOPED_TRACE(name);
            ASSERT_EQ(modules.count(name), 1u);
            const auto& pipeline = dynamic_cast<const rhi::RecordingPipeline&>(*c.entry->pipeline);
            ASSERT_NE(pipeline.compute, nullptr);
            const RE64::ShaderModuleRecord& module = *modules[name];
            const std::vector<uint8_t> expected(module.bytes, module.bytes + module.size);
            EXPECT_TRUE(pipeline.compute->shaderCode == expected) << "built from another module";
        }
    }
}

TEST(ShaderLibraryRecorded, GraphicsEntriesAreFullScreenTrianglesWithTheirTargetsAndBlending) {
    for (bool usesHDR : {false, true}) {
        SCOPED_TRACE(usesHDR ? "HDR" : "no HDR");
        Library recorded(rhi::typicalRecordingCapabilities(), usesHDR);
        const RE64::ShaderLibrary& l = recorded.library;
        struct Case {
            const char* name;
            const RE64::ShaderRecord* entry;
            rhi::RenderFormat target;
            bool alphaBlend;
        };
        const Case cases[] = {
            {"compose", &l.compose, rhi::RenderFormat::R32G32B32A32_FLOAT, true},
            {"textureCopy", &l.textureCopy,
             usesHDR ? rhi::RenderFormat::R16G16B16A16_UNORM : rhi::RenderFormat::R8G8B8A8_UNORM, false},
            {"videoInterfaceNearest", &l.videoInterfaceNearest, rhi::RenderFormat::B8G8R8A8_UNORM, false},
            {"videoInterfaceLinear", &l.videoInterfaceLinear, rhi::RenderFormat::B8G8R8A8_UNORM, false},
            {"videoInterfacePixel", &l.videoInterfacePixel, rhi::RenderFormat::B8G8R8A8_UNORM, false},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const rhi::RenderGraphicsPipelineDesc& desc = graphicsOf(*c.entry).desc;
            EXPECT_EQ(desc.primitiveTopology, rhi::RenderPrimitiveTopology::TRIANGLE_LIST);
            EXPECT_EQ(desc.cullMode, rhi::RenderCullMode::NONE);
            EXPECT_FALSE(desc.depthClipEnabled); // the device can clamp
            EXPECT_FALSE(desc.depthEnabled);
            EXPECT_FALSE(desc.depthWriteEnabled);
            EXPECT_EQ(desc.depthTargetFormat, rhi::RenderFormat::UNKNOWN);
            EXPECT_EQ(desc.multisampling.sampleCount, 1u);
            EXPECT_FALSE(desc.logicOpEnabled);
            EXPECT_EQ(desc.inputSlotsCount, 0u);
            EXPECT_EQ(desc.inputElementsCount, 0u);
            EXPECT_EQ(desc.specConstantsCount, 0u);
            EXPECT_EQ(desc.geometryShader, nullptr);
            ASSERT_EQ(desc.renderTargetCount, 1u);
            EXPECT_EQ(desc.renderTargetFormat[0], c.target);
            const rhi::RenderBlendDesc& blend = desc.renderTargetBlend[0];
            EXPECT_EQ(blend.renderTargetWriteMask, rhi::RenderColorWriteEnable::ALL);
            EXPECT_EQ(blend.blendEnabled, c.alphaBlend);
            using B = rhi::RenderBlend;
            EXPECT_EQ(blend.srcBlend, c.alphaBlend ? B::SRC_ALPHA : B::ONE);
            EXPECT_EQ(blend.dstBlend, c.alphaBlend ? B::INV_SRC_ALPHA : B::ZERO);
            EXPECT_EQ(blend.srcBlendAlpha, B::ONE);
            EXPECT_EQ(blend.dstBlendAlpha, c.alphaBlend ? B::INV_SRC_ALPHA : B::ZERO);
            EXPECT_EQ(blend.blendOperation, rhi::RenderBlendOperation::ADD);
            EXPECT_EQ(blend.blendOperationAlpha, rhi::RenderBlendOperation::ADD);
        }
    }
}

TEST(ShaderLibraryRecorded, TheTwentySamplersAreCreatedAsTheTableSays) {
    Library recorded(rhi::typicalRecordingCapabilities());
    const Mode modes[10][2] = {{Mode::WRAP, Mode::WRAP},     {Mode::WRAP, Mode::MIRROR},   {Mode::WRAP, Mode::CLAMP},
                               {Mode::MIRROR, Mode::WRAP},   {Mode::MIRROR, Mode::MIRROR}, {Mode::MIRROR, Mode::CLAMP},
                               {Mode::CLAMP, Mode::WRAP},    {Mode::CLAMP, Mode::MIRROR},  {Mode::CLAMP, Mode::CLAMP},
                               {Mode::BORDER, Mode::BORDER}};
    for (bool linear : {false, true}) {
        const RE64::SamplerSet& set = linear ? recorded.library.linear : recorded.library.nearest;
        for (uint32_t i = 0; i < 10; i++) {
            SCOPED_TRACE(std::string(linear ? "linear " : "nearest ") + std::to_string(i + 1));
            const rhi::RenderSamplerDesc& desc = dynamic_cast<const rhi::RecordingSampler&>(*set.slot(i)).desc;
            const rhi::RenderFilter filter = linear ? rhi::RenderFilter::LINEAR : rhi::RenderFilter::NEAREST;
            EXPECT_EQ(desc.minFilter, filter);
            EXPECT_EQ(desc.magFilter, filter);
            EXPECT_EQ(desc.mipmapMode, rhi::RenderMipmapMode::LINEAR);
            EXPECT_EQ(desc.addressU, modes[i][0]);
            EXPECT_EQ(desc.addressV, modes[i][1]);
            EXPECT_EQ(desc.addressW, Mode::CLAMP);
            EXPECT_EQ(desc.mipLODBias, -0.25f);
            EXPECT_EQ(desc.maxAnisotropy, 16u);
            EXPECT_EQ(desc.anisotropyEnabled, linear);
            EXPECT_FALSE(desc.comparisonEnabled);
            EXPECT_EQ(desc.borderColor, rhi::RenderBorderColor::OPAQUE_BLACK);
            EXPECT_EQ(desc.minLOD, 0.0f);
            EXPECT_EQ(desc.maxLOD, std::numeric_limits<float>::max());
        }
    }
    // A device without anisotropic filtering gets linear samplers without it, not a refusal.
    rhi::RenderDeviceCapabilities plain = rhi::typicalRecordingCapabilities();
    plain.samplerAnisotropy = false;
    Library withoutAnisotropy(plain);
    EXPECT_FALSE(dynamic_cast<const rhi::RecordingSampler&>(*withoutAnisotropy.library.linear.slot(0)).desc.anisotropyEnabled);
}

TEST(ShaderLibraryRecorded, GeometryDepthEntriesWithTheSwitch) {
    setenv("RE64_PROFILE_GEOMETRY_COVERAGE", "1", 1);
    RE64::GeometryProfileTesting::forgetSettingsInChild(); // the switch is read once
    Library recorded(rhi::typicalRecordingCapabilities());
    unsetenv("RE64_PROFILE_GEOMETRY_COVERAGE");
    RE64::GeometryProfileTesting::forgetSettingsInChild();
    for (const RE64::ShaderRecord& entry : recorded.library.geometryDepth) {
        ASSERT_NE(entry.pipeline, nullptr);
        const auto& layout = dynamic_cast<const rhi::RecordingPipelineLayout&>(*entry.pipelineLayout);
        ASSERT_EQ(layout.pushConstantRanges.size(), 1u);
        EXPECT_EQ(layout.pushConstantRanges[0].size, 12u);
        ASSERT_EQ(layout.descriptorSets.size(), 1u);
        ASSERT_EQ(layout.descriptorSets[0].descriptorRanges.size(), 2u);
        EXPECT_EQ(layout.descriptorSets[0].descriptorRanges[0].type, Type::TEXTURE);
        EXPECT_EQ(layout.descriptorSets[0].descriptorRanges[1].type, Type::READ_WRITE_STRUCTURED_BUFFER);
    }
}

TEST(TextureTablesRecorded, DescriptorIndexingGives8192AndOneMoreIsRefused) {
    // Limits that hold exactly two tables of 8192 beside sets 0 and 3.
    rhi::RenderDeviceCapabilities capabilities = rhi::typicalRecordingCapabilities();
    capabilities.maxPerStageDescriptorSampledImages = 3 + 2 * 8192;
    capabilities.maxDescriptorSetSampledImages = 3 + 2 * 8192;
    capabilities.maxPerStageResources = 51 + 2 * 8192;
    Library recorded(capabilities);
    ASSERT_EQ(recorded.library.textureTableCapacity, 8192u);
    rhi::RenderPushConstantRange pushConstants;
    pushConstants.size = 44;
    pushConstants.stageFlags = rhi::RenderShaderStageFlag::VERTEX | rhi::RenderShaderStageFlag::PIXEL;
    auto layout = RE64::createRasterShapeLayout(*recorded.device, recorded.library, 8192, pushConstants);
    const auto& shape = dynamic_cast<const rhi::RecordingPipelineLayout&>(*layout);
    ASSERT_EQ(shape.descriptorSets.size(), 4u);
    EXPECT_EQ(shape.descriptorSets[0].descriptorRanges.size(), 66u);
    for (int set : {1, 2}) {
        SCOPED_TRACE(set);
        ASSERT_EQ(shape.descriptorSets[set].descriptorRanges.size(), 1u);
        EXPECT_EQ(shape.descriptorSets[set].descriptorRanges[0].count, 8192u);
        EXPECT_TRUE(shape.descriptorSets[set].lastRangeIsBoundless);
    }
    ASSERT_EQ(shape.descriptorSets[3].descriptorRanges.size(), 3u);
    EXPECT_EQ(shape.descriptorSets[3].descriptorRanges[0].type, Type::CONSTANT_BUFFER);
    EXPECT_THROW(RE64::createRasterShapeLayout(*recorded.device, recorded.library, 8193, pushConstants),
                 std::invalid_argument);
}

TEST(TextureTablesRecorded, EachIndexHoldsItsTextureInOneTableAndADummyInTheOther) {
    Library recorded(rhi::typicalRecordingCapabilities());
    rhi::RenderDevice& device = *recorded.device;
    const RE64::TextureTableDummies dummies(device);
    // The raw-TMEM dummy holds the whole TMEM, so the shaders' reads at any address stay inside it.
    const auto& tmemDummy = dynamic_cast<const rhi::RecordingTexture&>(*dummies.tmem);
    EXPECT_EQ(tmemDummy.desc.dimension, rhi::RenderTextureDimension::TEXTURE_1D);
    EXPECT_EQ(tmemDummy.desc.width, 4096u);
    EXPECT_EQ(tmemDummy.desc.format, rhi::RenderFormat::R8_UINT);
    // A frame needing 6000 entries allocates 6000 with descriptor indexing.
    RE64::TextureTablePair tables(device, 8192, 6000, dummies);
    EXPECT_EQ(tables.color->allocatedSize, 6000u);
    const auto& colorSet = dynamic_cast<const rhi::RecordingDescriptorSet&>(*tables.color->descriptorSet);
    const auto& tmemSet = dynamic_cast<const rhi::RecordingDescriptorSet&>(*tables.tmem->descriptorSet);
    EXPECT_TRUE(colorSet.desc.lastRangeIsBoundless);
    EXPECT_EQ(colorSet.desc.boundlessRangeSize, 6000u);

    rhi::RenderTextureDesc desc;
    desc.dimension = rhi::RenderTextureDimension::TEXTURE_2D;
    desc.width = desc.height = desc.depth = desc.mipLevels = desc.arraySize = 1;
    desc.format = rhi::RenderFormat::R8G8B8A8_UNORM;
    auto color = device.createTexture(desc);
    desc.dimension = rhi::RenderTextureDimension::TEXTURE_1D;
    desc.format = rhi::RenderFormat::R8_UINT;
    auto tmem = device.createTexture(desc);
    tables.setTexture(5, RE64::TextureTableKind::Color, color.get(), nullptr, dummies);
    tables.setTexture(5999, RE64::TextureTableKind::TMEM, tmem.get(), nullptr, dummies);
    EXPECT_THROW(tables.setTexture(6000, RE64::TextureTableKind::TMEM, tmem.get(), nullptr, dummies), std::out_of_range);

    struct Case {
        uint32_t index;
        const rhi::RenderTexture* color;
        const rhi::RenderTexture* tmem;
    };
    for (const Case& c : {Case{0, dummies.color.get(), dummies.tmem.get()}, Case{5, color.get(), dummies.tmem.get()},
                          Case{5999, dummies.color.get(), tmem.get()}}) {
        SCOPED_TRACE(c.index);
        EXPECT_TRUE(colorSet.descriptors[c.index].written);
        EXPECT_EQ(colorSet.descriptors[c.index].texture, c.color);
        EXPECT_EQ(colorSet.descriptors[c.index].textureLayout, rhi::RenderTextureLayout::SHADER_READ);
        EXPECT_EQ(tmemSet.descriptors[c.index].texture, c.tmem);
        EXPECT_EQ(tmemSet.descriptors[c.index].textureLayout, rhi::RenderTextureLayout::SHADER_READ);
    }
    EXPECT_FALSE(colorSet.descriptors[6000].written);
}

TEST(FramebufferRendererDescriptorCommonSetRecorded, CreatedOnADeviceWithAndWithoutRayTracing) {
    for (bool raytracing : {false, true}) {
        SCOPED_TRACE(raytracing ? "ray tracing" : "no ray tracing");
        rhi::RenderDeviceCapabilities capabilities = rhi::typicalRecordingCapabilities();
        capabilities.raytracing = raytracing;
        Library recorded(capabilities);
        const RE64::FramebufferRendererDescriptorCommonSet set(recorded.library, raytracing, recorded.device.get());
        ASSERT_NE(set.descriptorSet, nullptr);
        const auto& created = dynamic_cast<const rhi::RecordingDescriptorSet&>(*set.descriptorSet);
        ASSERT_EQ(created.desc.descriptorRanges.size(), raytracing ? 67u : 66u);
        EXPECT_EQ(created.descriptors.size(), raytracing ? 67u : 66u);
        EXPECT_EQ(created.desc.descriptorRanges[set.modernWorldPositions].binding, 27u);
        EXPECT_EQ(created.desc.descriptorRanges[set.texture].binding, 67u);
        EXPECT_EQ(created.desc.immutableSamplers[set.linearSamplers[0]].at(0), recorded.library.linear.wrapWrap.get());
        EXPECT_EQ(created.desc.immutableSamplers[set.nearestSamplers[8]].at(0), recorded.library.nearest.clampClamp.get());
        if (raytracing) {
            EXPECT_EQ(created.desc.descriptorRanges[set.accelerationStructure].type, Type::ACCELERATION_STRUCTURE);
        }
    }
    // A device without ray tracing refuses the acceleration structure: callers pass its flag.
    Library plain(rhi::typicalRecordingCapabilities());
    EXPECT_THROW(RE64::FramebufferRendererDescriptorCommonSet(plain.library, true, plain.device.get()),
                 std::invalid_argument);
}

} // namespace
