// Decoder throughput over a large stream of random words, and over words that are all valid
// instructions (the common case of real code). Reported as instructions per second.

#include "mipsdecode/instruction.hpp"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

constexpr size_t kWords = 1 << 20;

std::vector<uint32_t> random_words() {
    std::mt19937 rng(4300);
    std::vector<uint32_t> words(kWords);
    for (auto& w : words) {
        w = rng();
    }
    return words;
}

std::vector<uint32_t> valid_words() {
    std::mt19937 rng(4300);
    std::vector<uint32_t> words;
    words.reserve(kWords);
    while (words.size() < kWords) {
        const uint32_t w = rng();
        if (mipsdecode::isa(mipsdecode::decode(w)) == mipsdecode::Isa::Mips3) {
            words.push_back(w);
        }
    }
    return words;
}

void decode_stream(benchmark::State& state, const std::vector<uint32_t>& words) {
    for (auto _ : state) {
        uint32_t vram = 0x80000400;
        for (uint32_t w : words) {
            const mipsdecode::Instruction ins(w, vram);
            benchmark::DoNotOptimize(ins.id());
            benchmark::DoNotOptimize(ins.modifies_rt());
            vram += 4;
        }
    }
    state.counters["instructions/s"] =
        benchmark::Counter(static_cast<double>(words.size()) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}

void BM_DecodeRandomWords(benchmark::State& state) {
    static const auto words = random_words();
    decode_stream(state, words);
}
BENCHMARK(BM_DecodeRandomWords)->Unit(benchmark::kMillisecond);

void BM_DecodeValidWords(benchmark::State& state) {
    static const auto words = valid_words();
    decode_stream(state, words);
}
BENCHMARK(BM_DecodeValidWords)->Unit(benchmark::kMillisecond);

void BM_Disassemble(benchmark::State& state) {
    static const auto words = valid_words();
    size_t i = 0;
    for (auto _ : state) {
        const mipsdecode::Instruction ins(words[i++ & (kWords - 1)], 0x80000400);
        benchmark::DoNotOptimize(ins.disassemble());
    }
    state.counters["instructions/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Disassemble);

} // namespace
