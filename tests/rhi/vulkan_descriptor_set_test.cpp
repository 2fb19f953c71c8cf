// Descriptor-set layouts, pipeline layouts and descriptor sets on the machine's software rasteriser
// with validation on. What the driver is given (layout bindings, pool sizes, descriptor writes) is
// recorded by swapping its entry points.
#include "gpu_fixture.hpp"
#include "rhi/render_descriptor_builders.hpp"
#include "rhi/vulkan_buffer.hpp"
#include "rhi/vulkan_descriptor_set.hpp"
#include "rhi/vulkan_device.hpp"
#include "rhi/vulkan_texture.hpp"
#include "seams/entry_point_swap.hpp"
#include "texture_descs.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using rhi::RenderDescriptorRange;
using rhi::RenderDescriptorSetDesc;
using Type = rhi::RenderDescriptorRangeType;
using rhi_test::thrownText;
namespace StageFlag = rhi::RenderShaderStageFlag;

using VulkanDescriptorSetTest = rhi_test::GpuTest;
using UpdateSwap = rhi_test::EntryPointSwap<vkUpdateDescriptorSets>;
using SetLayoutSwap = rhi_test::EntryPointSwap<vkCreateDescriptorSetLayout>;
using PoolSwap = rhi_test::EntryPointSwap<vkCreateDescriptorPool>;
using PipelineLayoutSwap = rhi_test::EntryPointSwap<vkCreatePipelineLayout>;

rhi::VulkanDevice& vulkan(rhi::RenderDevice& device) {
    return static_cast<rhi::VulkanDevice&>(device);
}

// One descriptor write as the driver saw it.
struct Written {
    uint32_t writeCount;
    uint32_t binding;
    uint32_t element;
    uint32_t count;
    VkDescriptorType type;
    VkDescriptorBufferInfo buffer;
    bool bufferAttached;
    VkBufferView texelView;
    VkDescriptorImageInfo image;
    bool imageAttached;
};

class WriteRecorder {
public:
    WriteRecorder()
        : swap([this](VkDevice device, uint32_t count, const VkWriteDescriptorSet* writes, uint32_t copyCount,
                      const VkCopyDescriptorSet* copies) {
              const VkWriteDescriptorSet& w = writes[0];
              Written seen{count, w.dstBinding, w.dstArrayElement, w.descriptorCount, w.descriptorType, {},
                           w.pBufferInfo != nullptr, VK_NULL_HANDLE, {}, w.pImageInfo != nullptr};
              if (w.pBufferInfo != nullptr) {
                  seen.buffer = *w.pBufferInfo;
              }
              if (w.pTexelBufferView != nullptr) {
                  seen.texelView = *w.pTexelBufferView;
              }
              if (w.pImageInfo != nullptr) {
                  seen.image = *w.pImageInfo;
              }
              written.push_back(seen);
              UpdateSwap::original()(device, count, writes, copyCount, copies);
          }) {}

    std::vector<Written> written;

private:
    UpdateSwap swap;
};

VkSampler handle(const rhi::RenderSampler& sampler) {
    return static_cast<const rhi::VulkanSampler&>(sampler).vk;
}

class FakeStructure : public rhi::RenderAccelerationStructure {};

