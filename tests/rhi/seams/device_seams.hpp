#pragma once

// Devices as a test needs them, made through the real Vulkan path with one report of the driver
// changed on the way.

#include "rhi/render_interface.hpp"

#include <volk.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace rhi_test {

// A device created while the driver's extension list hides `withheld`, as if it did not offer
// them. Null when no device could be created.
std::unique_ptr<rhi::RenderDevice> createDeviceWithout(rhi::RenderInterface& renderInterface,
                                                      const std::vector<std::string>& withheld);

// A device created while the driver's memory properties read as `edit` leaves them (for example
// host-visible memory reported non-coherent): its allocator and capabilities see the edited
// record, the driver itself is unchanged.
std::unique_ptr<rhi::RenderDevice> createDeviceWithMemory(rhi::RenderInterface& renderInterface,
                                                         const std::function<void(VkPhysicalDeviceMemoryProperties&)>& edit);

} // namespace rhi_test
