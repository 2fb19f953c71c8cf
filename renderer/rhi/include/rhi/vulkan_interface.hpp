#pragma once

// The Vulkan implementation of RenderInterface: loads the Vulkan loader at run time, owns the
// one instance and lists the physical devices. The device and every other render object must be
// destroyed before it. Vulkan entry points are process-wide (volk), so one interface exists at a
// time.

#include "rhi/render_interface.hpp"

#include <volk.h>

#include <string>
#include <vector>

namespace rhi {

struct VulkanInterfaceOptions {
    // Created with the instance when set; its extension then becomes required.
    const VkDebugUtilsMessengerCreateInfoEXT* debugMessenger = nullptr;
    // Tried in order; the first that loads provides the entry points.
    std::vector<std::string> loaderNames = {"libvulkan.so.1", "libvulkan.so"};
};

class VulkanInterface : public RenderInterface {
public:
    VkInstance instance = VK_NULL_HANDLE;
    VkApplicationInfo appInfo{};
    RenderInterfaceCapabilities capabilities;
    std::vector<std::string> deviceNames;
    VkDebugUtilsMessengerEXT debugMessenger = VK_NULL_HANDLE;
    std::vector<std::string> enabledExtensions;

    // Reports failures on stderr and leaves the interface invalid; never throws for them.
    explicit VulkanInterface(SDL_Window* window, const VulkanInterfaceOptions& options = {});
    ~VulkanInterface() override;
    VulkanInterface(const VulkanInterface&) = delete;
    VulkanInterface& operator=(const VulkanInterface&) = delete;

    bool isValid() const;
    std::unique_ptr<RenderDevice> createDevice(const std::string& preferredDeviceName) override;
    const std::vector<std::string>& getDeviceNames() const override;
    const RenderInterfaceCapabilities& getCapabilities() const override;
};

// Opens the first loader of `names` that loads and points volk at it. Kept loaded for the life of
// the process, since every resolved entry point lives inside it.
VkResult loadVulkanLoader(const std::vector<std::string>& names);

} // namespace rhi
