#pragma once

#include <vulkan/vulkan.h>

// Every Vulkan instance created by a test hands this messenger to the validation layer: an error
// message becomes a failure of the running test (warnings are printed only), so no GPU test can
// pass with validation errors hidden.
namespace dwg::test {

VKAPI_ATTR VkBool32 VKAPI_CALL validation_message(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                                  VkDebugUtilsMessageTypeFlagsEXT types,
                                                  const VkDebugUtilsMessengerCallbackDataEXT* data, void* user_data);

// Create info for a messenger that routes to validation_message; chain it into VkInstanceCreateInfo
// or pass it to vkCreateDebugUtilsMessengerEXT.
VkDebugUtilsMessengerCreateInfoEXT validation_messenger_info();

const char* validation_layer_name();

} // namespace dwg::test
