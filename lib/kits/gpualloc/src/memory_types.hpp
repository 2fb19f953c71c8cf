#pragma once

#include "gpualloc/gpualloc.hpp"

#include <vector>

namespace gpualloc::detail {

// The memory types among `type_bits` (and the request's allowed types) that have every required
// property, best first: fewest preferred properties missing plus unwanted ones present, ties to
// the lower index. Types whose properties need a device feature or a special resource (protected,
// lazily allocated, the vendor coherence bits) are left out unless required.
std::vector<uint32_t> rank_memory_types(const VkPhysicalDeviceMemoryProperties& memory, uint32_t type_bits,
                                        const MemoryRequest& request);

} // namespace gpualloc::detail
