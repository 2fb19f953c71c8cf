// Descriptor-set and pipeline-layout descriptions without a GPU: what the builders keep and where
// their descriptions point, the Vulkan descriptor types and shader stages, the pool sizes of a set,
// and the capabilities and limits a layout is checked against before Vulkan sees it.
#include "rhi/render_descriptor_builders.hpp"
#include "rhi/vulkan_descriptor_set.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using rhi::RenderDescriptorRange;
using rhi::RenderDescriptorSetDesc;
using Type = rhi::RenderDescriptorRangeType;
namespace StageFlag = rhi::RenderShaderStageFlag;

class FakeSampler : public rhi::RenderSampler {};

TEST(RenderDescriptorBuilders, TheSetBuilderNumbersDescriptorsAndKeepsItsOwnSamplerArrays) {
    FakeSampler a, b, c;
    rhi::RenderDescriptorSetBuilder builder;
    builder.begin();
    EXPECT_TRUE(builder.open);
    EXPECT_EQ(builder.addTexture(0, 4), 0u);
    EXPECT_EQ(builder.addSampler(1), 4u);
    uint32_t immutableIndex = 0;
    {
        auto samplers = std::make_unique<const rhi::RenderSampler*[]>(2);
        samplers[0] = &a;
        samplers[1] = &b;
        immutableIndex = builder.addImmutableSampler(2, samplers.get(), 2);
    } // the caller's array is gone
    EXPECT_EQ(immutableIndex, 5u);
    EXPECT_EQ(builder.addConstantBuffer(3), 7u);
    const rhi::RenderSampler* single[] = {&c};
    EXPECT_EQ(builder.addImmutableSampler(4, single), 8u);
    single[0] = nullptr;
    EXPECT_EQ(builder.addReadWriteByteAddressBuffer(5, 3), 9u);
    EXPECT_EQ(builder.descriptorIndexCount, 12u);
    builder.end(true, 40);
    EXPECT_FALSE(builder.open);

    const RenderDescriptorSetDesc& desc = builder.descriptorSetDesc;
    ASSERT_EQ(desc.descriptorRangesCount, 6u);
    ASSERT_EQ(desc.descriptorRanges, builder.descriptorRanges.data());
    EXPECT_TRUE(desc.lastRangeIsBoundless);
    EXPECT_EQ(desc.boundlessRangeSize, 40u);
    struct Expected {
        Type type;
        uint32_t count;
        uint32_t binding;
        std::vector<const rhi::RenderSampler*> samplers;
    };
    const Expected expected[] = {
        {Type::TEXTURE, 4, 0, {}},      {Type::SAMPLER, 1, 1, {}}, {Type::SAMPLER, 2, 2, {&a, &b}},
        {Type::CONSTANT_BUFFER, 1, 3, {}}, {Type::SAMPLER, 1, 4, {&c}}, {Type::READ_WRITE_BYTE_ADDRESS_BUFFER, 3, 5, {}},
    };
    for (uint32_t i = 0; i < desc.descriptorRangesCount; i++) {
        SCOPED_TRACE("range " + std::to_string(i));
        const RenderDescriptorRange& range = desc.descriptorRanges[i];
        EXPECT_EQ(range.type, expected[i].type);
        EXPECT_EQ(range.count, expected[i].count);
        EXPECT_EQ(range.binding, expected[i].binding);
        if (expected[i].samplers.empty()) {
            EXPECT_EQ(range.immutableSampler, nullptr);
        } else {
            ASSERT_NE(range.immutableSampler, nullptr);
            EXPECT_EQ(std::vector<const rhi::RenderSampler*>(range.immutableSampler, range.immutableSampler + range.count),
                      expected[i].samplers);
        }
    }

    // begin makes the builder new again.
    builder.begin();
    EXPECT_EQ(builder.descriptorIndexCount, 0u);
    EXPECT_EQ(builder.descriptorSetDesc.descriptorRangesCount, 0u);
    EXPECT_FALSE(builder.descriptorSetDesc.lastRangeIsBoundless);
    EXPECT_TRUE(builder.descriptorRanges.empty());
    EXPECT_TRUE(builder.samplerPointerVectorList.empty());
    EXPECT_EQ(builder.addStructuredBuffer(7, 2), 0u);
    builder.end();
    EXPECT_EQ(builder.descriptorSetDesc.descriptorRangesCount, 1u);
    EXPECT_EQ(builder.descriptorSetDesc.boundlessRangeSize, 0u);
}

