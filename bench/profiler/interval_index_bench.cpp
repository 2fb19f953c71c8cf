// The summary's span index on one core: finishing an index of 1,000,000 spans next to std::sort of
// the same entries, and 10,000 windows next to a linear scan of the entries, per window, each the
// median of several runs.

#include "bench_support/median.hpp"
#include "interval_index.hpp"

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

int main() {
    using RE64::ProfilerDetail::IntervalIndex;
    constexpr uint64_t kSpans = 1'000'000;
    constexpr int kWindows = 10'000;
    // A run of frames: spans start 0..60 s apart by about 60 us and last up to 4 ms.
    std::mt19937_64 random(42);
    IntervalIndex unsorted;
    uint64_t clock = 0;
    for (uint64_t id = 0; id < kSpans; id++) {
        clock += random() % 120'000;
        unsorted.addSpan(clock - random() % 50'000, random() % 4'000'000, id);
    }
    IntervalIndex index;
    const double build = dwg::bench::median_ms(5, [&] {
        index = unsorted;
        index.finish();
        return true;
    });
    const double sorting = dwg::bench::median_ms(5, [&] {
        std::vector<IntervalIndex::Entry> entries = unsorted.entries;
        std::sort(entries.begin(), entries.end(), [](const IntervalIndex::Entry& a, const IntervalIndex::Entry& b) {
            return a.start != b.start ? a.start < b.start : a.id < b.id;
        });
        return entries.size() == kSpans;
    });

    std::vector<std::pair<uint64_t, uint64_t>> windows;
    for (int i = 0; i < kWindows; i++) {
        const uint64_t from = random() % clock;
        windows.emplace_back(from, from + 33'000'000); // a slow frame's width
    }
    std::vector<uint64_t> out;
    uint64_t found = 0;
    const double indexed = dwg::bench::median_ms(5, [&] {
        for (const auto& [from, to] : windows) {
            index.overlapping(from, to, out);
            found += out.size();
        }
        return true;
    });
    uint64_t scanned = 0;
    const double linear = dwg::bench::median_ms(3, [&] {
        for (int i = 0; i < kWindows; i += 100) { // a hundredth of the windows: the scan is slow
            const auto& [from, to] = windows[i];
            out.clear();
            for (const IntervalIndex::Entry& entry : index.entries) {
                if (entry.start <= to && entry.end >= from) {
                    out.push_back(entry.id);
                }
            }
            scanned += out.size();
        }
        return true;
    });
    std::printf("index finish, 1M spans                 %9.3f ms\n", build);
    std::printf("std::sort of the same entries          %9.3f ms\n", sorting);
    std::printf("ratio finish / sort                    %9.3f\n", build / sorting);
    std::printf("overlapping, per window                %9.3f us  (%llu ids)\n", indexed * 1e3 / kWindows,
                static_cast<unsigned long long>(found));
    std::printf("linear scan, per window                %9.3f us  (%llu ids)\n", linear * 1e3 / (kWindows / 100),
                static_cast<unsigned long long>(scanned));
    std::printf("ratio scan / index                     %9.3f\n", (linear / (kWindows / 100)) / (indexed / kWindows));
    return 0;
}