TEST_F(VulkanDescriptorSetTest, FlatIndicesAddressEveryDescriptorAndEachSetterWritesOne) {
    auto device = renderInterface->createDevice("");
    ASSERT_NE(device, nullptr);
    rhi::RenderDescriptorSetBase set;
    set.builder.begin();
    const uint32_t textures = set.builder.addTexture(0, 4);
    const uint32_t sampler = set.builder.addSampler(1);
    const uint32_t constants = set.builder.addConstantBuffer(2);
    const uint32_t formatted = set.builder.addFormattedBuffer(3);
    const uint32_t structured = set.builder.addStructuredBuffer(4, 2);
    set.builder.end();
    EXPECT_EQ(textures, 0u);
    EXPECT_EQ(sampler, 4u);
    EXPECT_EQ(constants, 5u);
    EXPECT_EQ(formatted, 6u);
    EXPECT_EQ(structured, 7u);
    set.createDescriptorSet(*device);
    ASSERT_NE(set.descriptorSet, nullptr);
    auto& vulkanSet = static_cast<rhi::VulkanDescriptorSet&>(*set.descriptorSet);
    EXPECT_NE(vulkanSet.vk, VK_NULL_HANDLE);
    EXPECT_NE(vulkanSet.descriptorPool, VK_NULL_HANDLE);
    const rhi::VulkanDescriptorSetLayout& layout = *vulkanSet.setLayout;
    EXPECT_EQ(layout.descriptorIndexBases, (std::vector<uint32_t>{0, 0, 0, 0, 4, 5, 6, 7, 7}));
    EXPECT_EQ(layout.descriptorBindingIndices, (std::vector<uint32_t>{0, 0, 0, 0, 1, 2, 3, 4, 4}));
    ASSERT_EQ(layout.setBindings.size(), 5u);
    for (const VkDescriptorSetLayoutBinding& binding : layout.setBindings) {
        EXPECT_EQ(binding.stageFlags, VkShaderStageFlags(VK_SHADER_STAGE_ALL));
    }

    auto texture = device->createTexture(rhi_test::makeTexture(rhi::RenderTextureDimension::TEXTURE_2D, 1, 1));
    auto view = texture->createTextureView({rhi::RenderFormat::R8G8B8A8_UNORM, rhi::RenderTextureViewDimension::TEXTURE_2D,
                                            1, 0, 1, 0, {}});
    auto samplerObject = device->createSampler(rhi_test::makeSampler(rhi::RenderTextureAddressMode::CLAMP));
    auto buffer = device->createBuffer({1024, rhi::RenderHeapType::DEFAULT,
                                        rhi::RenderBufferFlag::CONSTANT | rhi::RenderBufferFlag::FORMATTED |
                                            rhi::RenderBufferFlag::STORAGE,
                                        false});
    auto formattedView = buffer->createBufferFormattedView(rhi::RenderFormat::R32_UINT);
    const VkBuffer bufferHandle = static_cast<rhi::VulkanBuffer&>(*buffer).vk;
    const VkImageView defaultView = static_cast<rhi::VulkanTexture&>(*texture).imageView;
    const VkImageView ownView = static_cast<rhi::VulkanTextureView&>(*view).vk;
    const VkBufferView texelView = static_cast<rhi::VulkanBufferFormattedView&>(*formattedView).vk;
    const rhi::RenderBufferStructuredView structures{16, 4};

    struct Case {
        const char* name;
        std::function<void()> write;
        uint32_t binding;
        uint32_t element;
        VkDescriptorType type;
        VkDescriptorBufferInfo buffer; // checked for buffer types
        VkBufferView texelView;
        VkDescriptorImageInfo image; // checked for image and sampler types
    };
    const Case cases[] = {
        {"texture 0, its own view", [&] { set.setTexture(0, texture.get(), rhi::RenderTextureLayout::SHADER_READ); }, 0, 0,
         VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, {}, VK_NULL_HANDLE,
         {VK_NULL_HANDLE, defaultView, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL}},
        {"texture 3, a view", [&] { set.setTexture(3, texture.get(), rhi::RenderTextureLayout::GENERAL, view.get()); }, 0, 3,
         VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, {}, VK_NULL_HANDLE, {VK_NULL_HANDLE, ownView, VK_IMAGE_LAYOUT_GENERAL}},
        {"texture 2", [&] { set.setTexture(2, texture.get(), rhi::RenderTextureLayout::SHADER_READ); }, 0, 2,
         VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, {}, VK_NULL_HANDLE,
         {VK_NULL_HANDLE, defaultView, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL}},
        {"sampler 4", [&] { set.setSampler(4, samplerObject.get()); }, 1, 0, VK_DESCRIPTOR_TYPE_SAMPLER, {}, VK_NULL_HANDLE,
         {handle(*samplerObject), VK_NULL_HANDLE, VK_IMAGE_LAYOUT_UNDEFINED}},
        {"constants, size 0 is the whole buffer", [&] { set.setBuffer(5, buffer.get()); }, 2, 0,
         VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, {bufferHandle, 0, 1024}, VK_NULL_HANDLE, {}},
        {"constants, 256 bytes", [&] { set.setBuffer(5, buffer.get(), 256); }, 2, 0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER,
         {bufferHandle, 0, 256}, VK_NULL_HANDLE, {}},
        {"formatted, both views: the formatted one wins",
         [&] { set.setBuffer(6, buffer.get(), 0, &structures, formattedView.get()); }, 3, 0,
         VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER, {bufferHandle, 0, 1024}, texelView, {}},
        {"structured from element 4 of 16 bytes", [&] { set.setBuffer(8, buffer.get(), 0, &structures); }, 4, 1,
         VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, {bufferHandle, 64, 960}, VK_NULL_HANDLE, {}},
        {"structured, 128 bytes", [&] { set.setBuffer(7, buffer.get(), 128, &structures); }, 4, 0,
         VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, {bufferHandle, 64, 128}, VK_NULL_HANDLE, {}},
    };
    WriteRecorder recorder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.written.clear();
        c.write();
        ASSERT_EQ(recorder.written.size(), 1u) << "one descriptor written at once";
        const Written& w = recorder.written[0];
        EXPECT_EQ(w.writeCount, 1u);
        EXPECT_EQ(w.binding, c.binding);
        EXPECT_EQ(w.element, c.element);
        EXPECT_EQ(w.count, 1u);
        EXPECT_EQ(w.type, c.type);
        EXPECT_EQ(w.texelView, c.texelView);
        if (w.imageAttached) {
            EXPECT_EQ(w.image.sampler, c.image.sampler);
            EXPECT_EQ(w.image.imageView, c.image.imageView);
            EXPECT_EQ(w.image.imageLayout, c.image.imageLayout);
        } else {
            ASSERT_TRUE(w.bufferAttached);
            EXPECT_EQ(w.buffer.buffer, c.buffer.buffer);
            EXPECT_EQ(w.buffer.offset, c.buffer.offset);
            EXPECT_EQ(w.buffer.range, c.buffer.range);
        }
    }

    // A null resource writes nothing; a structure needs ray tracing, which the rasteriser lacks.
    recorder.written.clear();
    set.setTexture(1, nullptr, rhi::RenderTextureLayout::SHADER_READ, view.get());
    set.setSampler(4, nullptr);
    set.setBuffer(5, nullptr, 64, &structures, formattedView.get());
    set.setAccelerationStructure(0, nullptr);
    EXPECT_TRUE(recorder.written.empty());
    FakeStructure structure;
    EXPECT_EQ(thrownText<std::runtime_error>([&] { set.setAccelerationStructure(0, &structure); }, {}),
              "setAccelerationStructure needs the raytracing capability, which the device does not report");
    EXPECT_TRUE(recorder.written.empty());

    // A new set replaces the old one.
    set.createDescriptorSet(*device);
    EXPECT_NE(&static_cast<rhi::VulkanDescriptorSet&>(*set.descriptorSet), nullptr);
}