TEST(RenderDescriptorBuilders, ThePipelineLayoutBuilderKeepsEverySetsOwnRanges) {
    std::vector<FakeSampler> samplers(8);
    rhi::RenderPipelineLayoutBuilder layout;
    layout.begin();
    layout.addPushConstant({0, 0, 0, 16, StageFlag::VERTEX});
    layout.addPushConstant({1, 0, 16, 48, StageFlag::PIXEL | StageFlag::COMPUTE});
    constexpr uint32_t setCount = 8;
    constexpr uint32_t rangesPerSet = 20; // enough to make the collected range vector move while it grows
    for (uint32_t set = 0; set < setCount; set++) {
        // Each set's own builder and sampler array go before the layout is finished.
        rhi::RenderDescriptorSetBuilder builder;
        builder.begin();
        for (uint32_t i = 0; i < rangesPerSet; i++) {
            if (i % 7 == 3) {
                std::vector<const rhi::RenderSampler*> array = {&samplers[set], &samplers[(set + i) % 8]};
                builder.addImmutableSampler(set * 100 + i, array.data(), 2);
            } else {
                builder.addStructuredBuffer(set * 100 + i, 1 + i % 3);
            }
        }
        builder.end(set == 5, 9);
        layout.addDescriptorSet(builder.descriptorSetDesc);
    }
    layout.end();

    const rhi::RenderPipelineLayoutDesc& desc = layout.layoutDesc;
    ASSERT_EQ(desc.pushConstantRangesCount, 2u);
    ASSERT_EQ(desc.pushConstantRanges, layout.pushConstantRanges.data());
    EXPECT_EQ(desc.pushConstantRanges[1].offset, 16u);
    EXPECT_EQ(desc.pushConstantRanges[1].size, 48u);
    EXPECT_EQ(desc.pushConstantRanges[1].binding, 1u);
    ASSERT_EQ(desc.descriptorSetDescsCount, setCount);
    ASSERT_EQ(desc.descriptorSetDescs, layout.descriptorSetDescs.data());
    EXPECT_EQ(layout.samplerPointerVectorList.size(), setCount * 3);
    for (uint32_t set = 0; set < setCount; set++) {
        SCOPED_TRACE("set " + std::to_string(set));
        const RenderDescriptorSetDesc& setDesc = desc.descriptorSetDescs[set];
        EXPECT_EQ(setDesc.lastRangeIsBoundless, set == 5);
        ASSERT_EQ(setDesc.descriptorRangesCount, rangesPerSet);
        EXPECT_EQ(setDesc.descriptorRanges, &layout.descriptorRanges[layout.descriptorRangeIndexPerSet[set]]);
        for (uint32_t i = 0; i < rangesPerSet; i++) {
            const RenderDescriptorRange& range = setDesc.descriptorRanges[i];
            EXPECT_EQ(range.binding, set * 100 + i);
            if (i % 7 == 3) {
                EXPECT_EQ(range.type, Type::SAMPLER);
                ASSERT_NE(range.immutableSampler, nullptr);
                EXPECT_EQ(range.immutableSampler[0], &samplers[set]);
                EXPECT_EQ(range.immutableSampler[1], &samplers[(set + i) % 8]);
            } else {
                EXPECT_EQ(range.type, Type::STRUCTURED_BUFFER);
                EXPECT_EQ(range.count, 1 + i % 3);
                EXPECT_EQ(range.immutableSampler, nullptr);
            }
        }
    }

    // An empty layout points at nothing.
    layout.begin();
    layout.end();
    EXPECT_EQ(layout.layoutDesc.pushConstantRanges, nullptr);
    EXPECT_EQ(layout.layoutDesc.pushConstantRangesCount, 0u);
    EXPECT_EQ(layout.layoutDesc.descriptorSetDescs, nullptr);
    EXPECT_EQ(layout.layoutDesc.descriptorSetDescsCount, 0u);
    EXPECT_TRUE(layout.samplerPointerVectorList.empty());
}

