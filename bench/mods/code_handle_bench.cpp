// Building a live code handle for a synthetic mod of 1,000 functions, next to the live generator
// alone over the same Context, in one run: what the handle adds (its inputs, the section table, the
// output it keeps) over translation itself. Best of five for each; prints milliseconds and the ratio.

#include "bench_support.hpp"
#include "recomp/mods/mod_code_handle.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kFunctions = 1000;
constexpr int kRounds = 5;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

} // namespace

int main() {
    try {
        const MipsXlat::Context context = mipsxlat_bench::live_compile_mod(kFunctions);
        std::vector<int32_t> sections = {static_cast<int32_t>(mipsxlat_bench::kCorpusBase)};
        double generator_ms = 1e30;
        double handle_ms = 1e30;
        for (int round = 0; round < kRounds; ++round) {
            const auto generator_start = Clock::now();
            if (!mipsxlat_bench::compile_live(context, sections.data()).good) {
                throw std::runtime_error("the live batch did not finish");
            }
            generator_ms = std::min(generator_ms, ms_since(generator_start));

            const auto handle_start = Clock::now();
            {
                recomp::mods::ModCodeHandleInputs inputs;
                inputs.reference_section_addresses = sections.data();
                recomp::mods::LiveRecompilerCodeHandle handle(context, inputs, {}, {}, {}, false);
                if (!handle.good()) {
                    throw std::runtime_error("the handle is not good");
                }
            }
            handle_ms = std::min(handle_ms, ms_since(handle_start));
        }
        std::printf("synthetic mod of %zu functions, best of %d (one run):\n", kFunctions, kRounds);
        std::printf("  live generator alone      %8.1f ms\n", generator_ms);
        std::printf("  LiveRecompilerCodeHandle  %8.1f ms\n", handle_ms);
        std::printf("  handle / generator: %.2fx\n", handle_ms / generator_ms);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "code handle benchmark: %s\n", e.what());
        return 1;
    }
}
