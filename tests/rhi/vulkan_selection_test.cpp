// The decisions of the Vulkan interface and device, checked against faked reports of devices that
// are not on this machine.
#include "rhi/vulkan_selection.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using rhi::ExtensionSet;

// Collects what a function prints to its FILE*.
class CapturedStream {
public:
    CapturedStream() : stream_(open_memstream(&buffer_, &size_)) {}
    ~CapturedStream() {
        if (stream_ != nullptr) {
            std::fclose(stream_);
        }
        std::free(buffer_);
    }
    std::FILE* get() { return stream_; }
    std::string text() {
        std::fflush(stream_);
        return std::string(buffer_, size_);
    }

private:
    char* buffer_ = nullptr;
    size_t size_ = 0;
    std::FILE* stream_;
};

constexpr uint32_t OTHER = VK_PHYSICAL_DEVICE_TYPE_OTHER;
constexpr uint32_t INTEGRATED = VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU;
constexpr uint32_t DISCRETE = VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU;
constexpr uint32_t VIRTUAL = VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU;
constexpr uint32_t CPU = VK_PHYSICAL_DEVICE_TYPE_CPU;
constexpr uint32_t V12 = VK_API_VERSION_1_2;
constexpr uint32_t V13 = VK_API_VERSION_1_3;
constexpr uint32_t V11 = VK_API_VERSION_1_1;

TEST(PhysicalDeviceChoice, FollowsTypePreferenceAndTheNamedDevice) {
    struct Case {
        const char* what;
        std::vector<rhi::PhysicalDeviceCandidate> devices;
        std::string preferred;
        std::optional<size_t> expected;
    };
    const Case cases[] = {
        {"two discrete, no preference: the first", {{"A", DISCRETE, V12}, {"B", DISCRETE, V12}}, "", 0},
        {"two discrete, naming the second", {{"A", DISCRETE, V12}, {"B", DISCRETE, V12}}, "B", 1},
        {"name matching nothing: best type",
         {{"cpu", CPU, V13}, {"igpu", INTEGRATED, V13}, {"dgpu", DISCRETE, V13}, {"dgpu2", DISCRETE, V13}}, "none", 2},
        {"name must match exactly", {{"GPU X", DISCRETE, V12}, {"GPU", INTEGRATED, V12}}, "GPU X ", 0},
        {"integrated beats virtual beats cpu", {{"cpu", CPU, V12}, {"virt", VIRTUAL, V12}, {"igpu", INTEGRATED, V12}}, "", 2},
        {"first of the best type wins ties", {{"v1", VIRTUAL, V12}, {"cpu", CPU, V12}, {"v2", VIRTUAL, V12}}, "", 0},
        {"a named integrated over a discrete", {{"dgpu", DISCRETE, V12}, {"igpu", INTEGRATED, V12}}, "igpu", 1},
        {"only an OTHER device: none", {{"other", OTHER, V13}}, "", std::nullopt},
        {"an OTHER device by name", {{"cpu", CPU, V13}, {"other", OTHER, V13}}, "other", 1},
        {"an unknown type is skipped even by name", {{"odd", 5, V13}}, "odd", std::nullopt},
        {"an unknown type does not hide others", {{"odd", 7, V13}, {"cpu", CPU, V13}}, "", 1},
        {"no devices", {}, "", std::nullopt},
        {"below Vulkan 1.2 is never chosen", {{"old", DISCRETE, V11}, {"cpu", CPU, V12}}, "old", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rhi::choosePhysicalDevice(c.devices, c.preferred), c.expected) << c.what;
    }
}

VkQueueFamilyProperties family(VkQueueFlags flags, uint32_t queues) {
    VkQueueFamilyProperties properties{};
    properties.queueFlags = flags;
    properties.queueCount = queues;
    properties.timestampValidBits = 64;
    return properties;
}

constexpr VkQueueFlags G = VK_QUEUE_GRAPHICS_BIT;
constexpr VkQueueFlags C = VK_QUEUE_COMPUTE_BIT;
constexpr VkQueueFlags T = VK_QUEUE_TRANSFER_BIT;
constexpr VkQueueFlags S = VK_QUEUE_SPARSE_BINDING_BIT;

