// Writes the 128 textures of one descriptor set 2,000 times through setTexture, then the same 128
// descriptors with one raw vkUpdateDescriptorSets call each, in the same run, and prints both times
// per descriptor and their ratio. Run it without the validation layer (unset VK_INSTANCE_LAYERS)
// and with VK_ICD_FILENAMES naming the driver to measure.
#include "bench_device.hpp"
#include "rhi/render_descriptor_builders.hpp"
#include "rhi/vulkan_descriptor_set.hpp"
#include "rhi/vulkan_device.hpp"
#include "rhi/vulkan_interface.hpp"
#include "rhi/vulkan_texture.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

namespace {

constexpr uint32_t textureCount = 128;
constexpr int passes = 2000;
constexpr int repeats = 5;

using Clock = std::chrono::steady_clock;

double throughSetter(rhi::RenderDescriptorSetBase& set, const rhi::RenderTexture& texture) {
    const auto start = Clock::now();
    for (int pass = 0; pass < passes; pass++) {
        for (uint32_t i = 0; i < textureCount; i++) {
            set.setTexture(i, &texture, rhi::RenderTextureLayout::SHADER_READ);
        }
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double rawWrites(VkDevice device, VkDescriptorSet set, VkImageView view) {
    const auto start = Clock::now();
    for (int pass = 0; pass < passes; pass++) {
        for (uint32_t i = 0; i < textureCount; i++) {
            VkDescriptorImageInfo image{VK_NULL_HANDLE, view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
            VkWriteDescriptorSet write{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
            write.dstSet = set;
            write.dstBinding = 0;
            write.dstArrayElement = i;
            write.descriptorCount = 1;
            write.descriptorType = VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
            write.pImageInfo = &image;
            vkUpdateDescriptorSets(device, 1, &write, 0, nullptr);
        }
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

} // namespace

int main() {
    rhi_bench::BenchDevice opened = rhi_bench::openBenchDevice();
    if (opened.device == nullptr) {
        return 1;
    }
    rhi::RenderDevice* device = opened.device.get();
    rhi::RenderTextureDesc textureDesc;
    textureDesc.dimension = rhi::RenderTextureDimension::TEXTURE_2D;
    textureDesc.width = textureDesc.height = 16;
    textureDesc.depth = textureDesc.mipLevels = textureDesc.arraySize = 1;
    textureDesc.format = rhi::RenderFormat::R8G8B8A8_UNORM;
    auto texture = device->createTexture(textureDesc);

    rhi::RenderDescriptorSetBase set;
    set.builder.begin();
    set.builder.addTexture(0, textureCount);
    set.builder.end();
    set.createDescriptorSet(*device);
    const VkDescriptorSet vkSet = static_cast<rhi::VulkanDescriptorSet&>(*set.descriptorSet).vk;
    const VkImageView view = static_cast<rhi::VulkanTexture&>(*texture).imageView;
    const VkDevice vkDevice = static_cast<rhi::VulkanDevice&>(*device).vk;

    double best[2] = {1e300, 1e300};
    for (int r = 0; r < repeats; r++) {
        best[0] = std::min(best[0], throughSetter(set, *texture));
        best[1] = std::min(best[1], rawWrites(vkDevice, vkSet, view));
    }
    const double writes = double(passes) * textureCount;
    std::printf("device: %s\n", device->getDescription().name.c_str());
    std::printf("%d passes over a set of %u textures, best of %d\n", passes, textureCount, repeats);
    std::printf("setTexture:                  %.1f ns per descriptor\n", best[0] * 1e6 / writes);
    std::printf("raw vkUpdateDescriptorSets:  %.1f ns per descriptor\n", best[1] * 1e6 / writes);
    std::printf("ratio (setTexture / raw): %.2f\n", best[0] / best[1]);
    return 0;
}
