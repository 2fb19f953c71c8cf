#pragma once

// The decisions the Vulkan interface and device take from what the loader and the physical
// device report: which extensions to enable, which device to use, which queue families, which
// feature records, and the capabilities that follow. They take plain records so each rule can be
// checked against any device, not only the one on the machine.

#include "rhi/render_types.hpp"

#include <volk.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace rhi {

using ExtensionSet = std::unordered_set<std::string>;

// Process-wide extension sets, built before main and never changed.
extern const ExtensionSet RequiredInstanceExtensions;
extern const ExtensionSet OptionalInstanceExtensions;
extern const ExtensionSet RequiredDeviceExtensions;
extern const ExtensionSet OptionalDeviceExtensions;

// The instance extensions to enable: the required ones, those the window needs and the caller's
// extra ones (each once), then the offered optional ones. Nullopt when any needed one is not
// offered, after printing one "Missing required extension: %s." line per name and the closing
// line to `err`.
std::optional<std::vector<std::string>> selectInstanceExtensions(const std::vector<std::string>& offered,
                                                                 const std::vector<std::string>& windowExtensions,
                                                                 const std::vector<std::string>& extraExtensions,
                                                                 std::FILE* err);

// The optional device extensions to enable from those offered. Nullopt when a required one is
// missing (printed to `err` as above). An optional extension whose own prerequisites would not
// be enabled is left out, since enabling it alone is invalid.
std::optional<ExtensionSet> selectDeviceExtensions(const std::vector<std::string>& offered, std::FILE* err);

// The extension names a Vulkan query offers: `query(count, properties)` is called twice, as the
// vkEnumerate*ExtensionProperties calls are. Empty when either call fails.
using ExtensionQuery = std::function<VkResult(uint32_t* count, VkExtensionProperties* properties)>;
std::vector<std::string> offeredExtensionNames(const ExtensionQuery& query);

// Vulkan 1.2 is what the backend is written against; older devices are never chosen.
inline constexpr uint32_t RequiredApiVersion = VK_API_VERSION_1_2;

struct PhysicalDeviceCandidate {
    std::string name;
    uint32_t type = 0; // VkPhysicalDeviceType as reported, possibly outside the known range
    uint32_t apiVersion = 0;
};

// Preferred name first (exact match, stops the walk), else the first device of the best type:
// discrete, integrated, virtual, CPU. A device of Vulkan's OTHER type is chosen only by name; a
// device of an unknown type or below Vulkan 1.2 never.
std::optional<size_t> choosePhysicalDevice(const std::vector<PhysicalDeviceCandidate>& devices,
                                           const std::string& preferredDeviceName);

struct QueueFamilyChoice {
    uint32_t graphics = 0;
    uint32_t compute = 0;
    uint32_t copy = 0;
    std::vector<uint32_t> unique; // graphics, compute, copy without repeats
};

// The most specialised family for each role (fewest flag bits; ties go to more queues, then to a
// family not picked yet). Graphics and compute families count as transfer-capable whether or not
// they say so, as Vulkan allows. Nullopt when no family can do graphics and compute.
std::optional<QueueFamilyChoice> pickQueueFamilies(const std::vector<VkQueueFamilyProperties>& families);

inline constexpr uint32_t MaxQueuesPerFamily = 4;

struct QueueRequest {
    uint32_t family = 0;
    uint32_t count = 0; // up to MaxQueuesPerFamily
};

// One request per used family, in family-index order.
std::vector<QueueRequest> planQueueRequests(const QueueFamilyChoice& choice,
                                            const std::vector<VkQueueFamilyProperties>& families);

// Feature records of the optional extensions, chained behind the core features.
struct VulkanFeatureRecords {
    VulkanFeatureRecords();
    VulkanFeatureRecords(const VulkanFeatureRecords&) = delete; // the chain points into the object
    VulkanFeatureRecords& operator=(const VulkanFeatureRecords&) = delete;

    VkPhysicalDeviceFeatures2 core;
    VkPhysicalDeviceDescriptorIndexingFeatures descriptorIndexing;
    VkPhysicalDeviceScalarBlockLayoutFeatures scalarBlockLayout;
    VkPhysicalDevicePresentIdFeaturesKHR presentId;
    VkPhysicalDevicePresentWaitFeaturesKHR presentWait;
    VkPhysicalDeviceRobustness2FeaturesEXT robustness2;
    VkPhysicalDeviceBufferDeviceAddressFeatures bufferDeviceAddress;
    VkPhysicalDevicePortabilitySubsetFeaturesKHR portabilitySubset;
    VkPhysicalDeviceRayTracingPipelineFeaturesKHR rayTracingPipeline;
    VkPhysicalDeviceAccelerationStructureFeaturesKHR accelerationStructure;
    VkPhysicalDeviceIndexTypeUint8FeaturesEXT indexTypeUint8;
};

// Which records go into the creation chain.
struct VulkanFeatureChoice {
    bool rayTracing = false;
    bool descriptorIndexing = false;
    bool scalarBlockLayout = false;
    bool presentWait = false;
    bool nullDescriptor = false; // the robustness-2 record
    bool bufferDeviceAddress = false;
    bool portabilitySubset = false;
    bool indexTypeUint8 = false; // 8-bit index buffers
};

// Links the records of the supported extensions behind `core` for the query.
void linkFeatureQueryChain(VulkanFeatureRecords& records, const ExtensionSet& supported);
VulkanFeatureChoice chooseFeatures(const VulkanFeatureRecords& queried, const ExtensionSet& supported);
// Relinks only the chosen records behind `core`, for device creation.
void linkFeatureCreateChain(VulkanFeatureRecords& records, const VulkanFeatureChoice& choice);

// Size of the largest device-local heap, 0 when there is none.
uint64_t largestDeviceLocalHeap(const VkPhysicalDeviceMemoryProperties& memory);

struct CapabilityInputs {
    VkPhysicalDeviceFeatures features{}; // the enabled core features
    VkPhysicalDeviceLimits limits{};
    VulkanFeatureChoice choice;
    const ExtensionSet* supported = nullptr;
    VkSampleCountFlags sampleLocationSampleCounts = 0;
    VkPhysicalDeviceMemoryProperties memory{};
    uint64_t dedicatedVideoMemory = 0;
    RenderDeviceType type = RenderDeviceType::UNKNOWN;
    uint32_t graphicsTimestampValidBits = 0;
    uint32_t computeTimestampValidBits = 0;
};

RenderDeviceCapabilities deriveCapabilities(const CapabilityInputs& inputs);

// The framebuffer limit ANDed with the format's counts and, when programmable sample locations
// are in use, with the counts that support them (one sample always does).
RenderSampleCounts combineSampleCounts(VkSampleCountFlags framebufferCounts, VkSampleCountFlags formatCounts,
                                       bool sampleLocations, VkSampleCountFlags sampleLocationCounts);

} // namespace rhi