TEST_F(VulkanDescriptorSetTest, LayoutsCarryImmutableSamplersAndPoolsFitTheirSet) {
    struct SeenLayout {
        std::vector<VkDescriptorSetLayoutBinding> bindings;
        std::vector<std::vector<VkSampler>> immutable; // per binding
        VkDescriptorSetLayoutCreateFlags flags;
        bool bindingFlagsChained;
    };
    std::vector<SeenLayout> layouts;
    SetLayoutSwap layoutSwap([&layouts](VkDevice device, const VkDescriptorSetLayoutCreateInfo* info,
                                        const VkAllocationCallbacks* callbacks, VkDescriptorSetLayout* layout) {
        SeenLayout seen{{info->pBindings, info->pBindings + info->bindingCount}, {}, info->flags, info->pNext != nullptr};
        for (const auto& binding : seen.bindings) {
            seen.immutable.emplace_back();
            if (binding.pImmutableSamplers != nullptr) {
                seen.immutable.back().assign(binding.pImmutableSamplers, binding.pImmutableSamplers + binding.descriptorCount);
            }
        }
        layouts.push_back(seen);
        return SetLayoutSwap::original()(device, info, callbacks, layout);
    });
    struct SeenPool {
        std::map<VkDescriptorType, uint32_t> sizes;
        uint32_t maxSets;
        VkDescriptorPoolCreateFlags flags;
    };
    std::vector<SeenPool> pools;
    PoolSwap poolSwap([&pools](VkDevice device, const VkDescriptorPoolCreateInfo* info, const VkAllocationCallbacks* callbacks,
                               VkDescriptorPool* pool) {
        SeenPool seen{{}, info->maxSets, info->flags};
        for (uint32_t i = 0; i < info->poolSizeCount; i++) {
            seen.sizes[info->pPoolSizes[i].type] += info->pPoolSizes[i].descriptorCount;
        }
        EXPECT_EQ(seen.sizes.size(), info->poolSizeCount) << "one size per type";
        pools.push_back(seen);
        return PoolSwap::original()(device, info, callbacks, pool);
    });
    struct SeenPipelineLayout {
        uint32_t setLayouts;
        std::vector<VkPushConstantRange> pushConstants;
    };
    std::vector<SeenPipelineLayout> pipelineLayouts;
    PipelineLayoutSwap pipelineSwap([&pipelineLayouts](VkDevice device, const VkPipelineLayoutCreateInfo* info,
                                                       const VkAllocationCallbacks* callbacks, VkPipelineLayout* layout) {
        pipelineLayouts.push_back({info->setLayoutCount,
                                   {info->pPushConstantRanges, info->pPushConstantRanges + info->pushConstantRangeCount}});
        return PipelineLayoutSwap::original()(device, info, callbacks, layout);
    });

    auto device = renderInterface->createDevice("");
    ASSERT_NE(device, nullptr);
    auto s1 = device->createSampler(rhi_test::makeSampler(rhi::RenderTextureAddressMode::CLAMP));
    auto s2 = device->createSampler(rhi_test::makeSampler(rhi::RenderTextureAddressMode::CLAMP));
    auto s3 = device->createSampler(rhi_test::makeSampler(rhi::RenderTextureAddressMode::CLAMP));

    // Two ranges with immutable samplers around one without; the caller's arrays go at once.
    rhi::RenderDescriptorSetBase set;
    set.builder.begin();
    {
        std::vector<const rhi::RenderSampler*> pair = {s1.get(), s2.get()};
        EXPECT_EQ(set.builder.addImmutableSampler(0, pair.data(), 2), 0u);
    }
    EXPECT_EQ(set.builder.addTexture(1, 2), 2u);
    {
        std::vector<const rhi::RenderSampler*> one = {s3.get()};
        EXPECT_EQ(set.builder.addImmutableSampler(2, one.data(), 1), 4u);
    }
    set.builder.addStructuredBuffer(3, 1);
    set.builder.addReadWriteStructuredBuffer(4, 2);
    set.builder.addByteAddressBuffer(5, 3);
    set.builder.addReadWriteByteAddressBuffer(6, 4);
    set.builder.end();
    set.createDescriptorSet(*device);

    ASSERT_EQ(layouts.size(), 1u);
    const SeenLayout& seen = layouts[0];
    EXPECT_EQ(seen.flags, 0u);
    EXPECT_FALSE(seen.bindingFlagsChained);
    ASSERT_EQ(seen.bindings.size(), 7u);
    EXPECT_EQ(seen.immutable[0], (std::vector<VkSampler>{handle(*s1), handle(*s2)}));
    EXPECT_TRUE(seen.immutable[1].empty());
    EXPECT_EQ(seen.immutable[2], std::vector<VkSampler>{handle(*s3)});
    for (size_t i = 3; i < 7; i++) {
        EXPECT_EQ(seen.bindings[i].descriptorType, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER);
        EXPECT_EQ(seen.bindings[i].binding, i);
    }
    ASSERT_EQ(pools.size(), 1u);
    EXPECT_EQ(pools[0].maxSets, 1u);
    EXPECT_EQ(pools[0].flags, 0u);
    EXPECT_EQ(pools[0].sizes, (std::map<VkDescriptorType, uint32_t>{{VK_DESCRIPTOR_TYPE_SAMPLER, 3},
                                                                    {VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 2},
                                                                    {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 10}}));

    // The same set as set 1 of a pipeline layout, after a set of its own: each gets its layout.
    layouts.clear();
    rhi::RenderPipelineLayoutBuilder builder;
    builder.begin();
    rhi::RenderDescriptorSetBuilder first;
    first.begin();
    first.addConstantBuffer(0);
    first.end();
    builder.addDescriptorSet(first.descriptorSetDesc);
    builder.addDescriptorSet(set.builder.descriptorSetDesc);
    builder.addPushConstant({0, 0, 0, 16, StageFlag::VERTEX | 0x100});
    builder.addPushConstant({0, 0, 16, 16, StageFlag::PIXEL | StageFlag::COMPUTE});
    builder.end();
    auto pipelineLayout = builder.create(*device);
    auto& vulkanLayout = static_cast<rhi::VulkanPipelineLayout&>(*pipelineLayout);
    EXPECT_NE(vulkanLayout.vk, VK_NULL_HANDLE);
    ASSERT_EQ(vulkanLayout.descriptorSetLayouts.size(), 2u);
    ASSERT_EQ(layouts.size(), 2u);
    EXPECT_EQ(layouts[0].bindings.size(), 1u);
    EXPECT_EQ(layouts[1].immutable[0], (std::vector<VkSampler>{handle(*s1), handle(*s2)}));
    EXPECT_EQ(layouts[1].immutable[2], std::vector<VkSampler>{handle(*s3)});
    ASSERT_EQ(pipelineLayouts.size(), 1u);
    EXPECT_EQ(pipelineLayouts[0].setLayouts, 2u);
    ASSERT_EQ(pipelineLayouts[0].pushConstants.size(), 2u);
    EXPECT_EQ(pipelineLayouts[0].pushConstants[0].stageFlags, VkShaderStageFlags(VK_SHADER_STAGE_VERTEX_BIT)) << "bit 8 adds none";
    EXPECT_EQ(pipelineLayouts[0].pushConstants[1].stageFlags,
              VkShaderStageFlags(VK_SHADER_STAGE_FRAGMENT_BIT | VK_SHADER_STAGE_COMPUTE_BIT));
    EXPECT_EQ(pipelineLayouts[0].pushConstants[1].offset, 16u);
    EXPECT_EQ(vulkanLayout.pushConstantRanges.size(), 2u);

    // The pool maker the inspector uses for its own pool.
    pools.clear();
    const VkDescriptorPool inspectorPool = rhi::VulkanDescriptorSet::createDescriptorPool(
        &vulkan(*device), {{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 64}}, false);
    EXPECT_NE(inspectorPool, VK_NULL_HANDLE);
    ASSERT_EQ(pools.size(), 1u);
    EXPECT_EQ(pools[0].sizes, (std::map<VkDescriptorType, uint32_t>{{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 64}}));
    vkDestroyDescriptorPool(vulkan(*device).vk, inspectorPool, nullptr);

    // Eight sets of several ranges each: each set layout gets its own.
    layouts.clear();
    const Type cycle[] = {Type::CONSTANT_BUFFER, Type::TEXTURE, Type::SAMPLER, Type::STRUCTURED_BUFFER,
                          Type::FORMATTED_BUFFER, Type::READ_WRITE_TEXTURE};
    builder.begin();
    for (uint32_t s = 0; s < 8; s++) {
        rhi::RenderDescriptorSetBuilder each;
        each.begin();
        for (uint32_t i = 0; i < 6; i++) {
            const RenderDescriptorRange range{cycle[(s + i) % 6], 1, s * 10 + i, nullptr};
            each.descriptorRanges.push_back(range);
            each.descriptorSetDesc.descriptorRangesCount++;
        }
        each.end();
        builder.addDescriptorSet(each.descriptorSetDesc);
    }
    builder.end();
    auto eightSets = builder.create(*device);
    ASSERT_EQ(layouts.size(), 8u);
    for (uint32_t s = 0; s < 8; s++) {
        SCOPED_TRACE("set " + std::to_string(s));
        ASSERT_EQ(layouts[s].bindings.size(), 6u);
        for (uint32_t i = 0; i < 6; i++) {
            EXPECT_EQ(layouts[s].bindings[i].binding, s * 10 + i);
            EXPECT_EQ(layouts[s].bindings[i].descriptorType, rhi::toVk(cycle[(s + i) % 6]));
        }
    }
}

