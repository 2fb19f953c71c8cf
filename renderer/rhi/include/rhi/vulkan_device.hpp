#pragma once

// The Vulkan implementation of RenderDevice: the chosen physical device, the logical device with
// up to four queues per used family, the shared pipeline cache, and the capability record every
// renderer path consults. A feature or extension is used only when it was enabled here, and it is
// enabled only when the device reported it.

#include "rhi/render_interface.hpp"
#include "rhi/vulkan_queue.hpp"
#include "rhi/vulkan_selection.hpp"

#include <gpualloc/gpualloc.hpp>
#include <volk.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace rhi {

class VulkanInterface;

class VulkanDevice : public RenderDevice {
public:
    uint32_t calibratedTimestamps = 0; // 0 none, 1 the EXT extension, 2 the KHR one
    VkDevice vk = VK_NULL_HANDLE;
    VulkanInterface* renderInterface = nullptr;
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkPhysicalDeviceProperties physicalDeviceProperties{};
    VkPipelineCache pipelineCache = VK_NULL_HANDLE;
    std::filesystem::path pipelineCachePath;
    std::mutex pipelineCacheMutex; // held around every pipeline creation and cache save
    std::unique_ptr<gpualloc::Allocator> allocator; // locks internally; used from any thread
    uint32_t graphicsFamilyIndex = 0;
    uint32_t computeFamilyIndex = 0;
    uint32_t copyFamilyIndex = 0;
    std::vector<uint32_t> uniqueFamilyIndices;
    std::vector<VulkanQueueFamily> queueFamilies; // indexed by family index
    RenderDeviceCapabilities capabilities;
    RenderDeviceDescription description;
    VkPhysicalDeviceRayTracingPipelinePropertiesKHR rayTracingPipelineProperties{};
    VkPhysicalDeviceSampleLocationsPropertiesEXT sampleLocationsProperties{};
    // Bound where a vertex buffer is missing, on devices without null descriptors; null otherwise.
    std::unique_ptr<RenderBuffer> placeholderBuffer;
    bool loadStoreOpNoneSupported = false;
    bool nullDescriptorSupported = false;
    bool indexTypeUint8Supported = false; // 8-bit index buffers may be bound
    // Exactly what the logical device was created with.
    ExtensionSet enabledExtensions;
    VkPhysicalDeviceFeatures enabledFeatures{};

    // Reports failures on stderr and leaves the device invalid; never throws for them.
    VulkanDevice(VulkanInterface* renderInterface, const std::string& preferredDeviceName);
    // Prints the submission-phase trace first when it is switched on.
    ~VulkanDevice() override;
    VulkanDevice(const VulkanDevice&) = delete;
    VulkanDevice& operator=(const VulkanDevice&) = delete;

    bool isValid() const;
    void release();
    bool isExtensionEnabled(const std::string& name) const;

    std::unique_ptr<RenderSampler> createSampler(const RenderSamplerDesc& desc) override;
    std::unique_ptr<RenderBuffer> createBuffer(const RenderBufferDesc& desc) override;
    std::unique_ptr<RenderTexture> createTexture(const RenderTextureDesc& desc) override;
    std::unique_ptr<RenderPool> createPool(const RenderPoolDesc& desc) override;
    std::unique_ptr<RenderCommandQueue> createCommandQueue(RenderCommandListType type) override;
    std::unique_ptr<RenderCommandFence> createCommandFence() override;
    std::unique_ptr<RenderCommandSemaphore> createCommandSemaphore() override;
    std::unique_ptr<RenderQueryPool> createQueryPool(uint32_t queryCount) override;
    std::unique_ptr<RenderPipelineLayout> createPipelineLayout(const RenderPipelineLayoutDesc& desc) override;
    std::unique_ptr<RenderDescriptorSet> createDescriptorSet(const RenderDescriptorSetDesc& desc) override;
    std::unique_ptr<RenderShader> createShader(const void* code, uint64_t size, const char* entryPointName,
                                               RenderShaderFormat format) override;
    std::unique_ptr<RenderPipeline> createComputePipeline(const RenderComputePipelineDesc& desc) override;
    std::unique_ptr<RenderPipeline> createGraphicsPipeline(const RenderGraphicsPipelineDesc& desc) override;
    // Ray tracing (vulkan_raytracing.hpp): each is refused without the raytracing capability. A
    // table for a pipeline the driver refused, or for a pipeline that is not a ray-tracing one, is
    // refused with std::invalid_argument.
    std::unique_ptr<RenderPipeline> createRaytracingPipeline(const RenderRaytracingPipelineDesc& desc,
                                                             const RenderPipeline* previousPipeline) override;
    std::unique_ptr<RenderAccelerationStructure> createAccelerationStructure(
        const RenderAccelerationStructureDesc& desc) override;
    void setBottomLevelASBuildInfo(RenderBottomLevelASBuildInfo& buildInfo, const RenderBottomLevelASMesh* meshes,
                                   uint32_t meshCount, bool preferFastBuild, bool preferFastTrace) override;
    void setTopLevelASBuildInfo(RenderTopLevelASBuildInfo& buildInfo, const RenderTopLevelASInstance* instances,
                                uint32_t instanceCount, bool preferFastBuild, bool preferFastTrace) override;
    void setShaderBindingTableInfo(RenderShaderBindingTableInfo& tableInfo, const RenderShaderBindingGroups& groups,
                                   const RenderPipeline* pipeline, RenderDescriptorSet** descriptorSets,
                                   uint32_t descriptorSetCount) override;
    std::unique_ptr<RenderFramebuffer> createFramebuffer(const RenderFramebufferDesc& desc) override;
    const RenderDeviceCapabilities& getCapabilities() const override;
    const RenderDeviceDescription& getDescription() const override;
    RenderSampleCounts getSampleCountsSupported(RenderFormat format) const override;
    // Replaces the pipeline cache with one seeded from `path`, and saves the cache there on release.
    void setPipelineCachePath(const std::filesystem::path& path) override;
    bool beginCapture() override;
    bool endCapture() override;

private:
    void create(const std::string& preferredDeviceName);
    bool createAllocator(bool bufferDeviceAddress);
    void savePipelineCache(); // with pipelineCacheMutex held
};

} // namespace rhi
