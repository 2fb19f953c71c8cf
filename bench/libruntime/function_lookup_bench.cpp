// get_function on hits against a plain std::unordered_map holding the same keys, in the same run.
#include "recomp/overlays.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <unordered_map>
#include <vector>

namespace {

void guest_function(uint8_t*, recomp_context*) {}

constexpr size_t function_count = 8192;

struct Table {
    Table() {
        for (size_t i = 0; i < function_count; ++i) {
            // Functions of varied length, packed one after another as a compiler lays them out.
            funcs.push_back({guest_function, offset, 0x40});
            offset += 0x10 + static_cast<uint32_t>((i * 37) % 0x200) * 4;
        }
        sections.push_back({0x1000, 0x80000400, offset, funcs.data(), funcs.size(), nullptr, 0, 0});
        recomp::overlays::register_overlays({sections.data(), sections.size(), 1}, {nullptr, 0});
        recomp::overlays::init_overlays();
        load_overlays(0x1000, 0x80000400, offset);

        for (const FuncEntry& f : funcs) {
            int32_t vram = static_cast<int32_t>(0x80000400u + f.offset);
            keys.push_back(vram);
            reference.emplace(vram, f.func);
        }
        std::shuffle(keys.begin(), keys.end(), std::mt19937(5));
    }
    std::vector<FuncEntry> funcs;
    std::vector<SectionTableEntry> sections;
    std::vector<int32_t> keys;
    std::unordered_map<int32_t, recomp_func_t*> reference;
    uint32_t offset = 0;
};

Table& table() {
    static Table instance;
    return instance;
}

void BM_get_function_hit(benchmark::State& state) {
    const std::vector<int32_t>& keys = table().keys;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(get_function_with_caller(keys[i], "bench"));
        i = (i + 1) & (function_count - 1);
    }
}
BENCHMARK(BM_get_function_hit);

void BM_unordered_map_hit(benchmark::State& state) {
    const std::vector<int32_t>& keys = table().keys;
    const auto& map = table().reference;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(map.find(keys[i])->second);
        i = (i + 1) & (function_count - 1);
    }
}
BENCHMARK(BM_unordered_map_hit);

} // namespace