TEST_F(VulkanDescriptorSetTest, WhatTheDeviceCannotServeIsRefusedBeforeVulkanSeesIt) {
    auto device = renderInterface->createDevice("");
    ASSERT_NE(device, nullptr);
    auto& vk = vulkan(*device);

    // The limits are lavapipe's own, read separately.
    VkPhysicalDeviceProperties properties;
    vkGetPhysicalDeviceProperties(vk.physicalDevice, &properties);
    const VkPhysicalDeviceLimits& limits = properties.limits;
    const auto& caps = device->getCapabilities();
    EXPECT_EQ(caps.maxPerStageDescriptorSamplers, limits.maxPerStageDescriptorSamplers);
    EXPECT_EQ(caps.maxPerStageDescriptorSampledImages, limits.maxPerStageDescriptorSampledImages);
    EXPECT_EQ(caps.maxPerStageDescriptorStorageImages, limits.maxPerStageDescriptorStorageImages);
    EXPECT_EQ(caps.maxPerStageDescriptorUniformBuffers, limits.maxPerStageDescriptorUniformBuffers);
    EXPECT_EQ(caps.maxPerStageDescriptorStorageBuffers, limits.maxPerStageDescriptorStorageBuffers);
    EXPECT_EQ(caps.maxPerStageResources, limits.maxPerStageResources);
    EXPECT_EQ(caps.maxDescriptorSetSampledImages, limits.maxDescriptorSetSampledImages);
    EXPECT_EQ(caps.maxBoundDescriptorSets, limits.maxBoundDescriptorSets);
    EXPECT_EQ(caps.maxPushConstantsSize, limits.maxPushConstantsSize);
    EXPECT_EQ((std::vector<uint32_t>{caps.maxPerStageDescriptorSamplers, caps.maxPerStageDescriptorSampledImages,
                                     caps.maxPerStageDescriptorStorageImages, caps.maxPerStageDescriptorUniformBuffers,
                                     caps.maxPerStageDescriptorStorageBuffers, caps.maxPerStageResources,
                                     caps.maxDescriptorSetSampledImages, caps.maxBoundDescriptorSets,
                                     caps.maxPushConstantsSize}),
              (std::vector<uint32_t>{32, 128, 64, 15, 32, 128, 256, 8, 128}));
    ASSERT_FALSE(caps.descriptorIndexing);
    ASSERT_FALSE(caps.raytracing);

    unsigned created = 0;
    SetLayoutSwap countLayouts([&created](VkDevice device, const VkDescriptorSetLayoutCreateInfo* info,
                                          const VkAllocationCallbacks* callbacks, VkDescriptorSetLayout* layout) {
        created++;
        return SetLayoutSwap::original()(device, info, callbacks, layout);
    });
    struct Case {
        const char* name;
        std::vector<RenderDescriptorRange> ranges;
        bool boundless;
        std::vector<rhi::RenderPushConstantRange> pushConstants;
        std::string refused; // empty: created
        bool setRefusedToo;
    };
    const Case cases[] = {
        {"128 sampled images", {{Type::TEXTURE, 120, 0, nullptr}, {Type::FORMATTED_BUFFER, 8, 1, nullptr}}, false, {}, "", false},
        {"129 sampled images", {{Type::TEXTURE, 121, 0, nullptr}, {Type::FORMATTED_BUFFER, 8, 1, nullptr}}, false, {},
         "Vulkan pipeline layout needs 129 sampled images per stage; the device's limit maxPerStageDescriptorSampledImages is 128",
         false},
        {"32 samplers", {{Type::SAMPLER, 32, 0, nullptr}}, false, {}, "", false},
        {"33 samplers", {{Type::SAMPLER, 30, 0, nullptr}, {Type::SAMPLER, 3, 1, nullptr}}, false, {},
         "Vulkan pipeline layout needs 33 samplers per stage; the device's limit maxPerStageDescriptorSamplers is 32", false},
        {"128 push-constant bytes", {}, false, {{0, 0, 0, 128, StageFlag::COMPUTE}}, "", false},
        {"129 push-constant bytes", {}, false, {{0, 0, 4, 125, StageFlag::COMPUTE}},
         "Vulkan pipeline layout needs 129 push-constant bytes; the device's limit maxPushConstantsSize is 128", false},
        {"ray-tracing push constants", {}, false, {{0, 0, 0, 16, StageFlag::CLOSEST_HIT}},
         "Vulkan push-constant stages 0x40 need ray tracing, which the device does not support", false},
        {"boundless last range", {{Type::SAMPLER, 1, 0, nullptr}, {Type::TEXTURE, 64, 1, nullptr}}, true, {},
         "Vulkan descriptor set with a boundless last range needs descriptor indexing, which the device does not support", true},
        {"acceleration structure", {{Type::ACCELERATION_STRUCTURE, 1, 0, nullptr}}, false, {},
         "Vulkan descriptor range of type 11 (acceleration structure) needs ray tracing, which the device does not support",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RenderDescriptorSetDesc setDesc{c.ranges.data(), static_cast<uint32_t>(c.ranges.size()), c.boundless, 0};
        rhi::RenderPipelineLayoutDesc desc;
        desc.descriptorSetDescs = &setDesc;
        desc.descriptorSetDescsCount = 1;
        desc.pushConstantRanges = c.pushConstants.data();
        desc.pushConstantRangesCount = static_cast<uint32_t>(c.pushConstants.size());
        created = 0;
        if (c.refused.empty()) {
            EXPECT_NE(device->createPipelineLayout(desc), nullptr);
            EXPECT_EQ(created, 1u);
        } else {
            EXPECT_EQ(thrownText<std::invalid_argument>([&] { device->createPipelineLayout(desc); }, {}), c.refused);
            EXPECT_EQ(created, 0u);
        }
        if (c.setRefusedToo) {
            EXPECT_EQ(thrownText<std::invalid_argument>([&] { device->createDescriptorSet(setDesc); }, {}), c.refused);
            EXPECT_EQ(created, 0u);
        }
    }

    // Eight sets are the most a layout may bind; a ninth is refused.
    std::vector<RenderDescriptorSetDesc> sets(9);
    rhi::RenderPipelineLayoutDesc desc;
    desc.descriptorSetDescs = sets.data();
    desc.descriptorSetDescsCount = 8;
    EXPECT_NE(device->createPipelineLayout(desc), nullptr);
    desc.descriptorSetDescsCount = 9;
    EXPECT_EQ(thrownText<std::invalid_argument>([&] { device->createPipelineLayout(desc); }, {}),
              "Vulkan pipeline layout needs 9 descriptor sets; the device's limit maxBoundDescriptorSets is 8");
}

TEST_F(VulkanDescriptorSetTest, DriverFailuresThrowAndLeaveNothing) {
    auto device = renderInterface->createDevice("");
    ASSERT_NE(device, nullptr);
    const RenderDescriptorRange ranges[] = {{Type::TEXTURE, 2, 0, nullptr}, {Type::CONSTANT_BUFFER, 1, 1, nullptr}};
    const RenderDescriptorSetDesc setDesc{ranges, 2, false, 0};
    rhi::RenderPipelineLayoutDesc layoutDesc;
    layoutDesc.descriptorSetDescs = &setDesc;
    layoutDesc.descriptorSetDescsCount = 1;
    struct Case {
        const char* name;
        std::function<void()> inject;
        std::string text;
    };
    const Case cases[] = {
        {"set layout",
         [&] {
             SetLayoutSwap fail([](auto...) { return VK_ERROR_OUT_OF_HOST_MEMORY; });
             device->createDescriptorSet(setDesc);
         },
         "Vulkan vkCreateDescriptorSetLayout failed (VkResult -1)"},
        {"pool",
         [&] {
             PoolSwap fail([](auto...) { return VK_ERROR_OUT_OF_DEVICE_MEMORY; });
             device->createDescriptorSet(setDesc);
         },
         "Vulkan vkCreateDescriptorPool failed (VkResult -2)"},
        {"allocation",
         [&] {
             rhi_test::EntryPointSwap<vkAllocateDescriptorSets> fail([](auto...) { return VK_ERROR_OUT_OF_POOL_MEMORY; });
             device->createDescriptorSet(setDesc);
         },
         "Vulkan vkAllocateDescriptorSets failed (VkResult -1000069000)"},
        {"pipeline layout",
         [&] {
             PipelineLayoutSwap fail([](auto...) { return VK_ERROR_OUT_OF_HOST_MEMORY; });
             device->createPipelineLayout(layoutDesc);
         },
         "Vulkan vkCreatePipelineLayout failed (VkResult -1)"},
        {"second set layout of a pipeline layout",
         [&] {
             int calls = 0;
             SetLayoutSwap failSecond([&calls](VkDevice d, const VkDescriptorSetLayoutCreateInfo* info,
                                               const VkAllocationCallbacks* callbacks, VkDescriptorSetLayout* layout) {
                 return ++calls == 2 ? VK_ERROR_OUT_OF_DEVICE_MEMORY : SetLayoutSwap::original()(d, info, callbacks, layout);
             });
             const RenderDescriptorSetDesc two[] = {setDesc, setDesc};
             rhi::RenderPipelineLayoutDesc desc;
             desc.descriptorSetDescs = two;
             desc.descriptorSetDescsCount = 2;
             device->createPipelineLayout(desc);
         },
         "Vulkan vkCreateDescriptorSetLayout failed (VkResult -2)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(thrownText<std::runtime_error>(c.inject, {c.text}), c.text);
    }
    // The validation layer reports any object a failure left behind when the device goes.
}

// lavapipe has no descriptor indexing, so the boundless path is shown with the capability set on
// the device record and every Vulkan call of the set answered by stubs that record what they get.
TEST_F(VulkanDescriptorSetTest, ABoundlessLastRangeIsVariableAndUpdatableAfterBind) {
    auto device = renderInterface->createDevice("");
    ASSERT_NE(device, nullptr);
    vulkan(*device).capabilities.descriptorIndexing = true;

    struct Seen {
        VkDescriptorSetLayoutCreateFlags layoutFlags = 0;
        std::vector<VkDescriptorBindingFlags> bindingFlags;
        VkDescriptorPoolCreateFlags poolFlags = 0;
        std::map<VkDescriptorType, uint32_t> poolSizes;
        std::vector<uint32_t> variableCounts;
        unsigned destroyed = 0;
    } seen;
    const auto fakeLayout = reinterpret_cast<VkDescriptorSetLayout>(uintptr_t(0x1000));
    const auto fakePool = reinterpret_cast<VkDescriptorPool>(uintptr_t(0x2000));
    const auto fakeSet = reinterpret_cast<VkDescriptorSet>(uintptr_t(0x3000));
    SetLayoutSwap createLayout([&](VkDevice, const VkDescriptorSetLayoutCreateInfo* info, const VkAllocationCallbacks*,
                                   VkDescriptorSetLayout* layout) {
        seen.layoutFlags = info->flags;
        const auto* flags = static_cast<const VkDescriptorSetLayoutBindingFlagsCreateInfo*>(info->pNext);
        if (flags != nullptr && flags->sType == VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_BINDING_FLAGS_CREATE_INFO) {
            seen.bindingFlags.assign(flags->pBindingFlags, flags->pBindingFlags + flags->bindingCount);
        }
        *layout = fakeLayout;
        return VK_SUCCESS;
    });
    rhi_test::EntryPointSwap<vkDestroyDescriptorSetLayout> destroyLayout(
        [&](VkDevice, VkDescriptorSetLayout layout, const VkAllocationCallbacks*) { seen.destroyed += layout == fakeLayout; });
    PoolSwap createPool([&](VkDevice, const VkDescriptorPoolCreateInfo* info, const VkAllocationCallbacks*,
                            VkDescriptorPool* pool) {
        seen.poolFlags = info->flags;
        for (uint32_t i = 0; i < info->poolSizeCount; i++) {
            seen.poolSizes[info->pPoolSizes[i].type] += info->pPoolSizes[i].descriptorCount;
        }
        *pool = fakePool;
        return VK_SUCCESS;
    });
    rhi_test::EntryPointSwap<vkDestroyDescriptorPool> destroyPool(
        [&](VkDevice, VkDescriptorPool pool, const VkAllocationCallbacks*) { seen.destroyed += pool == fakePool; });
    rhi_test::EntryPointSwap<vkAllocateDescriptorSets> allocate(
        [&](VkDevice, const VkDescriptorSetAllocateInfo* info, VkDescriptorSet* set) {
            const auto* variable = static_cast<const VkDescriptorSetVariableDescriptorCountAllocateInfo*>(info->pNext);
            if (variable != nullptr &&
                variable->sType == VK_STRUCTURE_TYPE_DESCRIPTOR_SET_VARIABLE_DESCRIPTOR_COUNT_ALLOCATE_INFO) {
                seen.variableCounts.assign(variable->pDescriptorCounts, variable->pDescriptorCounts + variable->descriptorSetCount);
            }
            *set = fakeSet;
            return VK_SUCCESS;
        });

    for (uint32_t size : {0u, 300u}) {
        SCOPED_TRACE("allocated " + std::to_string(size));
        seen = {};
        rhi::RenderDescriptorSetBase set;
        set.builder.begin();
        set.builder.addSampler(0);
        set.builder.addConstantBuffer(1);
        set.builder.addTexture(2, 8192);
        set.builder.end(true, size);
        set.createDescriptorSet(*device);
        EXPECT_EQ(seen.layoutFlags, 2u);
        EXPECT_EQ(seen.bindingFlags, (std::vector<VkDescriptorBindingFlags>{0, 0, 13}));
        EXPECT_EQ(seen.poolFlags, 2u);
        EXPECT_EQ(seen.poolSizes, (std::map<VkDescriptorType, uint32_t>{{VK_DESCRIPTOR_TYPE_SAMPLER, 1},
                                                                        {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1},
                                                                        {VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, size == 0 ? 1 : size}}));
        EXPECT_EQ(seen.variableCounts, std::vector<uint32_t>{size == 0 ? 1 : size});
        set.descriptorSet.reset();
        EXPECT_EQ(seen.destroyed, 2u) << "the pool and the layout";
    }
    vulkan(*device).capabilities.descriptorIndexing = false;
}

} // namespace
