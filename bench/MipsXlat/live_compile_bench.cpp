// Compile cost of a synthetic mod of 1,000 functions: the live generator (translation straight to
// machine code) next to the C generator followed by clang -O2 on the same functions, measured in
// one run. Prints milliseconds and code bytes per 1,000 functions and the ratios.

#include "MipsXlat/c_generator.hpp"
#include "MipsXlat/live_generator.hpp"
#include "bench_support.hpp"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr size_t kFunctions = 1000;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The size of the .text section of an object file, from `size -A`.
size_t text_bytes(const fs::path& object) {
    const auto sized = mipsxlat_bench::run_child({"size", "-A", object.string()});
    if (sized.status != 0) {
        throw std::runtime_error("size failed");
    }
    std::istringstream in(sized.out);
    for (std::string name; in >> name;) {
        size_t bytes = 0;
        if (name == ".text" && (in >> bytes)) {
            return bytes;
        }
    }
    throw std::runtime_error("no .text in " + object.string());
}

} // namespace

int main() {
    try {
        const MipsXlat::Context context = mipsxlat_bench::live_compile_mod(kFunctions);
        std::vector<int32_t> sections = {static_cast<int32_t>(mipsxlat_bench::kCorpusBase)};

        // Live: translation and code generation, as the mod loader does it.
        const auto live_start = Clock::now();
        const auto output = mipsxlat_bench::compile_live(context, sections.data());
        const double live_ms = ms_since(live_start);
        if (!output.good) {
            throw std::runtime_error("the live batch did not finish");
        }

        // C: the generator's text, then clang -O2 to an object.
        const fs::path dir = fs::path(DWG_BENCH_DIR) / "live_compile";
        fs::create_directories(dir);
        const auto c_start = Clock::now();
        {
            std::ofstream code(dir / "mod.c");
            code << "#include \"recomp.h\"\n";
            for (const auto& function : context.functions) {
                code << "void " << function.name << "(uint8_t* rdram, recomp_context* ctx);\n";
            }
            std::vector<std::vector<uint32_t>> statics(context.sections.size());
            for (size_t f = 0; f < context.functions.size(); ++f) {
                if (!MipsXlat::recompile_function(context, f, code, statics, false)) {
                    throw std::runtime_error("C translation failed at " + context.functions[f].name);
                }
            }
        }
        const double translate_ms = ms_since(c_start);
        const auto clang_start = Clock::now();
        const auto compiled =
            mipsxlat_bench::run_child({DWG_CLANG, "-std=c17", "-O2", "-fno-strict-aliasing", "-ffp-contract=off", "-I",
                                       DWG_GUEST_ABI_DIR, "-c", (dir / "mod.c").string(), "-o", (dir / "mod.o").string()});
        if (compiled.status != 0) {
            throw std::runtime_error("clang failed");
        }
        const double clang_ms = ms_since(clang_start);
        const size_t c_bytes = text_bytes(dir / "mod.o");
        const double c_ms = translate_ms + clang_ms;
        const double per = 1000.0 / static_cast<double>(kFunctions);

        std::printf("synthetic mod, per 1,000 functions (one run):\n");
        std::printf("  live generator         %9.1f ms   %9zu code bytes\n", live_ms * per,
                    static_cast<size_t>(static_cast<double>(output.code_size) * per));
        std::printf("  C generator + clang -O2 %8.1f ms   %9zu code bytes   (translate %.1f ms, clang %.1f ms)\n",
                    c_ms * per, static_cast<size_t>(static_cast<double>(c_bytes) * per), translate_ms * per,
                    clang_ms * per);
        std::printf("  C path / live: time %.1fx, code bytes %.2fx\n", c_ms / live_ms,
                    static_cast<double>(c_bytes) / static_cast<double>(output.code_size));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "live compile benchmark: %s\n", e.what());
        return 1;
    }
}
