#include "test_support/vulkan_validation.hpp"

#include <gtest/gtest.h>

#include <cstdio>

namespace dwg::test {

VKAPI_ATTR VkBool32 VKAPI_CALL validation_message(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                                  VkDebugUtilsMessageTypeFlagsEXT,
                                                  const VkDebugUtilsMessengerCallbackDataEXT* data, void*) {
    const char* text = data != nullptr && data->pMessage != nullptr ? data->pMessage : "(no message)";
    if (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT) {
        ADD_FAILURE() << "Vulkan validation error: " << text;
    } else {
        std::fprintf(stderr, "Vulkan validation: %s\n", text);
    }
    return VK_FALSE;
}

VkDebugUtilsMessengerCreateInfoEXT validation_messenger_info() {
    VkDebugUtilsMessengerCreateInfoEXT info{};
    info.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT;
    info.messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
    info.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                       VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
    info.pfnUserCallback = validation_message;
    return info;
}

const char* validation_layer_name() {
    return "VK_LAYER_KHRONOS_validation";
}

} // namespace dwg::test