TEST(QueueFamilyChoice, PicksTheMostSpecialisedFamilyForEachRole) {
    struct Case {
        const char* what;
        std::vector<VkQueueFamilyProperties> families;
        uint32_t graphics, compute, copy;
        std::vector<uint32_t> unique;
    };
    const Case cases[] = {
        {"one family does everything", {family(G | C | T, 1)}, 0, 0, 0, {0}},
        {"dedicated compute and transfer families",
         {family(G | C | T | S, 16), family(T | S, 2), family(C | T | S, 8)}, 0, 2, 1, {0, 2, 1}},
        {"a transfer-only family wins copy over the graphics family", {family(G | C | T, 16), family(T, 1)}, 0, 0, 1, {0, 1}},
        {"graphics without a stated transfer bit still qualifies", {family(G | C, 4)}, 0, 0, 0, {0}},
        {"more queues win a tie", {family(G | C | T, 1), family(G | C | T, 4)}, 1, 1, 1, {1}},
        {"an unpicked family wins a tie of equal queues", {family(G | C | T, 2), family(G | C | T, 2)}, 0, 1, 0, {0, 1}},
        {"a family without graphics is not the graphics family", {family(C | T, 8), family(G | C | T, 1)}, 1, 0, 0, {1, 0}},
    };
    for (const auto& c : cases) {
        const auto choice = rhi::pickQueueFamilies(c.families);
        ASSERT_TRUE(choice.has_value()) << c.what;
        EXPECT_EQ(choice->graphics, c.graphics) << c.what;
        EXPECT_EQ(choice->compute, c.compute) << c.what;
        EXPECT_EQ(choice->copy, c.copy) << c.what;
        EXPECT_EQ(choice->unique, c.unique) << c.what;
    }
}

TEST(QueueFamilyChoice, NoGraphicsAndComputeFamilyMeansNoChoice) {
    EXPECT_FALSE(rhi::pickQueueFamilies({family(C | T, 4), family(T, 1)}).has_value());
    EXPECT_FALSE(rhi::pickQueueFamilies({family(G | T, 4)}).has_value());
    EXPECT_FALSE(rhi::pickQueueFamilies({}).has_value());
}

TEST(QueueFamilyChoice, EachUsedFamilyAsksForAtMostFourQueuesInFamilyOrder) {
    const std::vector<VkQueueFamilyProperties> families = {family(G | C | T | S, 16), family(T | S, 2),
                                                           family(C | T | S, 8), family(G | C | T, 3)};
    const auto choice = rhi::pickQueueFamilies(families);
    ASSERT_TRUE(choice.has_value());
    const auto plan = rhi::planQueueRequests(*choice, families);
    ASSERT_EQ(plan.size(), 3u);
    // Graphics goes to family 3 (three flag bits beat four), compute to 2, copy to 1.
    EXPECT_EQ(choice->graphics, 3u);
    const std::pair<uint32_t, uint32_t> expected[] = {{1, 2}, {2, 4}, {3, 3}};
    for (size_t i = 0; i < plan.size(); i++) {
        EXPECT_EQ(plan[i].family, expected[i].first) << i;
        EXPECT_EQ(plan[i].count, expected[i].second) << i;
    }

    const std::vector<VkQueueFamilyProperties> single = {family(G | C | T, 16)};
    const auto sixteen = rhi::planQueueRequests(*rhi::pickQueueFamilies(single), single);
    ASSERT_EQ(sixteen.size(), 1u);
    EXPECT_EQ(sixteen[0].family, 0u);
    EXPECT_EQ(sixteen[0].count, 4u);
}