TEST(VulkanDescriptorRules, DescriptorTypesAndPushConstantStages) {
    const VkDescriptorType types[] = {
        VK_DESCRIPTOR_TYPE_MAX_ENUM,      VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER,
        VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE,
        VK_DESCRIPTOR_TYPE_SAMPLER,       VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER,
        VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, VK_DESCRIPTOR_TYPE_ACCELERATION_STRUCTURE_KHR,
        VK_DESCRIPTOR_TYPE_MAX_ENUM,
    };
    for (uint32_t value = 0; value < std::size(types); value++) {
        SCOPED_TRACE("type " + std::to_string(value));
        EXPECT_EQ(rhi::toVk(static_cast<Type>(value)), types[value]);
    }

    const VkShaderStageFlags stages[] = {
        VK_SHADER_STAGE_VERTEX_BIT,          VK_SHADER_STAGE_GEOMETRY_BIT,    VK_SHADER_STAGE_FRAGMENT_BIT,
        VK_SHADER_STAGE_COMPUTE_BIT,         VK_SHADER_STAGE_RAYGEN_BIT_KHR,  VK_SHADER_STAGE_ANY_HIT_BIT_KHR,
        VK_SHADER_STAGE_CLOSEST_HIT_BIT_KHR, VK_SHADER_STAGE_MISS_BIT_KHR,    0,
        VK_SHADER_STAGE_CALLABLE_BIT_KHR,    0,
    };
    for (uint32_t bit = 0; bit < std::size(stages); bit++) {
        SCOPED_TRACE("bit " + std::to_string(bit));
        EXPECT_EQ(rhi::toVkShaderStages(1u << bit), stages[bit]);
    }
    EXPECT_EQ(rhi::toVkShaderStages(0xFFFFFC00u), 0u) << "bits above 9";
    EXPECT_EQ(rhi::toVkShaderStages(StageFlag::VERTEX | StageFlag::PIXEL | 0x100),
              VkShaderStageFlags(VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT));
}

