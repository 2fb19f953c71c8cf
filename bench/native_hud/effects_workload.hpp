#pragma once

// The CPU-drawn effects workload both effects benchmarks time: one 320 x 240 image with seeded
// random rain writes and channel additions.

#include <cstdint>
#include <random>
#include <vector>

namespace effects_workload {

constexpr uint32_t width = 320;
constexpr uint32_t height = 240;
constexpr int rainWrites = 20'000;
constexpr int additions = 10'000;

struct Write {
    uint32_t pixel;
    uint32_t value;
};

inline std::vector<Write> writes(int count, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<uint32_t> pixel(0, width * height - 1);
    std::uniform_int_distribution<uint32_t> value(0, 0xFFFF);
    std::vector<Write> out(count);
    for (Write& write : out) write = {pixel(random), value(random)};
    return out;
}

} // namespace effects_workload
