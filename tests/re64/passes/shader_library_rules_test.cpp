// What the shader library decides without a device: the twenty sampler descriptions, the common
// descriptor set's layout and indices, the texture-table capacity a device's limits leave, and the
// switch of the geometry-depth entries.
#include "re64/gpu/framebuffer_renderer_descriptor_common_set.hpp"
#include "re64/frame/geometry_profile.hpp"
#include "re64/gpu/rsp_process_descriptor_set.hpp"
#include "re64/gpu/shader_library.hpp"
#include "re64/gpu/texture_tables.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Mode = rhi::RenderTextureAddressMode;
using Type = rhi::RenderDescriptorRangeType;

TEST(ShaderLibrarySamplers, TheTwentyDescriptionsFollowTheSlotTable) {
    // Slot, name, U, V as the library's table lists them.
    struct Slot {
        const char* name;
        Mode u, v;
    };
    const Slot slots[] = {
        {"wrapWrap", Mode::WRAP, Mode::WRAP},         {"wrapMirror", Mode::WRAP, Mode::MIRROR},
        {"wrapClamp", Mode::WRAP, Mode::CLAMP},       {"mirrorWrap", Mode::MIRROR, Mode::WRAP},
        {"mirrorMirror", Mode::MIRROR, Mode::MIRROR}, {"mirrorClamp", Mode::MIRROR, Mode::CLAMP},
        {"clampWrap", Mode::CLAMP, Mode::WRAP},       {"clampMirror", Mode::CLAMP, Mode::MIRROR},
        {"clampClamp", Mode::CLAMP, Mode::CLAMP},     {"borderBorder", Mode::BORDER, Mode::BORDER},
    };
    struct Set {
        const char* name;
        rhi::RenderFilter filter;
        bool anisotropic;
    };
    for (const Set& set : {Set{"nearest", rhi::RenderFilter::NEAREST, false}, Set{"linear", rhi::RenderFilter::LINEAR, true}}) {
        for (uint32_t i = 0; i < RE64::SamplerSet::SlotCount; i++) {
            SCOPED_TRACE(std::string(set.name) + " " + slots[i].name);
            const rhi::RenderSamplerDesc desc = RE64::SamplerSet::describe(i, set.filter, set.anisotropic);
            EXPECT_EQ(desc.minFilter, set.filter);
            EXPECT_EQ(desc.magFilter, set.filter);
            EXPECT_EQ(desc.mipmapMode, rhi::RenderMipmapMode::LINEAR);
            EXPECT_EQ(desc.addressU, slots[i].u);
            EXPECT_EQ(desc.addressV, slots[i].v);
            EXPECT_EQ(desc.addressW, Mode::CLAMP);
            EXPECT_EQ(desc.mipLODBias, -0.25f);
            EXPECT_EQ(desc.maxAnisotropy, 16u);
            EXPECT_EQ(desc.anisotropyEnabled, set.anisotropic);
            EXPECT_FALSE(desc.comparisonEnabled);
            EXPECT_EQ(desc.comparisonFunc, rhi::RenderComparisonFunction::NEVER);
            EXPECT_EQ(desc.borderColor, rhi::RenderBorderColor::OPAQUE_BLACK);
            EXPECT_EQ(desc.minLOD, 0.0f);
            EXPECT_EQ(desc.maxLOD, std::numeric_limits<float>::max());
        }
    }
}

// Stand-ins for the library's samplers: only their addresses are compared.
struct FakeSamplers {
    RE64::SamplerLibrary library;

    FakeSamplers() {
        for (uint32_t set = 0; set < 2; set++) {
            RE64::SamplerSet& target = set == 0 ? library.linear : library.nearest;
            std::unique_ptr<rhi::RenderSampler>* members[] = {
                &target.wrapWrap,  &target.wrapMirror, &target.wrapClamp,   &target.mirrorWrap, &target.mirrorMirror,
                &target.mirrorClamp, &target.clampWrap, &target.clampMirror, &target.clampClamp, &target.borderBorder};
            for (uint32_t i = 0; i < RE64::SamplerSet::SlotCount; i++) {
                *members[i] = std::make_unique<rhi::RenderSampler>();
            }
        }
    }
};

