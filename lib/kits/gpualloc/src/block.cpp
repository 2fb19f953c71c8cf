#include "block.hpp"

#include <iterator>

namespace gpualloc::detail {

namespace {

// Two resources conflict when one is an optimal image and the other is not, and they touch the
// same granularity page.
bool same_page(VkDeviceSize a, VkDeviceSize b, VkDeviceSize granularity) {
    return granularity > 1 && a / granularity == b / granularity;
}

} // namespace

BlockSpace::BlockSpace(VkDeviceSize size, bool linear) : size_(size), linear_(linear) {
    segments_.emplace(0, Segment{size, false, ResourceKind::linear});
    index_free(0, size);
}

std::optional<VkDeviceSize> BlockSpace::fit(Segments::const_iterator free_segment, VkDeviceSize size,
                                            VkDeviceSize alignment, ResourceKind kind, VkDeviceSize granularity) const {
    const VkDeviceSize begin = free_segment->first;
    const VkDeviceSize end = begin + free_segment->second.size;
    VkDeviceSize offset = align_up(begin, alignment);

    // Free segments never touch each other, so a neighbour that exists is a used one.
    if (free_segment != segments_.begin()) {
        const auto previous = std::prev(free_segment);
        const VkDeviceSize previous_last = previous->first + previous->second.size - 1;
        if (previous->second.kind != kind && same_page(previous_last, offset, granularity)) {
            offset = align_up(offset, granularity);
        }
    }
    if (offset < begin || offset > end || end - offset < size) {
        return std::nullopt;
    }
    const auto next = std::next(free_segment);
    if (next != segments_.end() && next->second.kind != kind && same_page(offset + size - 1, next->first, granularity)) {
        return std::nullopt;
    }
    return offset;
}

std::optional<VkDeviceSize> BlockSpace::allocate(VkDeviceSize size, VkDeviceSize alignment, ResourceKind kind,
                                                 VkDeviceSize granularity) {
    if (size == 0 || size > size_) {
        return std::nullopt;
    }
    Segments::iterator chosen = segments_.end();
    std::optional<VkDeviceSize> offset;
    if (linear_) {
        const auto tail = std::prev(segments_.end());
        if (!tail->second.used) {
            offset = fit(tail, size, alignment, kind, granularity);
            chosen = tail;
        }
    } else {
        // Smallest free segment that holds the request once aligned.
        for (auto it = free_by_size_.lower_bound(size); it != free_by_size_.end() && !offset; ++it) {
            const auto segment = segments_.find(it->second);
            offset = fit(segment, size, alignment, kind, granularity);
            chosen = segment;
        }
    }
    if (!offset) {
        return std::nullopt;
    }

    const VkDeviceSize begin = chosen->first;
    const VkDeviceSize end = begin + chosen->second.size;
    unindex_free(begin, chosen->second.size);
    segments_.erase(chosen);
    if (*offset > begin) {
        segments_.emplace(begin, Segment{*offset - begin, false, ResourceKind::linear});
        index_free(begin, *offset - begin);
    }
    segments_.emplace(*offset, Segment{size, true, kind});
    if (*offset + size < end) {
        segments_.emplace(*offset + size, Segment{end - *offset - size, false, ResourceKind::linear});
        index_free(*offset + size, end - *offset - size);
    }
    used_bytes_ += size;
    used_count_++;
    return offset;
}

void BlockSpace::free(VkDeviceSize offset) {
    auto segment = segments_.find(offset);
    if (segment == segments_.end() || !segment->second.used) {
        return;
    }
    used_bytes_ -= segment->second.size;
    used_count_--;
    segment->second.used = false;
    segment->second.kind = ResourceKind::linear;

    const auto next = std::next(segment);
    if (next != segments_.end() && !next->second.used) {
        unindex_free(next->first, next->second.size);
        segment->second.size += next->second.size;
        segments_.erase(next);
    }
    if (segment != segments_.begin()) {
        const auto previous = std::prev(segment);
        if (!previous->second.used) {
            unindex_free(previous->first, previous->second.size);
            previous->second.size += segment->second.size;
            segments_.erase(segment);
            segment = previous;
        }
    }
    index_free(segment->first, segment->second.size);
}

void BlockSpace::index_free(VkDeviceSize offset, VkDeviceSize size) {
    free_by_size_.emplace(size, offset);
}

void BlockSpace::unindex_free(VkDeviceSize offset, VkDeviceSize size) {
    auto [first, last] = free_by_size_.equal_range(size);
    for (auto it = first; it != last; ++it) {
        if (it->second == offset) {
            free_by_size_.erase(it);
            return;
        }
    }
}

} // namespace gpualloc::detail