TEST(InstanceExtensions, OnlyTheSurfaceIsRequiredWithoutAWindow) {
    CapturedStream err;
    const auto enabled = rhi::selectInstanceExtensions(
        {"VK_KHR_surface", "VK_KHR_xlib_surface", "VK_EXT_debug_utils"}, {}, {}, err.get());
    ASSERT_TRUE(enabled.has_value());
    EXPECT_EQ(*enabled, std::vector<std::string>{"VK_KHR_surface"});
    EXPECT_EQ(err.text(), "");
}

TEST(InstanceExtensions, AWindowExtensionAlsoRequiredIsAskedForOnce) {
    CapturedStream err;
    const auto enabled = rhi::selectInstanceExtensions({"VK_KHR_xlib_surface", "VK_KHR_surface", "VK_EXT_debug_utils"},
                                                       {"VK_KHR_surface", "VK_KHR_xlib_surface"}, {"VK_EXT_debug_utils"},
                                                       err.get());
    ASSERT_TRUE(enabled.has_value());
    EXPECT_EQ(*enabled, (std::vector<std::string>{"VK_KHR_surface", "VK_KHR_xlib_surface", "VK_EXT_debug_utils"}));
}

TEST(InstanceExtensions, AMissingSurfaceGivesExactlyTwoLines) {
    CapturedStream err;
    const auto enabled = rhi::selectInstanceExtensions({"VK_KHR_xlib_surface", "VK_EXT_debug_utils"},
                                                       {"VK_KHR_surface", "VK_KHR_xlib_surface"}, {}, err.get());
    EXPECT_FALSE(enabled.has_value());
    EXPECT_EQ(err.text(),
              "Missing required extension: VK_KHR_surface.\n"
              "Unable to create instance. Required extensions are missing.\n");
}

TEST(InstanceExtensions, AnAskedForMessengerNeedsDebugUtils) {
    CapturedStream err;
    EXPECT_FALSE(rhi::selectInstanceExtensions({"VK_KHR_surface"}, {}, {"VK_EXT_debug_utils"}, err.get()).has_value());
    EXPECT_EQ(err.text(),
              "Missing required extension: VK_EXT_debug_utils.\n"
              "Unable to create instance. Required extensions are missing.\n");
}

TEST(DeviceExtensions, MissingSwapchainRefusesTheDevice) {
    CapturedStream err;
    EXPECT_FALSE(rhi::selectDeviceExtensions({"VK_EXT_robustness2", "VK_KHR_present_id"}, err.get()).has_value());
    EXPECT_EQ(err.text(),
              "Missing required extension: VK_KHR_swapchain.\n"
              "Unable to create device. Required extensions are missing.\n");
}

TEST(DeviceExtensions, OptionalOnesAreEnabledOnlyWithTheirPrerequisites) {
    struct Case {
        const char* what;
        std::vector<std::string> offered;
        ExtensionSet expected;
    };
    const Case cases[] = {
        {"unknown names are ignored",
         {"VK_KHR_swapchain", "VK_KHR_maintenance4", "VK_EXT_robustness2", "VK_KHR_sampler_mirror_clamp_to_edge"},
         {"VK_EXT_robustness2", "VK_KHR_sampler_mirror_clamp_to_edge"}},
        {"the whole ray-tracing set",
         {"VK_KHR_swapchain", "VK_KHR_ray_tracing_pipeline", "VK_KHR_acceleration_structure",
          "VK_KHR_deferred_host_operations", "VK_KHR_pipeline_library"},
         {"VK_KHR_ray_tracing_pipeline", "VK_KHR_acceleration_structure", "VK_KHR_deferred_host_operations",
          "VK_KHR_pipeline_library"}},
        {"ray-tracing pipelines without acceleration structures",
         {"VK_KHR_swapchain", "VK_KHR_ray_tracing_pipeline", "VK_KHR_deferred_host_operations"},
         {"VK_KHR_deferred_host_operations"}},
        {"a missing deferred-host extension strands both ray-tracing extensions",
         {"VK_KHR_swapchain", "VK_KHR_ray_tracing_pipeline", "VK_KHR_acceleration_structure"},
         {}},
        {"present wait without present id", {"VK_KHR_swapchain", "VK_KHR_present_wait"}, {}},
        {"present wait with present id", {"VK_KHR_swapchain", "VK_KHR_present_wait", "VK_KHR_present_id"},
         {"VK_KHR_present_wait", "VK_KHR_present_id"}},
        {"both calibrated-timestamp extensions",
         {"VK_KHR_swapchain", "VK_EXT_calibrated_timestamps", "VK_KHR_calibrated_timestamps", "VK_GOOGLE_display_timing"},
         {"VK_EXT_calibrated_timestamps", "VK_KHR_calibrated_timestamps", "VK_GOOGLE_display_timing"}},
    };
    for (const auto& c : cases) {
        CapturedStream err;
        const auto supported = rhi::selectDeviceExtensions(c.offered, err.get());
        ASSERT_TRUE(supported.has_value()) << c.what;
        EXPECT_EQ(*supported, c.expected) << c.what;
        EXPECT_EQ(err.text(), "") << c.what;
    }
}

