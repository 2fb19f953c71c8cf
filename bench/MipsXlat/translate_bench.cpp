// Translation throughput of the C generator over a synthetic corpus of 3,000 functions, each a
// prologue, a loop of loads, arithmetic and stores, a compare-and-branch, a call to the next
// function and a return. Reported as functions per second.

#include "MipsXlat/c_generator.hpp"
#include "bench_support.hpp"
#include "mips_asm.hpp"

#include <benchmark/benchmark.h>

#include <ostream>
#include <streambuf>

namespace {

constexpr size_t kFunctions = 3000;

namespace enc = mipsxlat_test::enc;

std::vector<uint32_t> body(uint32_t callee, size_t) {
    return mipsxlat_bench::looped_function(
        {
            enc::lw(9, 0, 16),      // lw t1, 0(s0)
            enc::addu(10, 9, 5),    // addu t2, t1, a1
            enc::sll(10, 10, 3),    // sll t2, t2, 3
            enc::xor_(11, 10, 9),   // xor t3, t2, t1
            enc::sltu(12, 11, 5),   // sltu t4, t3, a1
            enc::sw(11, 0, 16),     // sw t3, 0(s0)
            enc::addiu(16, 16, 4),  // addiu s0, s0, 4
            enc::addiu(8, 8, -1),   // addiu t0, t0, -1
        },
        {}, callee);
}

// Counts characters and throws them away.
class CountingBuffer : public std::streambuf {
public:
    size_t count = 0;

protected:
    int_type overflow(int_type c) override {
        ++count;
        return c;
    }
    std::streamsize xsputn(const char*, std::streamsize n) override {
        count += static_cast<size_t>(n);
        return n;
    }
};

void translate_corpus(benchmark::State& state) {
    const MipsXlat::Context context = mipsxlat_bench::synthetic_corpus(kFunctions, "func_", false, body);
    CountingBuffer buffer;
    std::ostream out(&buffer);
    std::vector<std::vector<uint32_t>> statics(1);
    for (auto _ : state) {
        for (size_t f = 0; f < kFunctions; ++f) {
            if (!MipsXlat::recompile_function(context, f, out, statics, false)) {
                state.SkipWithError("translation failed");
                return;
            }
        }
    }
    state.counters["functions/s"] = benchmark::Counter(
        static_cast<double>(kFunctions) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["C bytes/function"] =
        static_cast<double>(buffer.count) / (static_cast<double>(kFunctions) * static_cast<double>(state.iterations()));
}
BENCHMARK(translate_corpus)->Unit(benchmark::kMillisecond);

} // namespace
