// Prints the median times of 100,000 lookups and of 10,000 replacements in an allocation generation
// table of 10,000 intervals, next to the same numbers of std::lower_bound searches and of vector
// inserts and erases on a plain sorted array of 10,000 words, and their ratios.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "bench_support/median.hpp"
#include "enhancements/allocation_generations.hpp"

namespace {

constexpr uint32_t intervals = 10'000;
constexpr uint32_t stride = 0x200; // one 0x100-byte interval every 0x200 bytes
constexpr int lookups = 100'000;
constexpr int replacements = 10'000;

dwg::AllocationGenerations filled_table() {
    dwg::AllocationGenerations table;
    for (uint32_t i = 0; i < intervals; ++i) table.replace(i * stride, 0x100, true);
    return table;
}

} // namespace

int main() {
    std::mt19937 random(7);
    std::uniform_int_distribution<uint32_t> offset_of(0, intervals * stride - 1);
    std::vector<uint32_t> offsets(lookups);
    for (uint32_t& offset : offsets) offset = offset_of(random);
    std::uniform_int_distribution<uint32_t> index_of(0, intervals - 1);
    std::vector<uint32_t> slots(replacements);
    for (uint32_t& slot : slots) slot = index_of(random);

    const dwg::AllocationGenerations table = filled_table();
    std::vector<uint32_t> sorted(intervals);
    for (uint32_t i = 0; i < intervals; ++i) sorted[i] = i * stride;

    uint64_t sink = 0;
    const double lookup_ms = dwg::bench::median_ms(9, [&] {
        for (uint32_t offset : offsets) sink += table.generation_at(offset);
        return true;
    });
    const double lower_bound_ms = dwg::bench::median_ms(9, [&] {
        for (uint32_t offset : offsets) sink += *std::lower_bound(sorted.begin(), sorted.end(), offset & ~(stride - 1));
        return true;
    });

    // Each replacement splits one interval in two (a release in its middle) and then joins it again
    // (a new lifetime over the whole), so the table moves its tail twice, as a plain array does with
    // one insert and one erase.
    dwg::AllocationGenerations working = filled_table();
    const double replace_ms = dwg::bench::median_ms(9, [&] {
        for (uint32_t slot : slots) {
            working.replace(slot * stride + 0x40, 0x40, false);
            working.replace(slot * stride, 0x100, true);
        }
        return working.intervals().size() == intervals;
    });
    const double insert_ms = dwg::bench::median_ms(9, [&] {
        for (uint32_t slot : slots) {
            const auto at = std::lower_bound(sorted.begin(), sorted.end(), slot * stride);
            const auto inserted = sorted.insert(at + 1, slot * stride + 0x80);
            sorted.erase(inserted);
        }
        return sorted.size() == intervals;
    });

    std::printf("10,000 intervals: 100,000 lookups %.2f ms, std::lower_bound %.2f ms, ratio %.1f; "
                "10,000 split-and-join replacements %.2f ms, vector insert and erase %.2f ms, ratio %.1f "
                "(checksum %llu)\n",
                lookup_ms, lower_bound_ms, lookup_ms / lower_bound_ms, replace_ms, insert_ms, replace_ms / insert_ms,
                static_cast<unsigned long long>(sink));
    return 0;
}