// The sTypes of a feature chain from its head, in order.
std::vector<VkStructureType> chainTypes(const rhi::VulkanFeatureRecords& records) {
    std::vector<VkStructureType> types;
    for (auto* node = static_cast<const VkBaseInStructure*>(records.core.pNext); node != nullptr; node = node->pNext) {
        types.push_back(node->sType);
    }
    return types;
}

const ExtensionSet everyFeatureExtension = {
    "VK_EXT_descriptor_indexing", "VK_EXT_scalar_block_layout", "VK_KHR_present_id", "VK_KHR_present_wait",
    "VK_EXT_robustness2", "VK_KHR_buffer_device_address", "VK_KHR_ray_tracing_pipeline",
    "VK_KHR_acceleration_structure", "VK_KHR_deferred_host_operations"};

TEST(FeatureChain, QueriesOnlyTheRecordsOfSupportedExtensions) {
    rhi::VulkanFeatureRecords records;
    rhi::linkFeatureQueryChain(records, {"VK_EXT_scalar_block_layout", "VK_KHR_present_wait", "VK_EXT_robustness2"});
    EXPECT_EQ(chainTypes(records), (std::vector<VkStructureType>{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SCALAR_BLOCK_LAYOUT_FEATURES,
                                                                 VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ROBUSTNESS_2_FEATURES_EXT}));
    rhi::linkFeatureQueryChain(records, everyFeatureExtension);
    EXPECT_EQ(chainTypes(records).size(), 8u);
}

