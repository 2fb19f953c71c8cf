#pragma once

// Which spans overlap a time window: a static interval tree over the summary's spans. The entries are
// sorted once and read as an implicit balanced tree (the root of [lo, hi) at its middle), each entry
// holding the largest end of its subtree, so one window costs O(log n + k).

#include <cstdint>
#include <vector>

namespace RE64::ProfilerDetail {

class IntervalIndex {
public:
    struct Entry {
        uint64_t start;
        uint64_t end; // inclusive
        uint64_t maxEnd;
        uint64_t id;
    };

    // A span of `duration` from `start`; its end saturates instead of wrapping.
    void add(uint64_t start, uint64_t end, uint64_t id) { entries.push_back({start, end, 0, id}); }
    void addSpan(uint64_t start, uint64_t duration, uint64_t id);

    // Sorts by (start, id) and fills the subtree maxima. Entries added later are found after the next
    // finish.
    void finish();
    uint64_t build(uint64_t lo, uint64_t hi);
    // Appends, in tree order, the ids of the entries of [lo, hi) that overlap [from, to].
    void query(uint64_t lo, uint64_t hi, uint64_t from, uint64_t to, std::vector<uint64_t>& out) const;
    // The ids of every entry overlapping [from, to] (both inclusive), ascending; none when to < from.
    void overlapping(uint64_t from, uint64_t to, std::vector<uint64_t>& out) const;

    std::vector<Entry> entries;
};

} // namespace RE64::ProfilerDetail
