// The kit's matrix product and inverse next to glm's own over the same matrices (glm's copies are
// the transposes, so both compute the same results). Compare the pairs' times for the ratio.

#include "re64/common/math.hpp"

#include "kit_glm.hpp"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr size_t Count = 1024;

struct Inputs {
    std::vector<RE64::float4x4> kit;
    std::vector<glm::mat4> reference;
};

const Inputs& inputs() {
    static const Inputs in = [] {
        Inputs made;
        std::mt19937 rng(4404);
        for (size_t i = 0; i < Count; ++i) {
            made.kit.push_back(re64_test::randomMatrix(rng));
            made.reference.push_back(re64_test::toGlm(made.kit.back()));
        }
        return made;
    }();
    return in;
}

void KitProduct(benchmark::State& state) {
    const auto& m = inputs().kit;
    for (auto _ : state) {
        for (size_t i = 0; i + 1 < Count; ++i) {
            RE64::float4x4 r = RE64::mul(m[i], m[i + 1]);
            benchmark::DoNotOptimize(r);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * (Count - 1));
}

void GlmProduct(benchmark::State& state) {
    const auto& m = inputs().reference;
    for (auto _ : state) {
        for (size_t i = 0; i + 1 < Count; ++i) {
            glm::mat4 r = m[i + 1] * m[i];
            benchmark::DoNotOptimize(r);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * (Count - 1));
}

void KitInverse(benchmark::State& state) {
    const auto& m = inputs().kit;
    for (auto _ : state) {
        for (size_t i = 0; i < Count; ++i) {
            RE64::float4x4 r = RE64::inverse(m[i]);
            benchmark::DoNotOptimize(r);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * Count);
}

void GlmInverse(benchmark::State& state) {
    const auto& m = inputs().reference;
    for (auto _ : state) {
        for (size_t i = 0; i < Count; ++i) {
            glm::mat4 r = glm::inverse(m[i]);
            benchmark::DoNotOptimize(r);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * Count);
}

BENCHMARK(KitProduct);
BENCHMARK(GlmProduct);
BENCHMARK(KitInverse);
BENCHMARK(GlmInverse);

} // namespace