TEST(FeatureChain, ARecordIsEnabledOnlyWhenTheFeaturesTheRendererNeedsAreAllReported) {
    struct Case {
        const char* what;
        void (*report)(rhi::VulkanFeatureRecords&);
        ExtensionSet supported;
        rhi::VulkanFeatureChoice expected;
        std::vector<VkStructureType> chain;
    };
    auto full = [](rhi::VulkanFeatureRecords& r) {
        r.descriptorIndexing.descriptorBindingPartiallyBound = VK_TRUE;
        r.descriptorIndexing.descriptorBindingVariableDescriptorCount = VK_TRUE;
        r.descriptorIndexing.runtimeDescriptorArray = VK_TRUE;
        r.scalarBlockLayout.scalarBlockLayout = VK_TRUE;
        r.presentId.presentId = VK_TRUE;
        r.presentWait.presentWait = VK_TRUE;
        r.robustness2.nullDescriptor = VK_TRUE;
        r.bufferDeviceAddress.bufferDeviceAddress = VK_TRUE;
        r.rayTracingPipeline.rayTracingPipeline = VK_TRUE;
        r.accelerationStructure.accelerationStructure = VK_TRUE;
    };
    const Case cases[] = {
        {"everything reported", full, everyFeatureExtension, {true, true, true, true, true, true, false},
         {VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DESCRIPTOR_INDEXING_FEATURES,
          VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SCALAR_BLOCK_LAYOUT_FEATURES,
          VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PRESENT_ID_FEATURES_KHR, VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PRESENT_WAIT_FEATURES_KHR,
          VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ROBUSTNESS_2_FEATURES_EXT,
          VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_BUFFER_DEVICE_ADDRESS_FEATURES,
          VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_RAY_TRACING_PIPELINE_FEATURES_KHR,
          VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ACCELERATION_STRUCTURE_FEATURES_KHR}},
        {"features reported without their extensions count for nothing", full, {}, {}, {}},
        {"descriptor indexing lacking variable counts",
         [](rhi::VulkanFeatureRecords& r) {
             r.descriptorIndexing.descriptorBindingPartiallyBound = VK_TRUE;
             r.descriptorIndexing.runtimeDescriptorArray = VK_TRUE;
         },
         {"VK_EXT_descriptor_indexing"}, {}, {}},
        {"robustness 2 without null descriptors",
         [](rhi::VulkanFeatureRecords& r) { r.robustness2.robustBufferAccess2 = VK_TRUE; }, {"VK_EXT_robustness2"}, {}, {}},
        {"present id without present wait", [](rhi::VulkanFeatureRecords& r) { r.presentId.presentId = VK_TRUE; },
         {"VK_KHR_present_id", "VK_KHR_present_wait"}, {}, {}},
        {"ray tracing without buffer device addresses",
         [](rhi::VulkanFeatureRecords& r) {
             r.rayTracingPipeline.rayTracingPipeline = VK_TRUE;
             r.accelerationStructure.accelerationStructure = VK_TRUE;
         },
         everyFeatureExtension, {}, {}},
        {"ray tracing with only the pipeline feature",
         [](rhi::VulkanFeatureRecords& r) {
             r.rayTracingPipeline.rayTracingPipeline = VK_TRUE;
             r.bufferDeviceAddress.bufferDeviceAddress = VK_TRUE;
         },
         everyFeatureExtension, {.bufferDeviceAddress = true},
         {VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_BUFFER_DEVICE_ADDRESS_FEATURES}},
        {"the portability subset goes in as queried", [](rhi::VulkanFeatureRecords&) {}, {"VK_KHR_portability_subset"},
         {.portabilitySubset = true}, {VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PORTABILITY_SUBSET_FEATURES_KHR}},
    };
    for (const auto& c : cases) {
        rhi::VulkanFeatureRecords records;
        c.report(records);
        const auto choice = rhi::chooseFeatures(records, c.supported);
        EXPECT_EQ(choice.rayTracing, c.expected.rayTracing) << c.what;
        EXPECT_EQ(choice.descriptorIndexing, c.expected.descriptorIndexing) << c.what;
        EXPECT_EQ(choice.scalarBlockLayout, c.expected.scalarBlockLayout) << c.what;
        EXPECT_EQ(choice.presentWait, c.expected.presentWait) << c.what;
        EXPECT_EQ(choice.nullDescriptor, c.expected.nullDescriptor) << c.what;
        EXPECT_EQ(choice.bufferDeviceAddress, c.expected.bufferDeviceAddress) << c.what;
        EXPECT_EQ(choice.portabilitySubset, c.expected.portabilitySubset) << c.what;
        rhi::linkFeatureCreateChain(records, choice);
        EXPECT_EQ(chainTypes(records), c.chain) << c.what;
    }
}

VkPhysicalDeviceMemoryProperties heaps(std::vector<std::pair<VkDeviceSize, VkMemoryHeapFlags>> list,
                                       std::vector<VkMemoryPropertyFlags> types = {}) {
    VkPhysicalDeviceMemoryProperties memory{};
    for (const auto& [size, flags] : list) {
        memory.memoryHeaps[memory.memoryHeapCount++] = {size, flags};
    }
    for (VkMemoryPropertyFlags flags : types) {
        memory.memoryTypes[memory.memoryTypeCount++] = {flags, 0};
    }
    return memory;
}

constexpr VkDeviceSize MiB = 1024ull * 1024ull;
constexpr VkMemoryHeapFlags LOCAL = VK_MEMORY_HEAP_DEVICE_LOCAL_BIT;

