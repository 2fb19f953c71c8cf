// One host sample over the machine's real proc file system (every process's stat, statm and fdinfo
// files) next to `ps -e -o pid=,comm=,times=` reading much the same, in the same run: the median of
// eleven of each (the process start of ps included, as a tool pays it).

#include "host_resources.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

template <typename F>
double medianMs(int runs, F&& body) {
    std::vector<double> times;
    for (int i = 0; i < runs; i++) {
        const auto start = std::chrono::steady_clock::now();
        body();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main() {
    RE64::HostResourceSamplerState state = RE64::makeHostSamplerState("/proc");
    size_t processes = 0;
    bool sampled = true;
    const double sample = medianMs(11, [&] {
        RE64::HostResourceSnapshot snapshot;
        sampled = RE64::sampleHostResources(state, 1.0, snapshot) && sampled;
        processes = state.cpuTicksByProcess.size();
    });
    const double ps = medianMs(11, [] {
        if (std::system("ps -e -o pid=,comm=,times= > /dev/null") != 0) {
            std::exit(1);
        }
    });
    std::printf("host sample over /proc (%zu processes)   %8.2f ms\n", processes, sample);
    std::printf("ps -e -o pid=,comm=,times=              %8.2f ms\n", ps);
    std::printf("ratio sample / ps                       %8.2f\n", sample / ps);
    return sampled ? 0 : 1;
}