TEST(FramebufferRendererDescriptorCommonSet, BindingsKindsSamplersAndIndicesWithAndWithoutRayTracing) {
    FakeSamplers samplers;
    // The kind of each binding 1 to 67.
    auto kindOf = [](uint32_t binding) -> Type {
        if (binding == 1 || binding == 25) return Type::CONSTANT_BUFFER;
        if (binding <= 6) return Type::STRUCTURED_BUFFER;
        if (binding <= 24) return Type::SAMPLER;
        if (binding == 26) return Type::ACCELERATION_STRUCTURE;
        if (binding <= 35) return Type::BYTE_ADDRESS_BUFFER;
        if (binding <= 40) return Type::STRUCTURED_BUFFER;
        if (binding <= 44) return Type::READ_WRITE_FORMATTED_BUFFER;
        if (binding <= 66) return Type::READ_WRITE_TEXTURE;
        return Type::TEXTURE;
    };
    for (bool raytracing : {false, true}) {
        SCOPED_TRACE(raytracing ? "ray tracing" : "no ray tracing");
        const RE64::FramebufferRendererDescriptorCommonSet set(samplers.library, raytracing, nullptr);
        EXPECT_EQ(set.descriptorSet, nullptr);
        const rhi::RenderDescriptorSetDesc& desc = set.builder.descriptorSetDesc;
        ASSERT_EQ(desc.descriptorRangesCount, raytracing ? 67u : 66u);
        EXPECT_FALSE(desc.lastRangeIsBoundless);
        uint32_t expectedBinding = 1;
        for (uint32_t i = 0; i < desc.descriptorRangesCount; i++, expectedBinding++) {
            if (!raytracing && expectedBinding == 26) {
                expectedBinding++;
            }
            const rhi::RenderDescriptorRange& range = desc.descriptorRanges[i];
            SCOPED_TRACE("binding " + std::to_string(expectedBinding));
            EXPECT_EQ(range.binding, expectedBinding);
            EXPECT_EQ(range.count, 1u);
            EXPECT_EQ(range.type, kindOf(expectedBinding));
            EXPECT_EQ(set.descriptorIndexOf(expectedBinding), i);
            if (range.type == Type::SAMPLER) {
                // 7-15 linear, 16-24 nearest, each from wrapWrap to clampClamp.
                const uint32_t slot = (expectedBinding - 7) % 9;
                const RE64::SamplerSet& from = expectedBinding <= 15 ? samplers.library.linear : samplers.library.nearest;
                ASSERT_NE(range.immutableSampler, nullptr);
                EXPECT_EQ(range.immutableSampler[0], from.slot(slot));
            } else {
                EXPECT_EQ(range.immutableSampler, nullptr);
            }
        }
        EXPECT_EQ(expectedBinding, 68u);
        EXPECT_THROW(set.descriptorIndexOf(0), std::invalid_argument);
        EXPECT_THROW(set.descriptorIndexOf(68), std::invalid_argument);
    }
    // The Part's edge cases by name.
    const RE64::FramebufferRendererDescriptorCommonSet plain(samplers.library, false, nullptr);
    EXPECT_EQ(plain.modernWorldPositions, 25u);
    EXPECT_EQ(plain.accelerationStructure, 0u);
    EXPECT_EQ(plain.descriptorIndexOf(26), 0u);
    EXPECT_EQ(plain.texture, 65u);
    EXPECT_EQ(plain.descriptorIndexOf(37), 35u);
    const RE64::FramebufferRendererDescriptorCommonSet traced(samplers.library, true, nullptr);
    EXPECT_EQ(traced.accelerationStructure, 25u);
    EXPECT_EQ(traced.modernWorldPositions, 26u);
    EXPECT_EQ(traced.texture, 66u);
    EXPECT_EQ(traced.frParams, 0u);
    EXPECT_EQ(traced.nearestSamplers[8], 23u);
}

TEST(RSPProcessDescriptorSet, TwentyOneBindingsInOrder) {
    const RE64::RSPProcessDescriptorSet set(nullptr);
    const rhi::RenderDescriptorSetDesc& desc = set.builder.descriptorSetDesc;
    ASSERT_EQ(desc.descriptorRangesCount, 21u);
    for (uint32_t i = 0; i < 21; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(desc.descriptorRanges[i].binding, i + 1);
        EXPECT_EQ(desc.descriptorRanges[i].type, i < 12   ? Type::FORMATTED_BUFFER
                                                 : i < 18 ? Type::STRUCTURED_BUFFER
                                                          : Type::READ_WRITE_STRUCTURED_BUFFER);
    }
    EXPECT_EQ(set.srcPos, 0u);
    EXPECT_EQ(set.srcLookAtIndices, 11u);
    EXPECT_EQ(set.rspViewportVector, 12u);
    EXPECT_EQ(set.dstCol, 20u);
}

rhi::RenderDeviceCapabilities limits(uint32_t sampledImages, uint32_t setSampledImages, uint32_t resources) {
    rhi::RenderDeviceCapabilities capabilities;
    capabilities.maxPerStageDescriptorSampledImages = sampledImages;
    capabilities.maxDescriptorSetSampledImages = setSampledImages;
    capabilities.maxPerStageResources = resources;
    return capabilities;
}

