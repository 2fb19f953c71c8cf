#include "device_seams.hpp"

#include "entry_point_swap.hpp"

#include <algorithm>

namespace rhi_test {

std::unique_ptr<rhi::RenderDevice> createDeviceWithout(rhi::RenderInterface& renderInterface,
                                                      const std::vector<std::string>& withheld) {
    using Swap = EntryPointSwap<vkEnumerateDeviceExtensionProperties>;
    Swap filter([&withheld](VkPhysicalDevice device, const char* layer, uint32_t* count, VkExtensionProperties* properties) {
        uint32_t offered = 0;
        VkResult result = Swap::original()(device, layer, &offered, nullptr);
        if (result != VK_SUCCESS) {
            return result;
        }
        std::vector<VkExtensionProperties> all(offered);
        result = Swap::original()(device, layer, &offered, all.data());
        if (result < VK_SUCCESS) {
            return result;
        }
        all.resize(offered);
        std::erase_if(all, [&withheld](const VkExtensionProperties& p) {
            return std::find(withheld.begin(), withheld.end(), p.extensionName) != withheld.end();
        });
        if (properties == nullptr) {
            *count = static_cast<uint32_t>(all.size());
            return VK_SUCCESS;
        }
        const uint32_t copied = std::min<uint32_t>(*count, static_cast<uint32_t>(all.size()));
        std::copy_n(all.begin(), copied, properties);
        *count = copied;
        return copied < all.size() ? VK_INCOMPLETE : VK_SUCCESS;
    });
    return renderInterface.createDevice("");
}

std::unique_ptr<rhi::RenderDevice> createDeviceWithMemory(rhi::RenderInterface& renderInterface,
                                                         const std::function<void(VkPhysicalDeviceMemoryProperties&)>& edit) {
    using Swap = EntryPointSwap<vkGetPhysicalDeviceMemoryProperties>;
    Swap report([&edit](VkPhysicalDevice device, VkPhysicalDeviceMemoryProperties* memory) {
        Swap::original()(device, memory);
        edit(*memory);
    });
    return renderInterface.createDevice("");
}

} // namespace rhi_test
