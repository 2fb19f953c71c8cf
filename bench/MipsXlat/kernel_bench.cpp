// Run time of CPU-bound kernels (CRC-32, heap sort, integer, single and double matrix multiply)
// translated from MIPS to C and compiled with the game module's flags, as ratios to the same C
// compiled natively with clang -O2 and to the MIPS build under qemu-mips; and the same MIPS code
// through the live generator, as ratios to the C path and to native code. All measured in this
// run; all must report the same.

#include "bench_support.hpp"
#include "c_program_writer.hpp"
#include "live_program.hpp"

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using mipsxlat_bench::ChildRun;
using mipsxlat_bench::run_child;

// Best of a few runs, so that a busy machine disturbs the ratios less.
ChildRun best_of(const std::vector<std::string>& argv, int runs) {
    ChildRun best;
    for (int i = 0; i < runs; ++i) {
        ChildRun r = run_child(argv);
        if (r.status != 0) {
            throw std::runtime_error(argv[0] + " failed with status " + std::to_string(r.status));
        }
        if (i == 0 || r.seconds < best.seconds) {
            best = r;
        }
    }
    return best;
}

void compile(std::vector<std::string> argv) {
    if (run_child(argv).status != 0) {
        throw std::runtime_error("compilation failed: " + argv.back());
    }
}

} // namespace

int main() {
    try {
        const fs::path dir = fs::path(DWG_BENCH_DIR) / "kernel_program";
        fs::create_directories(dir);
        mipsxlat_test::write_c_program(DWG_KERNEL_ELF, false, dir);

        std::vector<std::string> translated_cc = {DWG_CLANG};
        translated_cc.insert(translated_cc.end(), mipsxlat_test::module_c_flags().begin(),
                             mipsxlat_test::module_c_flags().end());
        translated_cc.insert(translated_cc.end(), {"-I", DWG_GUEST_ABI_DIR, "-I", dir.string(),
                                                   (dir / "program.c").string(), DWG_C_HARNESS, DWG_C_HARNESS_COMMON,
                                                   "-lm", "-o", (dir / "translated").string()});
        compile(translated_cc);
        // No fused multiply-adds: the guest processor has none.
        compile({DWG_CLANG, "-std=c17", "-O2", "-ffp-contract=off", "-I", DWG_FIXTURE_RUNTIME_DIR, DWG_KERNEL_SOURCE,
                 DWG_KERNEL_NATIVE_MAIN, "-o", (dir / "native").string()});

        const ChildRun translated = best_of({(dir / "translated").string(), (dir / "image.bin").string()}, 3);
        const ChildRun native = best_of({(dir / "native").string()}, 3);
        const ChildRun emulated = best_of({"qemu-mips", DWG_KERNEL_QEMU}, 1);
        // Live code runs in this process; only the kernels' own run is timed.
        double live_seconds = 0;
        std::string live_out;
        for (int i = 0; i < 3; ++i) {
            double seconds = 0;
            std::string out;
            for (const auto& line : mipsxlat_test::run_live_program(DWG_KERNEL_ELF, false, &seconds)) {
                out += line + "\n";
            }
            if (i == 0 || seconds < live_seconds) {
                live_seconds = seconds;
            }
            live_out = out;
        }
        if (live_out != native.out) {
            std::fprintf(stderr, "live results differ:\n%snative:\n%s", live_out.c_str(), native.out.c_str());
            return 1;
        }
        if (translated.out != native.out || translated.out != emulated.out) {
            std::fprintf(stderr, "results differ:\ntranslated:\n%snative:\n%sqemu-mips:\n%s", translated.out.c_str(),
                         native.out.c_str(), emulated.out.c_str());
            return 1;
        }
        std::printf("kernels (CRC-32, heap sort, integer, single and double matrix multiply), best wall time:\n");
        std::printf("  translated C (module flags)  %8.3f s\n", translated.seconds);
        std::printf("  native clang -O2             %8.3f s   translated / native = %.2f\n", native.seconds,
                    translated.seconds / native.seconds);
        std::printf("  qemu-mips                    %8.3f s   translated / qemu   = %.3f\n", emulated.seconds,
                    translated.seconds / emulated.seconds);
        std::printf("  live generator (run only)    %8.3f s   live / translated C = %.2f, live / native = %.2f\n",
                    live_seconds, live_seconds / translated.seconds, live_seconds / native.seconds);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kernel benchmark: %s\n", e.what());
        return 1;
    }
}
