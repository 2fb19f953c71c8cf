// Proves the test environment itself: software Vulkan with validation on, a window with a Vulkan
// surface under the virtual display, and validation errors turning into test failures.
#include "test_support/vulkan_validation.hpp"

#include <SDL2/SDL.h>
#include <SDL2/SDL_vulkan.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct VulkanSetup {
    VkInstance instance = VK_NULL_HANDLE;
    VkDebugUtilsMessengerEXT messenger = VK_NULL_HANDLE;
    VkPhysicalDevice physical = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    std::string device_name;

    explicit VulkanSetup(std::vector<const char*> extensions = {}) {
        extensions.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
        const char* layers[] = {dwg::test::validation_layer_name()};
        auto messenger_info = dwg::test::validation_messenger_info();

        VkApplicationInfo app{};

        app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
        app.apiVersion = VK_API_VERSION_1_2;
        VkInstanceCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
        info.pNext = &messenger_info; // also covers instance creation and destruction
        info.pApplicationInfo = &app;
        info.enabledLayerCount = 1;
        info.ppEnabledLayerNames = layers;
        info.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
        info.ppEnabledExtensionNames = extensions.data();
        if (vkCreateInstance(&info, nullptr, &instance) != VK_SUCCESS) {
            ADD_FAILURE() << "vkCreateInstance with the validation layer failed";
            return;
        }
        auto create_messenger = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(instance, "vkCreateDebugUtilsMessengerEXT"));
        create_messenger(instance, &messenger_info, nullptr, &messenger);

        uint32_t count = 0;
        vkEnumeratePhysicalDevices(instance, &count, nullptr);
        std::vector<VkPhysicalDevice> devices(count);
        vkEnumeratePhysicalDevices(instance, &count, devices.data());
        if (devices.empty()) {
            ADD_FAILURE() << "no Vulkan device";
            return;
        }
        physical = devices[0];
        VkPhysicalDeviceProperties properties;
        vkGetPhysicalDeviceProperties(physical, &properties);
        device_name = properties.deviceName;

        float priority = 1.0f;
        VkDeviceQueueCreateInfo queue{};
        queue.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
        queue.queueFamilyIndex = 0;
        queue.queueCount = 1;
        queue.pQueuePriorities = &priority;
        VkDeviceCreateInfo device_info{};
        device_info.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
        device_info.queueCreateInfoCount = 1;
        device_info.pQueueCreateInfos = &queue;
        if (vkCreateDevice(physical, &device_info, nullptr, &device) != VK_SUCCESS) {
            ADD_FAILURE() << "vkCreateDevice failed";
        }
    }

    ~VulkanSetup() {
        if (device != VK_NULL_HANDLE) {
            vkDestroyDevice(device, nullptr);
        }
        if (messenger != VK_NULL_HANDLE) {
            auto destroy_messenger = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
                vkGetInstanceProcAddr(instance, "vkDestroyDebugUtilsMessengerEXT"));
            destroy_messenger(instance, messenger, nullptr);
        }
        if (instance != VK_NULL_HANDLE) {
            vkDestroyInstance(instance, nullptr);
        }
    }
};

TEST(Environment, LavapipeDeviceComesUpWithValidation) {
    uint32_t layer_count = 0;
    vkEnumerateInstanceLayerProperties(&layer_count, nullptr);
    std::vector<VkLayerProperties> layers(layer_count);
    vkEnumerateInstanceLayerProperties(&layer_count, layers.data());
    bool has_validation = false;
    for (const auto& layer : layers) {
        has_validation |= std::string(layer.layerName) == dwg::test::validation_layer_name();
    }
    ASSERT_TRUE(has_validation) << "the Khronos validation layer is not installed";

    VulkanSetup vulkan;
    ASSERT_NE(vulkan.device, VK_NULL_HANDLE);
    EXPECT_NE(vulkan.device_name.find("llvmpipe"), std::string::npos) << vulkan.device_name;
}

TEST(Environment, SdlWindowGetsAVulkanSurface) {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("harness", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 320, 240,
                                          SDL_WINDOW_VULKAN | SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();

    unsigned int count = 0;
    ASSERT_TRUE(SDL_Vulkan_GetInstanceExtensions(window, &count, nullptr)) << SDL_GetError();
    std::vector<const char*> extensions(count);
    SDL_Vulkan_GetInstanceExtensions(window, &count, extensions.data());
    {
        VulkanSetup vulkan(extensions);
        ASSERT_NE(vulkan.instance, VK_NULL_HANDLE);
        VkSurfaceKHR surface = VK_NULL_HANDLE;
        ASSERT_TRUE(SDL_Vulkan_CreateSurface(window, vulkan.instance, &surface)) << SDL_GetError();
        VkBool32 supported = VK_FALSE;
        EXPECT_EQ(vkGetPhysicalDeviceSurfaceSupportKHR(vulkan.physical, 0, surface, &supported), VK_SUCCESS);
        EXPECT_TRUE(supported);
        vkDestroySurfaceKHR(vulkan.instance, surface, nullptr);
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
}

// EXPECT_NONFATAL_FAILURE cannot see locals, so the device lives here for the next test.
VulkanSetup* invalid_call_target = nullptr;

void create_buffer_of_size_zero() {
    VkBufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    info.size = 0; // invalid: a buffer must have a size
    info.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    VkBuffer buffer = VK_NULL_HANDLE;
    if (vkCreateBuffer(invalid_call_target->device, &info, nullptr, &buffer) == VK_SUCCESS && buffer != VK_NULL_HANDLE) {
        vkDestroyBuffer(invalid_call_target->device, buffer, nullptr);
    }
}

TEST(Environment, ValidationErrorBecomesATestFailure) {
    VulkanSetup vulkan;
    ASSERT_NE(vulkan.device, VK_NULL_HANDLE);
    invalid_call_target = &vulkan;
    EXPECT_NONFATAL_FAILURE(create_buffer_of_size_zero(), "VUID-VkBufferCreateInfo-size-00912");
    invalid_call_target = nullptr;
}

} // namespace
