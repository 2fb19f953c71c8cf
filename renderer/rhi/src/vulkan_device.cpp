#include "rhi/vulkan_device.hpp"

#include "rhi/vulkan_buffer.hpp"
#include "rhi/vulkan_convert.hpp"
#include "rhi/vulkan_descriptor_set.hpp"
#include "rhi/vulkan_framebuffer.hpp"
#include "rhi/vulkan_interface.hpp"
#include "rhi/vulkan_pipeline.hpp"
#include "rhi/vulkan_query_pool.hpp"
#include "rhi/vulkan_queue.hpp"
#include "rhi/vulkan_raytracing.hpp"
#include "rhi/vulkan_submission_trace.hpp"
#include "rhi/vulkan_texture.hpp"

#include <algorithm>
#include <cstdio>

namespace rhi {

namespace {

std::vector<std::string> offeredDeviceExtensions(VkPhysicalDevice device) {
    return offeredExtensionNames([device](uint32_t* count, VkExtensionProperties* properties) {
        return vkEnumerateDeviceExtensionProperties(device, nullptr, count, properties);
    });
}

bool isDepthFormat(RenderFormat format) {
    return format == RenderFormat::D32_FLOAT || format == RenderFormat::D32_FLOAT_S8_UINT ||
           format == RenderFormat::D16_UNORM;
}

// The instance's physical devices; none when the count or the list cannot be read.
std::vector<VkPhysicalDevice> physicalDevicesOf(VkInstance instance) {
    uint32_t deviceCount = 0;
    std::vector<VkPhysicalDevice> devices;
    if (vkEnumeratePhysicalDevices(instance, &deviceCount, nullptr) == VK_SUCCESS && deviceCount > 0) {
        devices.resize(deviceCount);
        if (vkEnumeratePhysicalDevices(instance, &deviceCount, devices.data()) < VK_SUCCESS) {
            deviceCount = 0;
        }
        devices.resize(deviceCount);
    }
    return devices;
}

// The ray-tracing and sample-location properties, each queried only when its extensions are there.
void readExtensionProperties(VkPhysicalDevice physicalDevice, const ExtensionSet& supported,
                             VkPhysicalDeviceRayTracingPipelinePropertiesKHR& rayTracingPipelineProperties,
                             VkPhysicalDeviceSampleLocationsPropertiesEXT& sampleLocationsProperties) {
    auto has = [&supported](const char* name) { return supported.count(name) != 0; };
    VkPhysicalDeviceProperties2 properties{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2};
    void** tail = &properties.pNext;
    rayTracingPipelineProperties = {VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_RAY_TRACING_PIPELINE_PROPERTIES_KHR};
    sampleLocationsProperties = {VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SAMPLE_LOCATIONS_PROPERTIES_EXT};
    if (has("VK_KHR_ray_tracing_pipeline") && has("VK_KHR_acceleration_structure")) {
        *tail = &rayTracingPipelineProperties;
        tail = &rayTracingPipelineProperties.pNext;
    }
    if (has("VK_EXT_sample_locations")) {
        *tail = &sampleLocationsProperties;
        tail = &sampleLocationsProperties.pNext;
    }
    if (properties.pNext != nullptr) {
        vkGetPhysicalDeviceProperties2(physicalDevice, &properties);
    }
    rayTracingPipelineProperties.pNext = nullptr;
    sampleLocationsProperties.pNext = nullptr;
}

std::vector<VkQueueFamilyProperties> queueFamilyPropertiesOf(VkPhysicalDevice physicalDevice) {
    uint32_t familyCount = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(physicalDevice, &familyCount, nullptr);
    std::vector<VkQueueFamilyProperties> families(familyCount);
    vkGetPhysicalDeviceQueueFamilyProperties(physicalDevice, &familyCount, families.data());
    families.resize(familyCount);
    return families;
}

void describeChosenDevice(RenderDeviceDescription& description, const VkPhysicalDeviceProperties& properties) {
    description.name = properties.deviceName;
    const auto type = static_cast<uint32_t>(properties.deviceType);
    description.type = type >= 1 && type <= 4 ? static_cast<RenderDeviceType>(type) : RenderDeviceType::UNKNOWN;
    description.vendor = properties.vendorID;
    description.driverVersion = properties.driverVersion;
}

std::vector<VkDeviceQueueCreateInfo> queueCreateInfosOf(const std::vector<QueueRequest>& plan,
                                                        const float* priorities) {
    std::vector<VkDeviceQueueCreateInfo> queueRequests;
    for (const QueueRequest& planned : plan) {
        VkDeviceQueueCreateInfo request{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
        request.queueFamilyIndex = planned.family;
        request.queueCount = planned.count;
        request.pQueuePriorities = priorities;
        queueRequests.push_back(request);
    }
    return queueRequests;
}

// The required extensions, then the supported optional ones; the names point into the lists.
std::vector<const char*> deviceExtensionNames(const ExtensionSet& supported) {
    std::vector<const char*> extensionNames;
    for (const auto& name : RequiredDeviceExtensions) {
        extensionNames.push_back(name.c_str());
    }
    for (const auto& name : supported) {
        extensionNames.push_back(name.c_str());
    }
    return extensionNames;
}

} // namespace

VulkanDevice::VulkanDevice(VulkanInterface* renderInterface, const std::string& preferredDeviceName)
    : renderInterface(renderInterface) {
    create(preferredDeviceName);
}

void VulkanDevice::create(const std::string& preferredDeviceName) {
    if (renderInterface == nullptr || !renderInterface->isValid()) {
        std::fprintf(stderr, "Unable to find devices that support Vulkan.\n");
        return;
    }
    const VkInstance instance = renderInterface->instance;

    const std::vector<VkPhysicalDevice> devices = physicalDevicesOf(instance);
    if (devices.empty()) {
        std::fprintf(stderr, "Unable to find devices that support Vulkan.\n");
        return;
    }

    std::vector<PhysicalDeviceCandidate> candidates;
    std::vector<VkPhysicalDeviceProperties> allProperties(devices.size());
    for (size_t i = 0; i < devices.size(); i++) {
        vkGetPhysicalDeviceProperties(devices[i], &allProperties[i]);
        candidates.push_back({allProperties[i].deviceName, static_cast<uint32_t>(allProperties[i].deviceType),
                              allProperties[i].apiVersion});
    }
    const auto chosen = choosePhysicalDevice(candidates, preferredDeviceName);
    if (!chosen.has_value()) {
        std::fprintf(stderr, "Unable to find a device with the required features.\n");
        return;
    }
    physicalDevice = devices[*chosen];
    const VkPhysicalDeviceProperties& chosenProperties = allProperties[*chosen];
    describeChosenDevice(description, chosenProperties);

    auto supported = selectDeviceExtensions(offeredDeviceExtensions(physicalDevice), stderr);
    if (!supported.has_value()) {
        return;
    }

    vkGetPhysicalDeviceProperties(physicalDevice, &physicalDeviceProperties);

    VulkanFeatureRecords features;
    linkFeatureQueryChain(features, *supported);
    vkGetPhysicalDeviceFeatures2(physicalDevice, &features.core);

    auto has = [&supported](const char* name) { return supported->count(name) != 0; };
    readExtensionProperties(physicalDevice, *supported, rayTracingPipelineProperties, sampleLocationsProperties);

    const VulkanFeatureChoice choice = chooseFeatures(features, *supported);
    linkFeatureCreateChain(features, choice);
    nullDescriptorSupported = choice.nullDescriptor;
    indexTypeUint8Supported = choice.indexTypeUint8;

    const std::vector<VkQueueFamilyProperties> families = queueFamilyPropertiesOf(physicalDevice);
    const auto picked = pickQueueFamilies(families);
    if (!picked.has_value()) {
        std::fprintf(stderr, "Unable to find a queue family with graphics and compute support.\n");
        return;
    }
    graphicsFamilyIndex = picked->graphics;
    computeFamilyIndex = picked->compute;
    copyFamilyIndex = picked->copy;
    uniqueFamilyIndices = picked->unique;
    queueFamilies.clear();
    queueFamilies.resize(families.size());

    static const float priorities[MaxQueuesPerFamily] = {1.0f, 1.0f, 1.0f, 1.0f};
    const std::vector<QueueRequest> plan = planQueueRequests(*picked, families);
    const std::vector<VkDeviceQueueCreateInfo> queueRequests = queueCreateInfosOf(plan, priorities);
    for (const QueueRequest& planned : plan) {
        queueFamilies[planned.family].queues.resize(planned.count);
    }

    const std::vector<const char*> extensionNames = deviceExtensionNames(*supported);

    VkDeviceCreateInfo createInfo{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
    createInfo.pNext = &features.core; // the core features travel at the head of the chain
    createInfo.queueCreateInfoCount = static_cast<uint32_t>(queueRequests.size());
    createInfo.pQueueCreateInfos = queueRequests.data();
    createInfo.enabledExtensionCount = static_cast<uint32_t>(extensionNames.size());
    createInfo.ppEnabledExtensionNames = extensionNames.data();
    VkDevice created = VK_NULL_HANDLE;
    const VkResult result = vkCreateDevice(physicalDevice, &createInfo, nullptr, &created);
    if (result != VK_SUCCESS) {
        std::fprintf(stderr, "vkCreateDevice failed with error code 0x%X.\n", static_cast<unsigned>(result));
        queueFamilies.clear();
        return;
    }
    vk = created;
    enabledFeatures = features.core.features;
    enabledExtensions = RequiredDeviceExtensions;
    enabledExtensions.insert(supported->begin(), supported->end());

    VkPipelineCacheCreateInfo cacheInfo{VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO};
    const VkResult cacheResult = vkCreatePipelineCache(vk, &cacheInfo, nullptr, &pipelineCache);
    if (cacheResult != VK_SUCCESS) {
        std::fprintf(stderr, "vkCreatePipelineCache failed with error code 0x%X.\n", static_cast<unsigned>(cacheResult));
        pipelineCache = VK_NULL_HANDLE;
        release();
        return;
    }

    for (const QueueRequest& planned : plan) {
        auto& queues = queueFamilies[planned.family].queues;
        for (uint32_t i = 0; i < planned.count; i++) {
            vkGetDeviceQueue(vk, planned.family, i, &queues[i].vk);
        }
    }

    if (!createAllocator(choice.bufferDeviceAddress)) {
        release();
        return;
    }

    VkPhysicalDeviceMemoryProperties memory;
    vkGetPhysicalDeviceMemoryProperties(physicalDevice, &memory);
    description.dedicatedVideoMemory = largestDeviceLocalHeap(memory);

    CapabilityInputs inputs;
    inputs.features = enabledFeatures;
    inputs.limits = physicalDeviceProperties.limits;
    inputs.choice = choice;
    inputs.supported = &*supported;
    inputs.sampleLocationSampleCounts = has("VK_EXT_sample_locations") ? sampleLocationsProperties.sampleLocationSampleCounts : 0;
    inputs.memory = memory;
    inputs.dedicatedVideoMemory = description.dedicatedVideoMemory;
    inputs.type = description.type;
    inputs.graphicsTimestampValidBits = families[graphicsFamilyIndex].timestampValidBits;
    inputs.computeTimestampValidBits = families[computeFamilyIndex].timestampValidBits;
    capabilities = deriveCapabilities(inputs);

    loadStoreOpNoneSupported = has("VK_EXT_load_store_op_none");
    calibratedTimestamps = has("VK_KHR_calibrated_timestamps") ? 2 : has("VK_EXT_calibrated_timestamps") ? 1 : 0;

    // Without null descriptors a missing vertex buffer still needs something bound in its place.
    if (!nullDescriptorSupported) {
        try {
            placeholderBuffer = createBuffer({16, RenderHeapType::DEFAULT, RenderBufferFlag::VERTEX, false});
        } catch (const std::exception& e) {
            std::fprintf(stderr, "Unable to create the placeholder vertex buffer: %s\n", e.what());
            release();
            return;
        }
    }
}

bool VulkanDevice::createAllocator(bool bufferDeviceAddress) {
    gpualloc::AllocatorDesc desc;
    desc.physical_device = physicalDevice;
    desc.device = vk;
    desc.buffer_device_address = bufferDeviceAddress;
    gpualloc::VulkanFunctions& f = desc.functions;
    f.vkGetPhysicalDeviceProperties = vkGetPhysicalDeviceProperties;
    f.vkGetPhysicalDeviceMemoryProperties = vkGetPhysicalDeviceMemoryProperties;
    f.vkAllocateMemory = vkAllocateMemory;
    f.vkFreeMemory = vkFreeMemory;
    f.vkMapMemory = vkMapMemory;
    f.vkUnmapMemory = vkUnmapMemory;
    f.vkFlushMappedMemoryRanges = vkFlushMappedMemoryRanges;
    f.vkInvalidateMappedMemoryRanges = vkInvalidateMappedMemoryRanges;
    f.vkCreateBuffer = vkCreateBuffer;
    f.vkDestroyBuffer = vkDestroyBuffer;
    f.vkGetBufferMemoryRequirements2 = vkGetBufferMemoryRequirements2;
    f.vkBindBufferMemory = vkBindBufferMemory;
    f.vkCreateImage = vkCreateImage;
    f.vkDestroyImage = vkDestroyImage;
    f.vkGetImageMemoryRequirements2 = vkGetImageMemoryRequirements2;
    f.vkBindImageMemory = vkBindImageMemory;
    const VkResult result = gpualloc::Allocator::create(desc, &allocator);
    if (result != VK_SUCCESS) {
        std::fprintf(stderr, "vmaCreateAllocator failed with error code 0x%X.\n", static_cast<unsigned>(result));
        return false;
    }
    return true;
}

std::unique_ptr<RenderBuffer> VulkanDevice::createBuffer(const RenderBufferDesc& desc) {
    return std::make_unique<VulkanBuffer>(this, nullptr, desc);
}

std::unique_ptr<RenderTexture> VulkanDevice::createTexture(const RenderTextureDesc& desc) {
    return std::make_unique<VulkanTexture>(this, nullptr, desc);
}

std::unique_ptr<RenderSampler> VulkanDevice::createSampler(const RenderSamplerDesc& desc) {
    return std::make_unique<VulkanSampler>(this, desc);
}

std::unique_ptr<RenderPool> VulkanDevice::createPool(const RenderPoolDesc& desc) {
    return std::make_unique<VulkanPool>(this, desc);
}

std::unique_ptr<RenderCommandQueue> VulkanDevice::createCommandQueue(RenderCommandListType type) {
    return std::make_unique<VulkanCommandQueue>(this, type);
}

std::unique_ptr<RenderCommandFence> VulkanDevice::createCommandFence() {
    return std::make_unique<VulkanCommandFence>(this);
}

std::unique_ptr<RenderCommandSemaphore> VulkanDevice::createCommandSemaphore() {
    return std::make_unique<VulkanCommandSemaphore>(this);
}

std::unique_ptr<RenderQueryPool> VulkanDevice::createQueryPool(uint32_t queryCount) {
    return std::make_unique<VulkanQueryPool>(this, queryCount);
}

std::unique_ptr<RenderPipelineLayout> VulkanDevice::createPipelineLayout(const RenderPipelineLayoutDesc& desc) {
    return std::make_unique<VulkanPipelineLayout>(this, desc);
}

std::unique_ptr<RenderDescriptorSet> VulkanDevice::createDescriptorSet(const RenderDescriptorSetDesc& desc) {
    return std::make_unique<VulkanDescriptorSet>(this, desc);
}

std::unique_ptr<RenderShader> VulkanDevice::createShader(const void* code, uint64_t size, const char* entryPointName,
                                                         RenderShaderFormat format) {
    checkShaderCapabilities(code, size, capabilities);
    return std::make_unique<VulkanShader>(this, code, size, entryPointName, format);
}

std::unique_ptr<RenderPipeline> VulkanDevice::createComputePipeline(const RenderComputePipelineDesc& desc) {
    return std::make_unique<VulkanComputePipeline>(this, desc);
}

std::unique_ptr<RenderPipeline> VulkanDevice::createGraphicsPipeline(const RenderGraphicsPipelineDesc& desc) {
    return std::make_unique<VulkanGraphicsPipeline>(this, desc);
}

std::unique_ptr<RenderPipeline> VulkanDevice::createRaytracingPipeline(const RenderRaytracingPipelineDesc& desc,
                                                                       const RenderPipeline*) {
    return std::make_unique<VulkanRaytracingPipeline>(this, desc);
}

std::unique_ptr<RenderAccelerationStructure> VulkanDevice::createAccelerationStructure(
    const RenderAccelerationStructureDesc& desc) {
    return std::make_unique<VulkanAccelerationStructure>(this, desc);
}

void VulkanDevice::setBottomLevelASBuildInfo(RenderBottomLevelASBuildInfo& buildInfo, const RenderBottomLevelASMesh* meshes,
                                             uint32_t meshCount, bool preferFastBuild, bool preferFastTrace) {
    requireRaytracing(capabilities, "setBottomLevelASBuildInfo");
    fillBottomLevelASBuildInfo(buildInfo, meshes, meshCount, preferFastBuild, preferFastTrace,
                               VulkanRaytracingAnswers(*this));
}

void VulkanDevice::setTopLevelASBuildInfo(RenderTopLevelASBuildInfo& buildInfo, const RenderTopLevelASInstance* instances,
                                          uint32_t instanceCount, bool preferFastBuild, bool preferFastTrace) {
    requireRaytracing(capabilities, "setTopLevelASBuildInfo");
    fillTopLevelASBuildInfo(buildInfo, instances, instanceCount, preferFastBuild, preferFastTrace,
                            VulkanRaytracingAnswers(*this));
}

void VulkanDevice::setShaderBindingTableInfo(RenderShaderBindingTableInfo& tableInfo, const RenderShaderBindingGroups& groups,
                                             const RenderPipeline* pipeline, RenderDescriptorSet**, uint32_t) {
    requireRaytracing(capabilities, "setShaderBindingTableInfo");
    const auto* base = static_cast<const VulkanPipeline*>(pipeline);
    if (base == nullptr || base->type != VulkanPipeline::Type::Raytracing) {
        throw std::invalid_argument("A shader binding table needs a ray-tracing pipeline");
    }
    const auto& raytracing = static_cast<const VulkanRaytracingPipeline&>(*base);
    if (raytracing.vk == VK_NULL_HANDLE) {
        throw std::invalid_argument("A shader binding table needs a pipeline the driver created");
    }
    fillShaderBindingTableInfo(tableInfo, groups, raytracing, raytracing.groupCount, VulkanRaytracingAnswers(*this));
}

std::unique_ptr<RenderFramebuffer> VulkanDevice::createFramebuffer(const RenderFramebufferDesc& desc) {
    return std::make_unique<VulkanFramebuffer>(this, desc);
}

VulkanDevice::~VulkanDevice() {
    if (vulkanSubmissionPhaseEnabled()) {
        dumpSubmissionPhaseTrace(stderr);
    }
    release();
}

void VulkanDevice::release() {
    placeholderBuffer.reset();
    {
        std::lock_guard lock(pipelineCacheMutex);
        if (vk != VK_NULL_HANDLE && pipelineCache != VK_NULL_HANDLE) {
            if (!pipelineCachePath.empty()) {
                savePipelineCache();
            }
            vkDestroyPipelineCache(vk, pipelineCache, nullptr);
        }
        pipelineCache = VK_NULL_HANDLE;
    }
    allocator.reset();
    if (vk != VK_NULL_HANDLE) {
        vkDestroyDevice(vk, nullptr);
        vk = VK_NULL_HANDLE;
    }
    for (auto& family : queueFamilies) {
        family.queues.clear();
    }
}

bool VulkanDevice::isValid() const {
    return vk != VK_NULL_HANDLE;
}

bool VulkanDevice::isExtensionEnabled(const std::string& name) const {
    return enabledExtensions.count(name) != 0;
}

const RenderDeviceCapabilities& VulkanDevice::getCapabilities() const {
    return capabilities;
}

const RenderDeviceDescription& VulkanDevice::getDescription() const {
    return description;
}

RenderSampleCounts VulkanDevice::getSampleCountsSupported(RenderFormat format) const {
    const VkFormat vkFormat = toVk(format);
    if (physicalDevice == VK_NULL_HANDLE || vkFormat == VK_FORMAT_UNDEFINED) {
        return 0; // no device, or no Vulkan format to render to
    }
    const bool depth = isDepthFormat(format);
    VkImageUsageFlags usage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
    usage |= depth ? VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT : VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    const VkImageCreateFlags flags =
        depth && capabilities.sampleLocations ? VK_IMAGE_CREATE_SAMPLE_LOCATIONS_COMPATIBLE_DEPTH_BIT_EXT : 0;

    VkImageFormatProperties properties{};
    const VkResult result = vkGetPhysicalDeviceImageFormatProperties(physicalDevice, vkFormat, VK_IMAGE_TYPE_2D,
                                                                     VK_IMAGE_TILING_OPTIMAL, usage, flags, &properties);
    if (result == VK_ERROR_FORMAT_NOT_SUPPORTED) {
        return 0;
    }
    checkVulkanResult(result, "vkGetPhysicalDeviceImageFormatProperties");

    const VkPhysicalDeviceLimits& limits = physicalDeviceProperties.limits;
    return combineSampleCounts(depth ? limits.framebufferDepthSampleCounts : limits.framebufferColorSampleCounts,
                               properties.sampleCounts, capabilities.sampleLocations,
                               sampleLocationsProperties.sampleLocationSampleCounts);
}

bool VulkanDevice::beginCapture() {
    return false;
}

bool VulkanDevice::endCapture() {
    return false;
}

} // namespace rhi
