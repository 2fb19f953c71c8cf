// The Vulkan interface and device on the machine's software rasteriser, with the validation layer
// reporting into the running test: any validation error fails it, leaked objects included.
#include "rhi/vulkan_device.hpp"
#include "rhi/vulkan_interface.hpp"
#include "test_support/child_process.hpp"
#include "test_support/vulkan_validation.hpp"

#include <SDL2/SDL.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

class VulkanDeviceTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // The test command turns validation on for the whole run; a direct run gets it too.
        setenv("VK_INSTANCE_LAYERS", dwg::test::validation_layer_name(), 0);
    }

    void SetUp() override {
        messenger = dwg::test::validation_messenger_info();
        renderInterface = rhi::CreateVulkanInterface(nullptr, &messenger);
        ASSERT_NE(renderInterface, nullptr);
    }

    rhi::VulkanInterface& vulkan() { return static_cast<rhi::VulkanInterface&>(*renderInterface); }

    VkDebugUtilsMessengerCreateInfoEXT messenger{};
    std::unique_ptr<rhi::RenderInterface> renderInterface;
};

std::vector<std::string> offeredDeviceExtensions(VkPhysicalDevice device) {
    uint32_t count = 0;
    vkEnumerateDeviceExtensionProperties(device, nullptr, &count, nullptr);
    std::vector<VkExtensionProperties> properties(count);
    vkEnumerateDeviceExtensionProperties(device, nullptr, &count, properties.data());
    std::vector<std::string> names;
    for (const auto& property : properties) {
        names.emplace_back(property.extensionName);
    }
    return names;
}

TEST_F(VulkanDeviceTest, InterfaceComesUpWithTheMessengerAndListsTheDevice) {
    EXPECT_EQ(renderInterface->getCapabilities().shaderFormat, rhi::RenderShaderFormat::SPIRV);
    EXPECT_NE(vulkan().debugMessenger, VK_NULL_HANDLE);
    EXPECT_EQ(vulkan().enabledExtensions, (std::vector<std::string>{"VK_KHR_surface", "VK_EXT_debug_utils"}));
    EXPECT_EQ(vulkan().appInfo.apiVersion, 0x402000u);
    const auto& names = renderInterface->getDeviceNames();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_NE(names[0].find("llvmpipe"), std::string::npos) << names[0];
}