TEST(DeviceMemory, DedicatedMemoryIsTheLargestDeviceLocalHeap) {
    EXPECT_EQ(rhi::largestDeviceLocalHeap(heaps({{8192 * MiB, 0}, {512 * MiB, LOCAL}, {2048 * MiB, LOCAL}})), 2048 * MiB);
    EXPECT_EQ(rhi::largestDeviceLocalHeap(heaps({{8192 * MiB, 0}})), 0u);
    EXPECT_EQ(rhi::largestDeviceLocalHeap(heaps({})), 0u);
}

rhi::CapabilityInputs baseInputs(const ExtensionSet& supported) {
    rhi::CapabilityInputs inputs;
    inputs.supported = &supported;
    inputs.limits.maxImageDimension2D = 16384;
    inputs.limits.maxImageDimension1D = 8192;
    inputs.limits.maxImageDimension3D = 2048;
    inputs.limits.maxImageDimensionCube = 4096;
    inputs.limits.maxImageArrayLayers = 256;
    inputs.limits.maxSamplerAnisotropy = 16.0f;
    inputs.limits.maxViewports = 16;
    return inputs;
}

TEST(DeviceCapabilities, HdrIsPreferredAboveHalfAGibibyte) {
    const ExtensionSet none;
    for (auto [memory, expected] : {std::pair{512 * MiB, false}, std::pair{513 * MiB, true}, std::pair{0 * MiB, false}}) {
        auto inputs = baseInputs(none);
        inputs.dedicatedVideoMemory = memory;
        EXPECT_EQ(rhi::deriveCapabilities(inputs).preferHDR, expected) << memory;
    }
}

TEST(DeviceCapabilities, UnifiedMemoryNeedsAnIntegratedDeviceWithHostVisibleLocalMemory) {
    const ExtensionSet none;
    const VkMemoryPropertyFlags both = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT | VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
    struct Case {
        rhi::RenderDeviceType type;
        std::vector<VkMemoryPropertyFlags> types;
        bool expected;
    };
    const Case cases[] = {
        {rhi::RenderDeviceType::INTEGRATED, {VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, both}, true},
        {rhi::RenderDeviceType::INTEGRATED, {VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT}, false},
        {rhi::RenderDeviceType::CPU, {both}, false},
        {rhi::RenderDeviceType::DISCRETE, {both}, false},
    };
    for (const auto& c : cases) {
        auto inputs = baseInputs(none);
        inputs.type = c.type;
        inputs.memory = heaps({{1024 * MiB, LOCAL}}, c.types);
        EXPECT_EQ(rhi::deriveCapabilities(inputs).uma, c.expected) << static_cast<int>(c.type);
    }
}

