// Time per allocation and free on a heap already cut into many live blocks of mixed sizes.
#include "pow2heap/pow2heap.hpp"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace {

void BM_alloc_free_fragmented(benchmark::State& state) {
    const size_t arena_size = 64 << 20;
    auto storage = std::make_unique<std::byte[]>(arena_size + pow2heap::alignment);
    void* base = storage.get() + (pow2heap::alignment - reinterpret_cast<uintptr_t>(storage.get()) % pow2heap::alignment) %
                                     pow2heap::alignment;
    pow2heap::Heap* heap = pow2heap::init(base, arena_size);

    std::mt19937 rng(9);
    std::vector<void*> live;
    for (int i = 0; i < 40000; ++i) {
        live.push_back(pow2heap::allocate(heap, 16 + rng() % 700));
    }
    for (size_t i = 0; i < live.size(); i += 2) { // every other block freed: many small holes
        pow2heap::free(heap, live[i]);
        live[i] = nullptr;
    }

    std::vector<size_t> sizes(4096);
    for (size_t& size : sizes) {
        size = 16 + rng() % 2000;
    }
    size_t i = 0;
    for (auto _ : state) {
        void* block = pow2heap::allocate(heap, sizes[i]);
        benchmark::DoNotOptimize(block);
        pow2heap::free(heap, block);
        i = (i + 1) & (sizes.size() - 1);
    }
    state.SetLabel("one alloc plus one free per iteration");
}
BENCHMARK(BM_alloc_free_fragmented);

} // namespace