TEST_F(VulkanDeviceTest, DeviceReportsWhatTheSoftwareRasteriserOffers) {
    auto created = renderInterface->createDevice("");
    ASSERT_NE(created, nullptr);
    auto& device = static_cast<rhi::VulkanDevice&>(*created);
    EXPECT_TRUE(device.isValid());

    // An independent read of the same physical device to compare against.
    VkPhysicalDeviceProperties properties;
    vkGetPhysicalDeviceProperties(device.physicalDevice, &properties);
    VkPhysicalDeviceFeatures features;
    vkGetPhysicalDeviceFeatures(device.physicalDevice, &features);

    const auto& description = device.getDescription();
    EXPECT_EQ(description.name, renderInterface->getDeviceNames()[0]);
    EXPECT_EQ(description.type, rhi::RenderDeviceType::CPU);
    EXPECT_EQ(description.vendor, properties.vendorID);
    EXPECT_EQ(description.driverVersion, properties.driverVersion);
    EXPECT_GT(description.dedicatedVideoMemory, 0u);

    // One queue family serves every role.
    EXPECT_EQ(device.graphicsFamilyIndex, 0u);
    EXPECT_EQ(device.computeFamilyIndex, 0u);
    EXPECT_EQ(device.copyFamilyIndex, 0u);
    EXPECT_EQ(device.uniqueFamilyIndices, std::vector<uint32_t>{0});
    ASSERT_EQ(device.queueFamilies.size(), 1u);
    ASSERT_FALSE(device.queueFamilies[0].queues.empty());
    EXPECT_LE(device.queueFamilies[0].queues.size(), rhi::MaxQueuesPerFamily);
    for (const auto& queue : device.queueFamilies[0].queues) {
        EXPECT_NE(queue.vk, VK_NULL_HANDLE);
    }
    EXPECT_NE(device.pipelineCache, VK_NULL_HANDLE);

    const auto& caps = device.getCapabilities();
    EXPECT_FALSE(caps.sampleLocations);
    EXPECT_FALSE(caps.descriptorIndexing);
    EXPECT_FALSE(caps.raytracing);
    EXPECT_FALSE(caps.raytracingStateUpdate);
    EXPECT_FALSE(caps.uma);
    EXPECT_TRUE(caps.unalignedBlockTextures);
    EXPECT_EQ(caps.geometryShader, static_cast<bool>(features.geometryShader));
    EXPECT_EQ(caps.maxTextureSize, properties.limits.maxImageDimension2D);
    EXPECT_EQ(caps.preferHDR, description.dedicatedVideoMemory > 0x20000000ull);
    EXPECT_EQ(caps.samplerAnisotropy, static_cast<bool>(features.samplerAnisotropy));
    EXPECT_EQ(caps.dualSourceBlend, static_cast<bool>(features.dualSrcBlend));
    EXPECT_EQ(caps.textureCompressionBC, static_cast<bool>(features.textureCompressionBC));
    EXPECT_EQ(device.enabledFeatures.logicOp, features.logicOp);
    EXPECT_EQ(device.enabledFeatures.robustBufferAccess, features.robustBufferAccess);

    // Sample counts 1 and 4 for colour and depth; nothing for formats that cannot be render targets.
    EXPECT_EQ(device.getSampleCountsSupported(rhi::RenderFormat::R8G8B8A8_UNORM), 0x5u);
    EXPECT_EQ(device.getSampleCountsSupported(rhi::RenderFormat::B8G8R8A8_UNORM), 0x5u);
    EXPECT_EQ(device.getSampleCountsSupported(rhi::RenderFormat::D32_FLOAT), 0x5u);
    EXPECT_EQ(device.getSampleCountsSupported(rhi::RenderFormat::BC1_UNORM), 0u);
    EXPECT_EQ(device.getSampleCountsSupported(rhi::RenderFormat::R32G32_UINT), 0u);
    EXPECT_EQ(device.getSampleCountsSupported(rhi::RenderFormat::UNKNOWN), 0u);

    EXPECT_FALSE(device.beginCapture());
    EXPECT_FALSE(device.endCapture());
}

TEST_F(VulkanDeviceTest, OptionalExtensionsAreEnabledExactlyWhenOffered) {
    auto created = renderInterface->createDevice("");
    ASSERT_NE(created, nullptr);
    auto& device = static_cast<rhi::VulkanDevice&>(*created);
    const auto offered = offeredDeviceExtensions(device.physicalDevice);
    auto isOffered = [&offered](const std::string& name) {
        return std::find(offered.begin(), offered.end(), name) != offered.end();
    };

    EXPECT_TRUE(device.isExtensionEnabled("VK_KHR_swapchain"));
    for (const auto& name : device.enabledExtensions) {
        EXPECT_TRUE(isOffered(name)) << name << " is enabled but not offered";
    }
    for (const auto& name : rhi::OptionalDeviceExtensions) {
        // The ray-tracing pair is the one place prerequisites can hold back an offered extension.
        if (name != "VK_KHR_ray_tracing_pipeline" && name != "VK_KHR_acceleration_structure") {
            EXPECT_EQ(device.isExtensionEnabled(name), isOffered(name)) << name;
        }
    }
    // Absent on the software rasteriser, so reported absent and never enabled.
    for (const char* name : {"VK_EXT_descriptor_indexing", "VK_KHR_ray_tracing_pipeline", "VK_KHR_acceleration_structure",
                             "VK_EXT_sample_locations", "VK_KHR_present_wait"}) {
        EXPECT_FALSE(isOffered(name)) << name;
        EXPECT_FALSE(device.isExtensionEnabled(name)) << name;
    }
    const auto& caps = device.getCapabilities();
    EXPECT_EQ(caps.samplerMirrorClampToEdge, isOffered("VK_KHR_sampler_mirror_clamp_to_edge"));
    EXPECT_EQ(caps.displayTiming, isOffered("VK_GOOGLE_display_timing"));
    EXPECT_EQ(device.loadStoreOpNoneSupported, isOffered("VK_EXT_load_store_op_none"));
    EXPECT_FALSE(caps.presentWait);
    const uint32_t calibrated = isOffered("VK_KHR_calibrated_timestamps") ? 2 : isOffered("VK_EXT_calibrated_timestamps") ? 1 : 0;
    EXPECT_EQ(device.calibratedTimestamps, calibrated);

    // A feature capability is on only when the device reported the feature itself.
    VkPhysicalDeviceBufferDeviceAddressFeatures address{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_BUFFER_DEVICE_ADDRESS_FEATURES};
    VkPhysicalDeviceRobustness2FeaturesEXT robustness{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ROBUSTNESS_2_FEATURES_EXT};
    VkPhysicalDeviceScalarBlockLayoutFeatures scalar{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SCALAR_BLOCK_LAYOUT_FEATURES};
    address.pNext = &robustness;
    robustness.pNext = &scalar;
    VkPhysicalDeviceFeatures2 features{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2, &address};
    vkGetPhysicalDeviceFeatures2(device.physicalDevice, &features);
    EXPECT_EQ(caps.bufferDeviceAddress, isOffered("VK_KHR_buffer_device_address") && address.bufferDeviceAddress);
    EXPECT_EQ(device.nullDescriptorSupported, isOffered("VK_EXT_robustness2") && robustness.nullDescriptor);
    EXPECT_EQ(caps.scalarBlockLayout, isOffered("VK_EXT_scalar_block_layout") && scalar.scalarBlockLayout);
}