TEST(DeviceCapabilities, ComeFromWhatWasEnabledAndNothingElse) {
    const ExtensionSet supported = {"VK_KHR_sampler_mirror_clamp_to_edge", "VK_GOOGLE_display_timing"};
    auto inputs = baseInputs(supported);
    inputs.choice.rayTracing = true;
    inputs.choice.scalarBlockLayout = true;
    inputs.features.geometryShader = VK_TRUE;
    inputs.features.logicOp = VK_TRUE;
    inputs.sampleLocationSampleCounts = VK_SAMPLE_COUNT_4_BIT;
    inputs.graphicsTimestampValidBits = 64;
    inputs.computeTimestampValidBits = 64;
    const auto caps = rhi::deriveCapabilities(inputs);
    EXPECT_TRUE(caps.geometryShader);
    EXPECT_TRUE(caps.raytracing);
    EXPECT_FALSE(caps.raytracingStateUpdate);
    EXPECT_TRUE(caps.sampleLocations);
    EXPECT_TRUE(caps.resolveTextureRegion);
    EXPECT_FALSE(caps.descriptorIndexing);
    EXPECT_TRUE(caps.scalarBlockLayout);
    EXPECT_FALSE(caps.bufferDeviceAddress);
    EXPECT_TRUE(caps.samplerMirrorClampToEdge);
    EXPECT_FALSE(caps.presentWait);
    EXPECT_TRUE(caps.displayTiming);
    EXPECT_EQ(caps.maxTextureSize, 16384u);
    EXPECT_EQ(caps.maxTextureSize1D, 8192u);
    EXPECT_EQ(caps.maxTextureSize3D, 2048u);
    EXPECT_EQ(caps.maxTextureSizeCube, 4096u);
    EXPECT_EQ(caps.maxTextureArraySize, 256u);
    EXPECT_TRUE(caps.unalignedBlockTextures);
    EXPECT_TRUE(caps.logicOp);
    EXPECT_FALSE(caps.depthClamp);
    EXPECT_FALSE(caps.depthBiasClamp);
    EXPECT_FALSE(caps.dualSourceBlend);
    EXPECT_TRUE(caps.timestampQueries);
    // Limits of features that are off are the neutral ones, so nobody sizes anything from them.
    EXPECT_FALSE(caps.samplerAnisotropy);
    EXPECT_EQ(caps.maxSamplerAnisotropy, 1.0f);
    EXPECT_FALSE(caps.multiViewport);
    EXPECT_EQ(caps.maxViewports, 1u);

    inputs.features.samplerAnisotropy = VK_TRUE;
    inputs.features.multiViewport = VK_TRUE;
    inputs.features.depthBiasClamp = VK_TRUE;
    inputs.computeTimestampValidBits = 0;
    inputs.sampleLocationSampleCounts = 0;
    const auto more = rhi::deriveCapabilities(inputs);
    EXPECT_TRUE(more.depthBiasClamp);
    EXPECT_EQ(more.maxSamplerAnisotropy, 16.0f);
    EXPECT_EQ(more.maxViewports, 16u);
    EXPECT_FALSE(more.timestampQueries);
    EXPECT_FALSE(more.sampleLocations);
}

TEST(DeviceCapabilities, DescriptorLimitsAreTheDevicesOwn) {
    const ExtensionSet none;
    auto inputs = baseInputs(none);
    VkPhysicalDeviceLimits& limits = inputs.limits;
    limits.maxPerStageDescriptorSamplers = 11;
    limits.maxPerStageDescriptorSampledImages = 12;
    limits.maxPerStageDescriptorStorageImages = 13;
    limits.maxPerStageDescriptorUniformBuffers = 14;
    limits.maxPerStageDescriptorStorageBuffers = 15;
    limits.maxPerStageResources = 16;
    limits.maxDescriptorSetSampledImages = 17;
    limits.maxBoundDescriptorSets = 18;
    limits.maxPushConstantsSize = 19;
    const auto caps = rhi::deriveCapabilities(inputs);
    EXPECT_EQ((std::vector<uint32_t>{caps.maxPerStageDescriptorSamplers, caps.maxPerStageDescriptorSampledImages,
                                     caps.maxPerStageDescriptorStorageImages, caps.maxPerStageDescriptorUniformBuffers,
                                     caps.maxPerStageDescriptorStorageBuffers, caps.maxPerStageResources,
                                     caps.maxDescriptorSetSampledImages, caps.maxBoundDescriptorSets,
                                     caps.maxPushConstantsSize}),
              (std::vector<uint32_t>{11, 12, 13, 14, 15, 16, 17, 18, 19}));
}

TEST(SampleCounts, LimitFormatAndSampleLocationsAreAllHonoured) {
    struct Case {
        VkSampleCountFlags framebuffer, format;
        bool sampleLocations;
        VkSampleCountFlags locationCounts;
        rhi::RenderSampleCounts expected;
    };
    const Case cases[] = {
        {0x5, 0x7F, false, 0, 0x5},
        {0xF, 0x5, false, 0, 0x5},
        {0xF, 0xF, true, 0x4, 0x5}, // one sample needs no locations
        {0xF, 0xF, true, 0xC, 0xD},
        {0x5, 0x0, false, 0, 0x0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rhi::combineSampleCounts(c.framebuffer, c.format, c.sampleLocations, c.locationCounts), c.expected);
    }
}

} // namespace
