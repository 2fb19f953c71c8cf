#pragma once

// The pipeline-cache file: the driver's own cache blob, read when the renderer names the file and
// written back through "<file>.tmp" and a rename when the device is released.

#include <volk.h>

#include <cstdint>
#include <vector>

namespace rhi {

// Larger files are not read and larger caches are not written.
inline constexpr uintmax_t MaxPipelineCacheBytes = 0x4000000;

// Whether `blob` begins with the pipeline-cache header Vulkan defines, written by this device: a
// header of at least 32 bytes in version one, with this device's vendor, device and cache UUID.
// Vulkan expects a cache blob to come from the driver, and the file is outside input, so nothing
// else is handed to it.
bool pipelineCacheHeaderMatches(const std::vector<char>& blob, const VkPhysicalDeviceProperties& properties);

} // namespace rhi
