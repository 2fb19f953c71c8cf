#include "interval_index.hpp"

#include <algorithm>
#include <limits>

namespace RE64::ProfilerDetail {

void IntervalIndex::addSpan(uint64_t start, uint64_t duration, uint64_t id) {
    const uint64_t room = std::numeric_limits<uint64_t>::max() - start;
    add(start, duration > room ? std::numeric_limits<uint64_t>::max() : start + duration, id);
}

void IntervalIndex::finish() {
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.start != b.start ? a.start < b.start : a.id < b.id;
    });
    if (!entries.empty()) {
        build(0, entries.size());
    }
}

uint64_t IntervalIndex::build(uint64_t lo, uint64_t hi) {
    if (lo >= hi) {
        return 0;
    }
    const uint64_t mid = lo + (hi - lo) / 2;
    const uint64_t left = build(lo, mid);
    const uint64_t right = build(mid + 1, hi);
    Entry& root = entries[mid];
    root.maxEnd = std::max({root.end, left, right});
    return root.maxEnd;
}

void IntervalIndex::query(uint64_t lo, uint64_t hi, uint64_t from, uint64_t to, std::vector<uint64_t>& out) const {
    while (lo != hi) {
        const uint64_t mid = lo + (hi - lo) / 2;
        // Nothing in the subtree ends late enough, or its earliest start is already too late.
        if (entries[mid].maxEnd < from || entries[lo].start > to) {
            return;
        }
        query(lo, mid, from, to, out);
        if (entries[mid].start > to) {
            return;
        }
        if (entries[mid].end >= from) {
            out.push_back(entries[mid].id);
        }
        lo = mid + 1;
    }
}

void IntervalIndex::overlapping(uint64_t from, uint64_t to, std::vector<uint64_t>& out) const {
    out.clear();
    if (to < from) {
        return;
    }
    if (!entries.empty()) {
        query(0, entries.size(), from, to, out);
    }
    std::sort(out.begin(), out.end());
}

} // namespace RE64::ProfilerDetail
