#include "rhi/vulkan_interface.hpp"

#include "rhi/vulkan_device.hpp"
#include "rhi/vulkan_selection.hpp"

#include <SDL2/SDL_vulkan.h>

#include <cstdio>

namespace rhi {

namespace {

std::vector<std::string> offeredInstanceExtensions() {
    return offeredExtensionNames([](uint32_t* count, VkExtensionProperties* properties) {
        return vkEnumerateInstanceExtensionProperties(nullptr, count, properties);
    });
}

// What the window needs to present; unchanged (empty) when SDL cannot say.
std::vector<std::string> windowInstanceExtensions(SDL_Window* window) {
    if (window == nullptr) {
        return {};
    }
    unsigned int count = 0;
    if (!SDL_Vulkan_GetInstanceExtensions(window, &count, nullptr)) {
        return {};
    }
    std::vector<const char*> names(count);
    if (!SDL_Vulkan_GetInstanceExtensions(window, &count, names.data())) {
        return {};
    }
    return std::vector<std::string>(names.begin(), names.begin() + count);
}

} // namespace

VulkanInterface::VulkanInterface(SDL_Window* window, const VulkanInterfaceOptions& options) {
    const VkResult loaded = loadVulkanLoader(options.loaderNames);
    if (loaded != VK_SUCCESS) {
        std::fprintf(stderr, "volkInitialize failed with error code 0x%X.\n", static_cast<unsigned>(loaded));
        return;
    }

    appInfo.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    appInfo.pApplicationName = "rhi";
    appInfo.applicationVersion = VK_MAKE_VERSION(1, 0, 0);
    appInfo.pEngineName = "rhi";
    appInfo.engineVersion = VK_MAKE_VERSION(1, 0, 0);
    appInfo.apiVersion = VK_MAKE_VERSION(1, 2, 0);

    std::vector<std::string> extra;
    if (options.debugMessenger != nullptr) {
        extra.emplace_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
    }
    auto extensions = selectInstanceExtensions(offeredInstanceExtensions(), windowInstanceExtensions(window), extra, stderr);
    if (!extensions.has_value()) {
        return;
    }
    std::vector<const char*> extensionNames;
    for (const auto& name : *extensions) {
        extensionNames.push_back(name.c_str());
    }

    VkInstanceCreateInfo createInfo{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
    // Chained, the messenger also hears about instance creation and destruction.
    VkDebugUtilsMessengerCreateInfoEXT messengerInfo{};
    if (options.debugMessenger != nullptr) {
        messengerInfo = *options.debugMessenger;
        messengerInfo.pNext = nullptr;
        createInfo.pNext = &messengerInfo;
    }
    createInfo.pApplicationInfo = &appInfo;
    createInfo.enabledExtensionCount = static_cast<uint32_t>(extensionNames.size());
    createInfo.ppEnabledExtensionNames = extensionNames.data();
    VkInstance created = VK_NULL_HANDLE;
    const VkResult result = vkCreateInstance(&createInfo, nullptr, &created);
    if (result != VK_SUCCESS) {
        std::fprintf(stderr, "vkCreateInstance failed with error code 0x%X.\n", static_cast<unsigned>(result));
        return;
    }
    volkLoadInstance(created);

    if (options.debugMessenger != nullptr) {
        const VkResult messengerResult = vkCreateDebugUtilsMessengerEXT(created, &messengerInfo, nullptr, &debugMessenger);
        if (messengerResult != VK_SUCCESS) {
            std::fprintf(stderr, "vkCreateDebugUtilsMessengerEXT failed with error code 0x%X.\n",
                         static_cast<unsigned>(messengerResult));
            vkDestroyInstance(created, nullptr);
            debugMessenger = VK_NULL_HANDLE;
            return;
        }
    }
    instance = created;
    enabledExtensions = std::move(*extensions);
    capabilities.shaderFormat = RenderShaderFormat::SPIRV;

    uint32_t count = 0;
    VkResult enumerated = vkEnumeratePhysicalDevices(instance, &count, nullptr);
    std::vector<VkPhysicalDevice> devices(count);
    if (enumerated == VK_SUCCESS && count > 0) {
        enumerated = vkEnumeratePhysicalDevices(instance, &count, devices.data());
    }
    if (enumerated < VK_SUCCESS) {
        // The device then reports that none was found.
        std::fprintf(stderr, "vkEnumeratePhysicalDevices failed with error code 0x%X.\n", static_cast<unsigned>(enumerated));
        return;
    }
    devices.resize(count);
    for (VkPhysicalDevice device : devices) {
        VkPhysicalDeviceProperties properties;
        vkGetPhysicalDeviceProperties(device, &properties);
        if (static_cast<uint32_t>(properties.deviceType) <= VK_PHYSICAL_DEVICE_TYPE_CPU) {
            deviceNames.emplace_back(properties.deviceName);
        }
    }
}

VulkanInterface::~VulkanInterface() {
    if (debugMessenger != VK_NULL_HANDLE) {
        vkDestroyDebugUtilsMessengerEXT(instance, debugMessenger, nullptr);
    }
    if (instance != VK_NULL_HANDLE) {
        vkDestroyInstance(instance, nullptr);
    }
}

bool VulkanInterface::isValid() const {
    return instance != VK_NULL_HANDLE;
}

std::unique_ptr<RenderDevice> VulkanInterface::createDevice(const std::string& preferredDeviceName) {
    auto device = std::make_unique<VulkanDevice>(this, preferredDeviceName);
    if (!device->isValid()) {
        return nullptr;
    }
    return device;
}

const std::vector<std::string>& VulkanInterface::getDeviceNames() const {
    return deviceNames;
}

const RenderInterfaceCapabilities& VulkanInterface::getCapabilities() const {
    return capabilities;
}

std::unique_ptr<RenderInterface> CreateVulkanInterface(SDL_Window* window,
                                                       const VkDebugUtilsMessengerCreateInfoEXT* debugMessenger) {
    VulkanInterfaceOptions options;
    options.debugMessenger = debugMessenger;
    auto created = std::make_unique<VulkanInterface>(window, options);
    if (!created->isValid()) {
        return nullptr;
    }
    return created;
}

} // namespace rhi
