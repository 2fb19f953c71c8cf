#include "rhi/vulkan_selection.hpp"

#include <algorithm>
#include <bit>

namespace rhi {

namespace {

// Higher is better; negative never wins by score (OTHER is 0, so it needs the name).
int deviceTypeScore(uint32_t type) {
    switch (type) {
    case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU:
        return 4;
    case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU:
        return 3;
    case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU:
        return 2;
    case VK_PHYSICAL_DEVICE_TYPE_CPU:
        return 1;
    case VK_PHYSICAL_DEVICE_TYPE_OTHER:
        return 0;
    default:
        return -1;
    }
}

VkQueueFlags effectiveQueueFlags(VkQueueFlags flags) {
    if ((flags & (VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT)) != 0) {
        flags |= VK_QUEUE_TRANSFER_BIT;
    }
    return flags;
}

std::optional<uint32_t> pickFamily(const std::vector<VkQueueFamilyProperties>& families, VkQueueFlags wanted,
                                   std::vector<bool>& picked) {
    std::optional<uint32_t> best;
    int bestBits = 0;
    for (uint32_t i = 0; i < families.size(); i++) {
        const VkQueueFlags flags = effectiveQueueFlags(families[i].queueFlags);
        if ((flags & wanted) != wanted) {
            continue;
        }
        const int bits = std::popcount(flags);
        bool take = !best.has_value() || bits < bestBits;
        if (!take && bits == bestBits) {
            take = families[i].queueCount > families[*best].queueCount || (!picked[i] && picked[*best]);
        }
        if (take) {
            best = i;
            bestBits = bits;
        }
    }
    if (best.has_value()) {
        picked[*best] = true;
    }
    return best;
}

// Every feature record starts with sType and a void* pNext.
template <typename Record>
void appendToChain(void**& tail, Record* record) {
    *tail = record;
    tail = &record->pNext;
}

bool has(const ExtensionSet& set, const char* name) {
    return set.count(name) != 0;
}

} // namespace

std::optional<size_t> choosePhysicalDevice(const std::vector<PhysicalDeviceCandidate>& devices,
                                           const std::string& preferredDeviceName) {
    std::optional<size_t> chosen;
    int bestScore = 0;
    for (size_t i = 0; i < devices.size(); i++) {
        const int score = deviceTypeScore(devices[i].type);
        if (score < 0 || devices[i].apiVersion < RequiredApiVersion) {
            continue;
        }
        if (devices[i].name == preferredDeviceName) {
            return i;
        }
        if (score > bestScore) {
            chosen = i;
            bestScore = score;
        }
    }
    return chosen;
}

std::optional<QueueFamilyChoice> pickQueueFamilies(const std::vector<VkQueueFamilyProperties>& families) {
    std::vector<bool> picked(families.size(), false);
    const auto graphics = pickFamily(families, VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT | VK_QUEUE_TRANSFER_BIT, picked);
    if (!graphics.has_value()) {
        return std::nullopt;
    }
    // Both always find at least the graphics family.
    const auto compute = pickFamily(families, VK_QUEUE_COMPUTE_BIT | VK_QUEUE_TRANSFER_BIT, picked);
    const auto copy = pickFamily(families, VK_QUEUE_TRANSFER_BIT, picked);

    QueueFamilyChoice choice;
    choice.graphics = *graphics;
    choice.compute = *compute;
    choice.copy = *copy;
    for (uint32_t index : {choice.graphics, choice.compute, choice.copy}) {
        bool seen = false;
        for (uint32_t existing : choice.unique) {
            seen |= existing == index;
        }
        if (!seen) {
            choice.unique.push_back(index);
        }
    }
    return choice;
}

std::vector<QueueRequest> planQueueRequests(const QueueFamilyChoice& choice,
                                            const std::vector<VkQueueFamilyProperties>& families) {
    std::vector<uint32_t> used = choice.unique;
    std::sort(used.begin(), used.end());
    std::vector<QueueRequest> requests;
    for (uint32_t family : used) {
        requests.push_back({family, std::min(families.at(family).queueCount, MaxQueuesPerFamily)});
    }
    return requests;
}

VulkanFeatureRecords::VulkanFeatureRecords()
    : core{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2},
      descriptorIndexing{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DESCRIPTOR_INDEXING_FEATURES},
      scalarBlockLayout{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SCALAR_BLOCK_LAYOUT_FEATURES},
      presentId{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PRESENT_ID_FEATURES_KHR},
      presentWait{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PRESENT_WAIT_FEATURES_KHR},
      robustness2{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ROBUSTNESS_2_FEATURES_EXT},
      bufferDeviceAddress{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_BUFFER_DEVICE_ADDRESS_FEATURES},
      portabilitySubset{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PORTABILITY_SUBSET_FEATURES_KHR},
      rayTracingPipeline{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_RAY_TRACING_PIPELINE_FEATURES_KHR},
      accelerationStructure{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ACCELERATION_STRUCTURE_FEATURES_KHR},
      indexTypeUint8{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_INDEX_TYPE_UINT8_FEATURES_EXT} {}

void linkFeatureQueryChain(VulkanFeatureRecords& records, const ExtensionSet& supported) {
    void** tail = &records.core.pNext;
    if (has(supported, "VK_EXT_descriptor_indexing")) {
        appendToChain(tail, &records.descriptorIndexing);
    }
    if (has(supported, "VK_EXT_scalar_block_layout")) {
        appendToChain(tail, &records.scalarBlockLayout);
    }
    if (has(supported, "VK_KHR_present_id") && has(supported, "VK_KHR_present_wait")) {
        appendToChain(tail, &records.presentId);
        appendToChain(tail, &records.presentWait);
    }
    if (has(supported, "VK_EXT_robustness2")) {
        appendToChain(tail, &records.robustness2);
    }
    if (has(supported, "VK_KHR_buffer_device_address")) {
        appendToChain(tail, &records.bufferDeviceAddress);
    }
    if (has(supported, "VK_KHR_portability_subset")) {
        appendToChain(tail, &records.portabilitySubset);
    }
    if (has(supported, "VK_KHR_ray_tracing_pipeline") && has(supported, "VK_KHR_acceleration_structure")) {
        appendToChain(tail, &records.rayTracingPipeline);
        appendToChain(tail, &records.accelerationStructure);
    }
    if (has(supported, "VK_EXT_index_type_uint8")) {
        appendToChain(tail, &records.indexTypeUint8);
    }
    *tail = nullptr;
}

VulkanFeatureChoice chooseFeatures(const VulkanFeatureRecords& queried, const ExtensionSet& supported) {
    VulkanFeatureChoice choice;
    // A record counts only when its extension was supported: otherwise nobody filled it in.
    if (has(supported, "VK_EXT_descriptor_indexing")) {
        const auto& f = queried.descriptorIndexing;
        choice.descriptorIndexing = f.descriptorBindingPartiallyBound && f.descriptorBindingVariableDescriptorCount &&
                                    f.runtimeDescriptorArray;
    }
    if (has(supported, "VK_EXT_scalar_block_layout")) {
        choice.scalarBlockLayout = queried.scalarBlockLayout.scalarBlockLayout;
    }
    if (has(supported, "VK_KHR_present_id") && has(supported, "VK_KHR_present_wait")) {
        choice.presentWait = queried.presentId.presentId && queried.presentWait.presentWait;
    }
    if (has(supported, "VK_EXT_robustness2")) {
        choice.nullDescriptor = queried.robustness2.nullDescriptor;
    }
    if (has(supported, "VK_KHR_buffer_device_address")) {
        choice.bufferDeviceAddress = queried.bufferDeviceAddress.bufferDeviceAddress;
    }
    choice.portabilitySubset = has(supported, "VK_KHR_portability_subset");
    if (has(supported, "VK_EXT_index_type_uint8")) {
        choice.indexTypeUint8 = queried.indexTypeUint8.indexTypeUint8;
    }
    if (has(supported, "VK_KHR_ray_tracing_pipeline") && has(supported, "VK_KHR_acceleration_structure")) {
        // Acceleration structures live at buffer device addresses: without them ray tracing
        // cannot work, however the two ray-tracing features read.
        choice.rayTracing = queried.rayTracingPipeline.rayTracingPipeline &&
                            queried.accelerationStructure.accelerationStructure && choice.bufferDeviceAddress;
    }
    return choice;
}

void linkFeatureCreateChain(VulkanFeatureRecords& records, const VulkanFeatureChoice& choice) {
    void** tail = &records.core.pNext;
    if (choice.descriptorIndexing) {
        appendToChain(tail, &records.descriptorIndexing);
    }
    if (choice.scalarBlockLayout) {
        appendToChain(tail, &records.scalarBlockLayout);
    }
    if (choice.presentWait) {
        appendToChain(tail, &records.presentId);
        appendToChain(tail, &records.presentWait);
    }
    if (choice.nullDescriptor) {
        appendToChain(tail, &records.robustness2);
    }
    if (choice.bufferDeviceAddress) {
        appendToChain(tail, &records.bufferDeviceAddress);
    }
    if (choice.portabilitySubset) {
        appendToChain(tail, &records.portabilitySubset);
    }
    if (choice.rayTracing) {
        appendToChain(tail, &records.rayTracingPipeline);
        appendToChain(tail, &records.accelerationStructure);
    }
    if (choice.indexTypeUint8) {
        appendToChain(tail, &records.indexTypeUint8);
    }
    *tail = nullptr;
}

uint64_t largestDeviceLocalHeap(const VkPhysicalDeviceMemoryProperties& memory) {
    uint64_t largest = 0;
    for (uint32_t i = 0; i < memory.memoryHeapCount && i < VK_MAX_MEMORY_HEAPS; i++) {
        if ((memory.memoryHeaps[i].flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT) != 0 && memory.memoryHeaps[i].size > largest) {
            largest = memory.memoryHeaps[i].size;
        }
    }
    return largest;
}

RenderDeviceCapabilities deriveCapabilities(const CapabilityInputs& in) {
    static const ExtensionSet none;
    const ExtensionSet& supported = in.supported != nullptr ? *in.supported : none;

    RenderDeviceCapabilities caps;
    caps.geometryShader = in.features.geometryShader;
    caps.raytracing = in.choice.rayTracing;
    caps.raytracingStateUpdate = false;
    caps.sampleLocations = in.sampleLocationSampleCounts != 0;
    caps.resolveTextureRegion = true; // vkCmdResolveImage takes any region
    caps.descriptorIndexing = in.choice.descriptorIndexing;
    caps.scalarBlockLayout = in.choice.scalarBlockLayout;
    caps.bufferDeviceAddress = in.choice.bufferDeviceAddress;
    caps.samplerMirrorClampToEdge = has(supported, "VK_KHR_sampler_mirror_clamp_to_edge");
    caps.presentWait = in.choice.presentWait;
    caps.displayTiming = has(supported, "VK_GOOGLE_display_timing");
    caps.maxTextureSize = in.limits.maxImageDimension2D;
    caps.maxTextureSize1D = in.limits.maxImageDimension1D;
    caps.maxTextureSize3D = in.limits.maxImageDimension3D;
    caps.maxTextureSizeCube = in.limits.maxImageDimensionCube;
    caps.maxTextureArraySize = in.limits.maxImageArrayLayers;
    caps.unalignedBlockTextures = true;
    caps.preferHDR = in.dedicatedVideoMemory > 0x20000000ull;

    bool hostVisibleDeviceLocal = false;
    for (uint32_t i = 0; i < in.memory.memoryTypeCount && i < VK_MAX_MEMORY_TYPES; i++) {
        const VkMemoryPropertyFlags wanted = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT | VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
        hostVisibleDeviceLocal |= (in.memory.memoryTypes[i].propertyFlags & wanted) == wanted;
    }
    caps.uma = in.type == RenderDeviceType::INTEGRATED && hostVisibleDeviceLocal;

    caps.samplerAnisotropy = in.features.samplerAnisotropy;
    caps.maxSamplerAnisotropy = in.features.samplerAnisotropy ? in.limits.maxSamplerAnisotropy : 1.0f;
    caps.logicOp = in.features.logicOp;
    caps.depthClamp = in.features.depthClamp;
    caps.depthBiasClamp = in.features.depthBiasClamp;
    caps.dualSourceBlend = in.features.dualSrcBlend;
    caps.independentBlend = in.features.independentBlend;
    caps.multiViewport = in.features.multiViewport;
    caps.maxViewports = in.features.multiViewport ? in.limits.maxViewports : 1;
    caps.textureCompressionBC = in.features.textureCompressionBC;
    caps.shaderInt64 = in.features.shaderInt64;
    caps.timestampQueries = in.graphicsTimestampValidBits > 0 && in.computeTimestampValidBits > 0;
    caps.storageImageWriteWithoutFormat = in.features.shaderStorageImageWriteWithoutFormat;
    caps.maxPerStageDescriptorSamplers = in.limits.maxPerStageDescriptorSamplers;
    caps.maxPerStageDescriptorSampledImages = in.limits.maxPerStageDescriptorSampledImages;
    caps.maxPerStageDescriptorStorageImages = in.limits.maxPerStageDescriptorStorageImages;
    caps.maxPerStageDescriptorUniformBuffers = in.limits.maxPerStageDescriptorUniformBuffers;
    caps.maxPerStageDescriptorStorageBuffers = in.limits.maxPerStageDescriptorStorageBuffers;
    caps.maxPerStageResources = in.limits.maxPerStageResources;
    caps.maxDescriptorSetSampledImages = in.limits.maxDescriptorSetSampledImages;
    caps.maxBoundDescriptorSets = in.limits.maxBoundDescriptorSets;
    caps.maxPushConstantsSize = in.limits.maxPushConstantsSize;
    return caps;
}

RenderSampleCounts combineSampleCounts(VkSampleCountFlags framebufferCounts, VkSampleCountFlags formatCounts,
                                       bool sampleLocations, VkSampleCountFlags sampleLocationCounts) {
    VkSampleCountFlags counts = framebufferCounts & formatCounts;
    if (sampleLocations) {
        counts &= sampleLocationCounts | VK_SAMPLE_COUNT_1_BIT;
    }
    return counts;
}

} // namespace rhi