TEST(VulkanDescriptorRules, PoolSizesMergeTypesAndCountABoundlessRangeByItsAllocation) {
    using Counts = std::map<VkDescriptorType, uint32_t>;
    struct Case {
        const char* name;
        std::vector<RenderDescriptorRange> ranges;
        bool boundless;
        uint32_t boundlessSize;
        Counts expected;
    };
    const Case cases[] = {
        {"types 7 to 10 are one storage-buffer size",
         {{Type::STRUCTURED_BUFFER, 1, 0}, {Type::READ_WRITE_STRUCTURED_BUFFER, 2, 1}, {Type::BYTE_ADDRESS_BUFFER, 3, 2},
          {Type::READ_WRITE_BYTE_ADDRESS_BUFFER, 4, 3}},
         false, 0, {{VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 10}}},
        {"one per type",
         {{Type::CONSTANT_BUFFER, 2, 0}, {Type::TEXTURE, 5, 1}, {Type::SAMPLER, 1, 2}, {Type::TEXTURE, 3, 3}},
         false, 0,
         {{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 2}, {VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 8}, {VK_DESCRIPTOR_TYPE_SAMPLER, 1}}},
        {"boundless of size 0 counts 1", {{Type::SAMPLER, 2, 0}, {Type::TEXTURE, 8192, 1}}, true, 0,
         {{VK_DESCRIPTOR_TYPE_SAMPLER, 2}, {VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 1}}},
        {"boundless counts its allocation", {{Type::TEXTURE, 4, 0}, {Type::TEXTURE, 8192, 1}}, true, 300,
         {{VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 304}}},
        {"no ranges", {}, false, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderDescriptorSetDesc desc;
        desc.descriptorRanges = c.ranges.data();
        desc.descriptorRangesCount = static_cast<uint32_t>(c.ranges.size());
        desc.lastRangeIsBoundless = c.boundless;
        desc.boundlessRangeSize = c.boundlessSize;
        rhi::DescriptorTypeCounts counts{{VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT, 99}}; // emptied first
        rhi::countDescriptorTypes(desc, counts);
        EXPECT_EQ(Counts(counts.begin(), counts.end()), c.expected);
    }
}

// lavapipe's limits, and a layout of `count` descriptors of one type in `sets` sets.
rhi::RenderDeviceCapabilities lavapipeLimits() {
    rhi::RenderDeviceCapabilities caps;
    caps.geometryShader = true;
    caps.maxPerStageDescriptorSamplers = 32;
    caps.maxPerStageDescriptorSampledImages = 128;
    caps.maxPerStageDescriptorStorageImages = 64;
    caps.maxPerStageDescriptorUniformBuffers = 15;
    caps.maxPerStageDescriptorStorageBuffers = 32;
    caps.maxPerStageResources = 128;
    caps.maxDescriptorSetSampledImages = 256;
    caps.maxBoundDescriptorSets = 8;
    caps.maxPushConstantsSize = 128;
    return caps;
}

std::string layoutRefusal(const std::function<void()>& check) {
    try {
        check();
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "";
}

TEST(VulkanDescriptorRules, LayoutsAreCheckedAgainstEveryPerStageLimit) {
    struct Part {
        Type type;
        uint32_t count;
    };
    struct Case {
        const char* name;
        std::vector<std::vector<Part>> sets;
        std::vector<rhi::RenderPushConstantRange> pushConstants;
        std::string refused; // empty: accepted
    };
    const std::vector<std::vector<Part>> eightEmpty(8);
    const std::vector<std::vector<Part>> nineEmpty(9);
    const Case cases[] = {
        {"128 sampled images", {{{Type::TEXTURE, 100}}, {{Type::FORMATTED_BUFFER, 28}}}, {}, ""},
        {"129 sampled images", {{{Type::TEXTURE, 100}}, {{Type::FORMATTED_BUFFER, 29}}}, {},
         "Vulkan pipeline layout needs 129 sampled images per stage; the device's limit maxPerStageDescriptorSampledImages is 128"},
        {"32 samplers", {{{Type::SAMPLER, 31}}, {{Type::SAMPLER, 1}}}, {}, ""},
        {"33 samplers", {{{Type::SAMPLER, 33}}}, {},
         "Vulkan pipeline layout needs 33 samplers per stage; the device's limit maxPerStageDescriptorSamplers is 32"},
        {"65 storage images", {{{Type::READ_WRITE_TEXTURE, 60}, {Type::READ_WRITE_FORMATTED_BUFFER, 5}}}, {},
         "Vulkan pipeline layout needs 65 storage images per stage; the device's limit maxPerStageDescriptorStorageImages is 64"},
        {"16 uniform buffers", {{{Type::CONSTANT_BUFFER, 15}}, {{Type::CONSTANT_BUFFER, 1}}}, {},
         "Vulkan pipeline layout needs 16 uniform buffers per stage; the device's limit maxPerStageDescriptorUniformBuffers is 15"},
        {"33 storage buffers",
         {{{Type::STRUCTURED_BUFFER, 10}, {Type::READ_WRITE_STRUCTURED_BUFFER, 10}, {Type::BYTE_ADDRESS_BUFFER, 10},
           {Type::READ_WRITE_BYTE_ADDRESS_BUFFER, 3}}},
         {},
         "Vulkan pipeline layout needs 33 storage buffers per stage; the device's limit maxPerStageDescriptorStorageBuffers is 32"},
        {"128 resources, samplers apart",
         {{{Type::STRUCTURED_BUFFER, 32}, {Type::CONSTANT_BUFFER, 15}, {Type::READ_WRITE_TEXTURE, 64}, {Type::TEXTURE, 17},
           {Type::SAMPLER, 32}}},
         {}, ""},
        {"129 resources",
         {{{Type::STRUCTURED_BUFFER, 32}, {Type::CONSTANT_BUFFER, 15}, {Type::READ_WRITE_TEXTURE, 64}, {Type::TEXTURE, 18}}},
         {}, "Vulkan pipeline layout needs 129 resources per stage; the device's limit maxPerStageResources is 128"},
        {"8 sets", eightEmpty, {}, ""},
        {"9 sets", nineEmpty, {},
         "Vulkan pipeline layout needs 9 descriptor sets; the device's limit maxBoundDescriptorSets is 8"},
        {"128 push-constant bytes", {}, {{0, 0, 0, 64, StageFlag::VERTEX}, {0, 0, 64, 64, StageFlag::PIXEL}}, ""},
        {"129 push-constant bytes", {}, {{0, 0, 0, 64, StageFlag::VERTEX}, {0, 0, 65, 64, StageFlag::PIXEL}},
         "Vulkan pipeline layout needs 129 push-constant bytes; the device's limit maxPushConstantsSize is 128"},
        {"push constants far beyond 32 bits", {}, {{0, 0, 0xFFFFFFF0u, 0x20, StageFlag::COMPUTE}},
         "Vulkan pipeline layout needs 4294967312 push-constant bytes; the device's limit maxPushConstantsSize is 128"},
        {"ray-tracing push constants", {}, {{0, 0, 0, 16, StageFlag::RAYGEN | StageFlag::MISS}},
         "Vulkan push-constant stages 0x90 need ray tracing, which the device does not support"},
        {"callable push constants", {}, {{0, 0, 0, 16, StageFlag::CALLABLE}},
         "Vulkan push-constant stages 0x200 need ray tracing, which the device does not support"},
        {"bit 8 alone", {}, {{0, 0, 0, 16, 0x100 | StageFlag::VERTEX}}, ""},
        {"acceleration structure", {{{Type::ACCELERATION_STRUCTURE, 1}}}, {},
         "Vulkan descriptor range of type 11 (acceleration structure) needs ray tracing, which the device does not support"},
    };
    const rhi::RenderDeviceCapabilities caps = lavapipeLimits();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<RenderDescriptorRange>> ranges;
        for (const auto& set : c.sets) {
            ranges.emplace_back();
            uint32_t binding = 0;
            for (const Part& part : set) {
                ranges.back().push_back({part.type, part.count, binding++, nullptr});
            }
        }
        std::vector<RenderDescriptorSetDesc> sets;
        for (const auto& set : ranges) {
            sets.push_back({set.data(), static_cast<uint32_t>(set.size()), false, 0});
        }
        rhi::RenderPipelineLayoutDesc desc;
        desc.descriptorSetDescs = sets.data();
        desc.descriptorSetDescsCount = static_cast<uint32_t>(sets.size());
        desc.pushConstantRanges = c.pushConstants.data();
        desc.pushConstantRangesCount = static_cast<uint32_t>(c.pushConstants.size());
        EXPECT_EQ(layoutRefusal([&] { rhi::checkPipelineLayoutDesc(desc, caps); }), c.refused);
    }

    // Per layout, 256 sampled images in all: reachable where the per-stage limit is higher.
    rhi::RenderDeviceCapabilities wide = caps;
    wide.maxPerStageDescriptorSampledImages = 1000;
    wide.maxPerStageResources = 1000;
    for (uint32_t count : {256u, 257u}) {
        SCOPED_TRACE(count);
        const RenderDescriptorRange ranges[] = {{Type::TEXTURE, count - 6, 0, nullptr}, {Type::FORMATTED_BUFFER, 6, 1, nullptr}};
        const RenderDescriptorSetDesc set{ranges, 2, false, 0};
        rhi::RenderPipelineLayoutDesc desc;
        desc.descriptorSetDescs = &set;
        desc.descriptorSetDescsCount = 1;
        EXPECT_EQ(layoutRefusal([&] { rhi::checkPipelineLayoutDesc(desc, wide); }),
                  count == 256 ? "" : "Vulkan pipeline layout needs 257 sampled images in its sets; the device's limit "
                                      "maxDescriptorSetSampledImages is 256");
    }

    // Geometry-stage push constants need geometry shaders.
    rhi::RenderDeviceCapabilities noGeometry = caps;
    noGeometry.geometryShader = false;
    const rhi::RenderPushConstantRange geometry{0, 0, 0, 16, StageFlag::GEOMETRY | StageFlag::VERTEX};
    rhi::RenderPipelineLayoutDesc geometryDesc;
    geometryDesc.pushConstantRanges = &geometry;
    geometryDesc.pushConstantRangesCount = 1;
    EXPECT_EQ(layoutRefusal([&] { rhi::checkPipelineLayoutDesc(geometryDesc, caps); }), "");
    EXPECT_EQ(layoutRefusal([&] { rhi::checkPipelineLayoutDesc(geometryDesc, noGeometry); }),
              "Vulkan push-constant stages 0x3 need geometry shaders, which the device does not support");

    // With the capabilities they need, the same descriptions pass.
    rhi::RenderDeviceCapabilities capable = caps;
    capable.raytracing = true;
    capable.descriptorIndexing = true;
    const RenderDescriptorRange boundless[] = {{Type::SAMPLER, 1, 0, nullptr}, {Type::TEXTURE, 100, 1, nullptr}};
    const RenderDescriptorSetDesc boundlessSet{boundless, 2, true, 0};
    EXPECT_EQ(layoutRefusal([&] { rhi::checkDescriptorSetDesc(boundlessSet, caps); }),
              "Vulkan descriptor set with a boundless last range needs descriptor indexing, which the device does not support");
    EXPECT_EQ(layoutRefusal([&] { rhi::checkDescriptorSetDesc(boundlessSet, capable); }), "");
    const RenderDescriptorRange structure[] = {{Type::ACCELERATION_STRUCTURE, 1, 0, nullptr}};
    EXPECT_EQ(layoutRefusal([&] { rhi::checkDescriptorSetDesc({structure, 1, false, 0}, capable); }), "");
    // A boundless flag on a set of no ranges has nothing to make boundless.
    EXPECT_EQ(layoutRefusal([&] { rhi::checkDescriptorSetDesc({nullptr, 0, true, 0}, caps); }), "");
}

} // namespace
