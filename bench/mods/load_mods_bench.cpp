// load_mods for ten code mods of 200 functions each (read from mod folders, placed, compiled live,
// bound), next to the live generator compiling the same ten Contexts alone, in one run. Best of
// five for each; prints milliseconds and the ratio.

#include "bench_support.hpp"
#include "recomp/game.hpp"
#include "recomp/guest_memory.hpp"
#include "recomp/mods/mod_registry.hpp"

#include <MipsXlat/symbol_file.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr size_t kMods = 10;
constexpr size_t kFunctions = 200;
constexpr int kRounds = 5;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void write_file(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

} // namespace

int main() {
    try {
        const MipsXlat::Context context = mipsxlat_bench::live_compile_mod(kFunctions);
        // The code file: every function's words where its ROM offset says, as they lie.
        std::vector<uint8_t> binary(context.sections[0].size);
        for (const MipsXlat::Function& function : context.functions) {
            std::memcpy(binary.data() + function.rom, function.words.data(), function.words.size() * 4);
        }
        const fs::path folder = fs::temp_directory_path() / ("load_mods_bench_" + std::to_string(getpid()));
        fs::remove_all(folder);
        for (size_t m = 0; m < kMods; ++m) {
            const std::string id = "bench_mod_" + std::to_string(m);
            const fs::path mod = folder / id;
            fs::create_directories(mod);
            std::ofstream(mod / "mod.json") << "{\"id\": \"" << id << "\", \"game_id\": \"bench\", \"display_name\": \""
                                            << id << "\", \"version\": \"1.0.0\", \"authors\": [\"Bench\"], "
                                               "\"minimum_recomp_version\": \"0.0.0\"}";
            write_file(mod / "mod_syms.bin", MipsXlat::symbols_to_bin_v1(context));
            write_file(mod / "mod_binary.bin", binary);
        }
        uint8_t* rdram = recomp::reserve_guest_memory();
        std::vector<int32_t> sections = {static_cast<int32_t>(0x81000000)};

        double generator_ms = 1e30;
        double load_ms = 1e30;
        for (int round = 0; round < kRounds; ++round) {
            const auto generator_start = Clock::now();
            for (size_t m = 0; m < kMods; ++m) {
                if (!mipsxlat_bench::compile_live(context, sections.data()).good) {
                    throw std::runtime_error("the live batch did not finish");
                }
            }
            generator_ms = std::min(generator_ms, ms_since(generator_start));

            // A fresh registry each round: a loaded one keeps its mods.
            recomp::mods::ModRegistry registry;
            registry.register_game("bench");
            std::fflush(stdout);
            const int saved_stdout = dup(1); // the registry's progress lines would drown the result
            const int null_fd = open("/dev/null", O_WRONLY);
            dup2(null_fd, 1);
            close(null_fd);
            if (!registry.scan_mod_folder(folder).empty() || registry.num_opened_mods() != kMods) {
                throw std::runtime_error("the bench mods did not open");
            }
            for (size_t m = 0; m < kMods; ++m) registry.enable_mod("bench_mod_" + std::to_string(m), true, false);
            recomp::GameEntry entry;
            entry.mod_game_id = "bench";
            uint32_t ram_used = 0;
            const auto load_start = Clock::now();
            const auto failures = registry.load_mods(entry, "", rdram, static_cast<int32_t>(0x81000000), ram_used);
            load_ms = std::min(load_ms, ms_since(load_start));
            std::fflush(stdout);
            dup2(saved_stdout, 1);
            close(saved_stdout);
            if (!failures.empty()) {
                throw std::runtime_error("load_mods failed for " + failures.front().mod_id + ": " +
                                         failures.front().error_param);
            }
        }
        fs::remove_all(folder);
        std::printf("%zu mods of %zu functions, best of %d (one run):\n", kMods, kFunctions, kRounds);
        std::printf("  live generator alone  %8.1f ms\n", generator_ms);
        std::printf("  load_mods             %8.1f ms\n", load_ms);
        std::printf("  load_mods / generator: %.2fx\n", load_ms / generator_ms);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "load_mods benchmark: %s\n", e.what());
        return 1;
    }
}
