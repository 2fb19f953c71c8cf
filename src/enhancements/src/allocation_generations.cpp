#include "enhancements/allocation_generations.hpp"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>

namespace dwg {

AllocationGenerations::AllocationGenerations(uint64_t last_generation, std::vector<Interval> intervals)
    : last_generation_(last_generation), intervals_(std::move(intervals)) {}

void AllocationGenerations::replace(uint32_t begin, uint32_t length, bool assign) {
    if (begin >= rdram_size || length == 0 || length > rdram_size - begin) {
        throw std::runtime_error("Allocation generation range is outside RDRAM");
    }
    if (assign && last_generation_ == exhausted) {
        throw std::overflow_error("Allocation generation exhausted");
    }
    const uint32_t end = begin + length;
    // The run of intervals overlapping [begin, end).
    const auto first = std::partition_point(intervals_.begin(), intervals_.end(),
                                            [&](const Interval& interval) { return interval.end <= begin; });
    const auto last = std::partition_point(first, intervals_.end(),
                                           [&](const Interval& interval) { return interval.begin < end; });

    std::array<Interval, 3> replacement;
    size_t count = 0;
    if (first != last && first->begin < begin) {
        replacement[count++] = {first->begin, begin, first->generation};
    }
    if (assign) {
        replacement[count++] = {begin, end, last_generation_ + 1};
    }
    if (first != last && std::prev(last)->end > end) {
        replacement[count++] = {end, std::prev(last)->end, std::prev(last)->generation};
    }

    // Grow first, so that a failed allocation leaves the table untouched; then overwrite the run.
    const auto at = static_cast<size_t>(first - intervals_.begin());
    const auto overlapping = static_cast<size_t>(last - first);
    if (count > overlapping) {
        intervals_.insert(intervals_.begin() + static_cast<std::ptrdiff_t>(at + overlapping), count - overlapping,
                          Interval{});
    } else if (count < overlapping) {
        intervals_.erase(intervals_.begin() + static_cast<std::ptrdiff_t>(at + count),
                         intervals_.begin() + static_cast<std::ptrdiff_t>(at + overlapping));
    }
    std::copy_n(replacement.begin(), count, intervals_.begin() + static_cast<std::ptrdiff_t>(at));
    if (assign) {
        ++last_generation_;
    }
}

uint64_t AllocationGenerations::generation_at(uint32_t offset) const {
    // The last interval starting at or before the offset.
    const auto after = std::partition_point(intervals_.begin(), intervals_.end(),
                                            [&](const Interval& interval) { return interval.begin <= offset; });
    if (after == intervals_.begin() || offset >= std::prev(after)->end) {
        return 0;
    }
    return std::prev(after)->generation;
}

void AllocationGenerations::validate() const {
    if (last_generation_ == exhausted || intervals_.size() > max_intervals) {
        throw std::runtime_error("Invalid saved allocation generation count");
    }
    uint32_t bound = 0;
    for (const Interval& interval : intervals_) {
        if (interval.begin < bound || interval.begin >= interval.end || interval.end > rdram_size ||
            interval.generation < 1 || interval.generation > last_generation_) {
            throw std::runtime_error("Invalid saved allocation generation interval");
        }
        bound = interval.end;
    }
}

} // namespace dwg