TEST_F(VulkanDeviceTest, ThePreferredNameIsUsedAndAnUnknownOneIgnored) {
    const std::string name = renderInterface->getDeviceNames().at(0);
    for (const std::string& preferred : {name, std::string("No Such GPU")}) {
        auto device = renderInterface->createDevice(preferred);
        ASSERT_NE(device, nullptr) << preferred;
        EXPECT_EQ(device->getDescription().name, name);
    }
}

// EXPECT_NONFATAL_FAILURE cannot see locals.
rhi::VulkanDevice* validationTarget = nullptr;

void createBufferOfSizeZero() {
    VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    info.size = 0; // invalid
    info.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
    VkBuffer buffer = VK_NULL_HANDLE;
    if (vkCreateBuffer(validationTarget->vk, &info, nullptr, &buffer) == VK_SUCCESS && buffer != VK_NULL_HANDLE) {
        vkDestroyBuffer(validationTarget->vk, buffer, nullptr);
    }
}

TEST_F(VulkanDeviceTest, ValidationErrorsOnTheDeviceReachTheTest) {
    auto created = renderInterface->createDevice("");
    ASSERT_NE(created, nullptr);
    validationTarget = static_cast<rhi::VulkanDevice*>(created.get());
    EXPECT_NONFATAL_FAILURE(createBufferOfSizeZero(), "VUID-VkBufferCreateInfo-size-00912");
    validationTarget = nullptr;
}

TEST_F(VulkanDeviceTest, ReleaseEndsTheDeviceOnceAndCleanly) {
    auto created = renderInterface->createDevice("");
    ASSERT_NE(created, nullptr);
    auto& device = static_cast<rhi::VulkanDevice&>(*created);
    device.release();
    EXPECT_FALSE(device.isValid());
    EXPECT_EQ(device.pipelineCache, VK_NULL_HANDLE);
    device.release(); // the destructor releases again; nothing is destroyed twice
    created.reset();
    renderInterface.reset(); // instance destruction reports any object still alive
}

// A semaphore left alive when the device ends, so the leak report has something to find. Its memory
// comes from here, because the driver never frees what a destroyed device still owned.
std::vector<void*> semaphoreMemory;

void* VKAPI_CALL allocateTracked(void*, size_t size, size_t alignment, VkSystemAllocationScope) {
    void* memory = std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    semaphoreMemory.push_back(memory);
    return memory;
}

void* VKAPI_CALL reallocateTracked(void*, void*, size_t, size_t, VkSystemAllocationScope) {
    return nullptr; // a semaphore never grows
}

void VKAPI_CALL freeTracked(void*, void* memory) {
    semaphoreMemory.erase(std::remove(semaphoreMemory.begin(), semaphoreMemory.end(), memory), semaphoreMemory.end());
    std::free(memory);
}

