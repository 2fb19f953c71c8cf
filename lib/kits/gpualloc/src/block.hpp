#pragma once

// The space of one device-memory block: segments that tile it, each free or used, with the free
// ones also indexed by size for a best fit. Not locked; the allocator's mutex guards every block.

#include "gpualloc/gpualloc.hpp"

#include <map>
#include <optional>

namespace gpualloc::detail {

class BlockSpace {
public:
    // `linear`: only the free tail is ever used, so offsets rise until the tail frees again.
    BlockSpace(VkDeviceSize size, bool linear);

    // Places `size` bytes at `alignment`, keeping resources of different kinds out of each
    // other's `granularity` pages. The offset, or nullopt when nothing fits.
    std::optional<VkDeviceSize> allocate(VkDeviceSize size, VkDeviceSize alignment, ResourceKind kind,
                                         VkDeviceSize granularity);
    // Returns the used segment at `offset`; merges it with free neighbours.
    void free(VkDeviceSize offset);

    VkDeviceSize size() const { return size_; }
    VkDeviceSize used_bytes() const { return used_bytes_; }
    uint32_t used_count() const { return used_count_; }
    bool empty() const { return used_count_ == 0; }

private:
    struct Segment {
        VkDeviceSize size = 0;
        bool used = false;
        ResourceKind kind = ResourceKind::linear;
    };
    using Segments = std::map<VkDeviceSize, Segment>; // by offset; tiles [0, size_)

    std::optional<VkDeviceSize> fit(Segments::const_iterator free_segment, VkDeviceSize size, VkDeviceSize alignment,
                                    ResourceKind kind, VkDeviceSize granularity) const;
    void index_free(VkDeviceSize offset, VkDeviceSize size);
    void unindex_free(VkDeviceSize offset, VkDeviceSize size);

    VkDeviceSize size_;
    bool linear_;
    Segments segments_;
    std::multimap<VkDeviceSize, VkDeviceSize> free_by_size_; // size -> offset of each free segment
    VkDeviceSize used_bytes_ = 0;
    uint32_t used_count_ = 0;
};

inline VkDeviceSize align_up(VkDeviceSize value, VkDeviceSize alignment) {
    return alignment <= 1 ? value : (value + alignment - 1) / alignment * alignment;
}

inline VkDeviceSize align_down(VkDeviceSize value, VkDeviceSize alignment) {
    return alignment <= 1 ? value : value / alignment * alignment;
}

} // namespace gpualloc::detail
