#include "bench_support/median.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace dwg::bench {

double median_ms(int rounds, const std::function<bool()>& body) {
    std::vector<double> times;
    for (int i = 0; i < rounds; i++) {
        const auto start = std::chrono::steady_clock::now();
        if (!body()) {
            std::fprintf(stderr, "a measured step failed\n");
            std::exit(1);
        }
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace dwg::bench
