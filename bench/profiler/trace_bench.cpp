// The end-of-run trace on one core: writeTrace of 1,000,000 retained events (durations, instants and
// counters over four names) next to fwrite of the same byte count in 64 KiB pieces, each the median
// of three runs; and the peak memory writeTrace adds (the resident high-water mark, reset before the
// write) as a ratio to the trace's size.

#include "bench_record.hpp"
#include "bench_support/median.hpp"
#include "trace_writer.hpp"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A line of /proc/self/status in KiB ("VmHWM:", "VmRSS:"); 0 when absent.
uint64_t statusKiB(const char* key) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(key, 0) == 0) {
            return std::stoull(line.substr(std::string(key).size()));
        }
    }
    return 0;
}

bool resetPeakMemory() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return bool(clear);
}

} // namespace

int main() {
    constexpr uint64_t kEvents = 1'000'000;
    dwg::test::TempFolder folder("bench-trace");
    const auto record = profiler_bench::started(folder, {{"RE64_PROFILE_MODE", "passive"},
                                                         {"RE64_PROFILE_EVENT_CAPACITY", "1024"}});
    const profiler_bench::RetainedEvents retained(kEvents);
    const std::vector<RE64::ThreadBuffer*>& buffers = retained.buffers();

    int run = 0;
    const auto nextPath = [&] { return folder.path() / ("trace" + std::to_string(++run) + ".json"); };
    uint64_t bytes = 0;
    const bool peakResettable = resetPeakMemory();
    const uint64_t residentBefore = statusKiB("VmRSS:");
    const double trace = dwg::bench::median_ms(3, [&] {
        RE64::ProfilerDetail::ContentDigest digest;
        const bool written = RE64::writeTrace(*record, buffers, nextPath(), digest);
        bytes = digest.bytes;
        return written;
    }) / 1000;
    const uint64_t peakAddedKiB = statusKiB("VmHWM:") - std::min(statusKiB("VmHWM:"), residentBefore);

    std::vector<char> chunk(65536, 'x');
    const double plain = dwg::bench::median_ms(3, [&] {
        std::FILE* file = std::fopen(nextPath().c_str(), "wbx");
        for (uint64_t left = bytes; left > 0;) {
            const size_t piece = size_t(std::min<uint64_t>(left, chunk.size()));
            std::fwrite(chunk.data(), 1, piece, file);
            left -= piece;
        }
        return std::fclose(file) == 0;
    }) / 1000;
    const double megabytes = double(bytes) / 1e6;
    std::printf("writeTrace, 1M events (%.1f MB)          %8.1f MB/s  %.3f s\n", megabytes, megabytes / trace, trace);
    std::printf("fwrite of the same bytes, 64 KiB pieces  %8.1f MB/s  %.3f s\n", megabytes / plain, plain);
    std::printf("ratio writeTrace / fwrite                %8.3f\n", trace / plain);
    if (peakResettable) {
        std::printf("peak memory added / trace size           %8.4f  (%llu KiB)\n", peakAddedKiB * 1024.0 / double(bytes),
                    static_cast<unsigned long long>(peakAddedKiB));
    } else {
        std::printf("peak memory added: the high-water mark cannot be reset here\n");
    }
    return 0;
}
