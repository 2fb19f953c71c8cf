#pragma once

// What the full sync asks of the texture cache once a workload's tiles are prepared: to wait until
// its uploads reached the GPU, and to evict textures no workload used for a while. The texture cache
// implements this interface; without one nothing was uploaded, so there is nothing to wait for or
// evict.

#include <cstdint>
#include <vector>

namespace RE64 {

class TextureCacheSync {
public:
    virtual ~TextureCacheSync() = default;
    virtual void waitForGPUUploads() = 0;
    // Evicts what the counter says is stale and lists the evicted hashes in `evicted` (emptied
    // first); true when anything was evicted.
    virtual bool evict(uint64_t workloadCounter, std::vector<uint64_t>& evicted) = 0;
};

} // namespace RE64