std::unique_ptr<rhi::RenderDevice>* deviceToEnd = nullptr;

void endDevice() {
    deviceToEnd->reset();
}

TEST_F(VulkanDeviceTest, AnObjectLeftAliveIsReportedWhenTheDeviceEnds) {
    auto created = renderInterface->createDevice("");
    ASSERT_NE(created, nullptr);
    const VkAllocationCallbacks callbacks{nullptr, allocateTracked, reallocateTracked, freeTracked, nullptr, nullptr};
    VkSemaphoreCreateInfo info{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
    VkSemaphore semaphore = VK_NULL_HANDLE;
    ASSERT_EQ(vkCreateSemaphore(static_cast<rhi::VulkanDevice&>(*created).vk, &info, &callbacks, &semaphore), VK_SUCCESS);
    deviceToEnd = &created;
    EXPECT_NONFATAL_FAILURE(endDevice(), "VUID-vkDestroyDevice-device-00378");
    deviceToEnd = nullptr;
    for (void* memory : semaphoreMemory) {
        std::free(memory);
    }
    semaphoreMemory.clear();
}

TEST(VulkanInterfaceFailures, AMissingLoaderIsReportedAndGivesNoInterface) {
    const auto child = dwg::test::run_in_child([] {
        rhi::VulkanInterfaceOptions options;
        options.loaderNames = {"libvulkan-not-installed.so.1", "/nonexistent/libvulkan.so"};
        rhi::VulkanInterface vulkan(nullptr, options);
        std::printf("valid=%d", vulkan.isValid());
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.status, 0);
    EXPECT_EQ(child.err, "volkInitialize failed with error code 0xFFFFFFFD.\n");
    EXPECT_EQ(child.out, "valid=0");
}

TEST(VulkanInterfaceFailures, NoDriverIsReportedAndGivesNoInterface) {
    const auto child = dwg::test::run_in_child([] {
        setenv("VK_ICD_FILENAMES", "/nonexistent/icd.json", 1);
        unsetenv("VK_DRIVER_FILES");
        unsetenv("VK_INSTANCE_LAYERS"); // the layer would add its own lines
        auto created = rhi::CreateVulkanInterface(nullptr);
        std::printf("null=%d", created == nullptr);
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.status, 0);
    EXPECT_EQ(child.out, "null=1");
    // Without a driver the loader offers no surface extension either.
    EXPECT_EQ(child.err,
              "Missing required extension: VK_KHR_surface.\n"
              "Unable to create instance. Required extensions are missing.\n");
}

TEST(VulkanInterfaceFailures, ADeviceWithoutAnInstanceFindsNoDevices) {
    const auto child = dwg::test::run_in_child([] {
        rhi::VulkanDevice device(nullptr, "");
        std::printf("valid=%d samples=%u", device.isValid(), device.getSampleCountsSupported(rhi::RenderFormat::R8G8B8A8_UNORM));
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.status, 0);
    EXPECT_EQ(child.err, "Unable to find devices that support Vulkan.\n");
    EXPECT_EQ(child.out, "valid=0 samples=0");
}

TEST(VulkanInterfaceWindow, TheWindowsExtensionsAreEnabledOnce) {
    setenv("VK_INSTANCE_LAYERS", dwg::test::validation_layer_name(), 0);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("rhi", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 320, 240,
                                          SDL_WINDOW_VULKAN | SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    {
        const auto messenger = dwg::test::validation_messenger_info();
        auto created = rhi::CreateVulkanInterface(window, &messenger);
        ASSERT_NE(created, nullptr);
        const auto& enabled = static_cast<rhi::VulkanInterface&>(*created).enabledExtensions;
        EXPECT_EQ(std::count(enabled.begin(), enabled.end(), "VK_KHR_surface"), 1);
        EXPECT_EQ(std::count(enabled.begin(), enabled.end(), "VK_KHR_xlib_surface") +
                      std::count(enabled.begin(), enabled.end(), "VK_KHR_xcb_surface"),
                  1);
        auto device = created->createDevice("");
        EXPECT_NE(device, nullptr);
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
}

} // namespace