TEST(TextureTableCapacity, HalfOfWhatSetsZeroAndThreeLeaveAtMost8192) {
    FakeSamplers samplers;
    // Sets 0 and 3 take 1 + 2 = 3 sampled images and 48 + 3 = 51 resources (set 0: 2 constant
    // buffers, 19 storage buffers, 26 storage images and texel buffers, 1 texture; set 3: a
    // constant buffer and 2 textures). The tables take 2 C of both.
    struct Case {
        const char* name;
        rhi::RenderDeviceCapabilities capabilities;
        std::optional<uint32_t> capacity; // none: refused
    };
    const Case cases[] = {
        {"software rasteriser: (128 - 51) / 2", limits(128, 256, 128), 38},
        {"sampled images bind: (40 - 3) / 2", limits(40, 1000, 1000), 18},
        {"set limit binds: (101 - 3) / 2", limits(1000, 101, 1000), 49},
        {"one entry each: resources 53", limits(1000, 1000, 53), 1},
        {"no room: resources 52", limits(1000, 1000, 52), std::nullopt},
        {"no room: resources below what sets 0 and 3 take", limits(1000, 1000, 10), std::nullopt},
        {"large limits stop at 8192", limits(1u << 20, 1u << 20, 1u << 20), 8192},
        {"exactly 8192", limits(16387, 16387, 16435), 8192},
        {"one short of 8192", limits(16386, 16387, 16435), 8191},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool raytracing : {false, true}) { // an acceleration structure is not a resource
            rhi::RenderDeviceCapabilities capabilities = c.capabilities;
            capabilities.raytracing = raytracing;
            if (c.capacity.has_value()) {
                EXPECT_EQ(RE64::textureTableCapacity(capabilities, samplers.library), *c.capacity);
            } else {
                EXPECT_THROW(RE64::textureTableCapacity(capabilities, samplers.library), std::runtime_error);
            }
        }
    }
}

TEST(TextureTableCapacity, TableRangesAreBoundlessOnlyWithDescriptorIndexing) {
    rhi::RenderDescriptorSetBuilder builder;
    RE64::describeTextureTable(builder, 38, false, 5);
    ASSERT_EQ(builder.descriptorSetDesc.descriptorRangesCount, 1u);
    EXPECT_EQ(builder.descriptorRanges[0].type, Type::TEXTURE);
    EXPECT_EQ(builder.descriptorRanges[0].binding, 0u);
    EXPECT_EQ(builder.descriptorRanges[0].count, 38u);
    EXPECT_FALSE(builder.descriptorSetDesc.lastRangeIsBoundless);

    struct Case {
        uint32_t asked, allocated;
    };
    for (const Case c : {Case{0, 1}, Case{1, 1}, Case{6000, 6000}, Case{9000, 8192}}) {
        SCOPED_TRACE(c.asked);
        RE64::describeTextureTable(builder, 8192, true, c.asked);
        EXPECT_EQ(builder.descriptorRanges[0].count, 8192u);
        EXPECT_TRUE(builder.descriptorSetDesc.lastRangeIsBoundless);
        EXPECT_EQ(builder.descriptorSetDesc.boundlessRangeSize, c.allocated);
    }
}

TEST(ShaderLibraryGeometryCoverage, OnlyExactlyOneSwitchesTheEntriesOn) {
    struct Case {
        const char* value; // null: unset
        bool enabled;
    };
    const Case cases[] = {{nullptr, false}, {"", false}, {"0", false}, {"1 ", false}, {" 1", false},
                          {"11", false},    {"1", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value == nullptr ? "(unset)" : std::string("\"") + c.value + "\"");
        if (c.value == nullptr) {
            unsetenv("RE64_PROFILE_GEOMETRY_COVERAGE");
        } else {
            setenv("RE64_PROFILE_GEOMETRY_COVERAGE", c.value, 1);
        }
        RE64::GeometryProfileTesting::forgetSettingsInChild();
        EXPECT_EQ(RE64::ShaderLibrary::geometryCoverageEnabled(), c.enabled);
        EXPECT_EQ(RE64::geometryCoverageEnabled(), c.enabled); // one rule for the pipelines and the pool
    }
    // Read once: a later change of the variable is not seen.
    unsetenv("RE64_PROFILE_GEOMETRY_COVERAGE");
    EXPECT_TRUE(RE64::ShaderLibrary::geometryCoverageEnabled());
    RE64::GeometryProfileTesting::forgetSettingsInChild();
    EXPECT_FALSE(RE64::ShaderLibrary::geometryCoverageEnabled());
}

TEST(ShaderLibrary, AFreshLibraryHasSampleCountOneAndNothingBuilt) {
    const RE64::ShaderLibrary library(true, false);
    EXPECT_TRUE(library.usesHDR);
    EXPECT_FALSE(library.usesHardwareResolve);
    EXPECT_EQ(library.sampleCount, 1u);
    EXPECT_EQ(library.textureTableCapacity, 0u);
    EXPECT_EQ(library.idle.pipeline, nullptr);
    EXPECT_EQ(library.textureCopy.pipelineLayout, nullptr);
    EXPECT_EQ(library.linear.wrapWrap, nullptr);
    EXPECT_EQ(RE64::ShaderLibrary::colorFormat(true), rhi::RenderFormat::R16G16B16A16_UNORM);
    EXPECT_EQ(RE64::ShaderLibrary::colorFormat(false), rhi::RenderFormat::R8G8B8A8_UNORM);
}

} // namespace
