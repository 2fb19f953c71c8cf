// The module preparation of the test cartridge with the real test kit, in fresh processes:
//  - the first build (prepare on an empty cache) next to the very same tool and compiler command
//    lines, recorded as the build started them, run by a plain shell script in a folder holding
//    the same staged inputs;
//  - the cache hit (prepare with the module installed: ROM check, receipt, module checksum, load)
//    next to sha256sum of the ROM and the module as a child process.
// Both in one run; medians over the rounds for the cache hit and over a few script runs (one build:
// builds are slow).
//
//   bench_prepare [rounds]

#include "cart_bench_support.hpp"
#include "tool_commands.hpp"

#include "cart_profile.hpp"
#include "cart_start.hpp"
#include "sync_services.hpp"

#include "local_aot/image_recipe.hpp"
#include "local_aot/prepare.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace cart_bench;

constexpr int kScriptRuns = 3;

std::string shell_quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

void write_file(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

// The shell script of the recorded commands, each in its folder with its output appended to the
// folder's compiler.log, as the runner does; it stops at the first failure.
std::string script_of(const std::vector<ToolCommand>& commands) {
    std::string script = "set -e\n";
    std::string folder;
    for (const ToolCommand& command : commands) {
        if (command.working_directory != folder) {
            folder = command.working_directory;
            script += "cd " + shell_quoted(folder) + "\n";
        }
        for (const std::string& argument : command.arguments) script += shell_quoted(argument) + " ";
        script += ">>compiler.log 2>&1\n";
    }
    return script;
}

// A build folder at `pending` holding what the build staged before its first tool ran: the kit's
// configurations and glue, the effects shader source and its header (both kept from the build),
// the ROM and the rebuilt game image; the build's outputs are left out.
void stage(const fs::path& kept, const fs::path& tools, const fs::path& pending, const std::vector<uint8_t>& rom) {
    fs::create_directories(pending / "temporary");
    for (const char* name : {"cpu.toml", "rsp.toml", "relocatable_sections.txt", "imports.c", "module.cpp",
                             "effects.hlsl", "local_shader.h"}) {
        fs::copy_file(kept / name, pending / name);
    }
    write_file(pending / "input.z64", rom);
    write_file(pending / "smr.us.elf", dwg::local_aot::reconstruct_image(dwg::test::read_file_bytes(tools / "image.recipe"), rom));
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 9;
    TempFolder folder("bench_prepare");
    const fs::path app = folder.path() / "app";
    const fs::path kept = folder.path() / "kept";
    const fs::path records = folder.path() / "commands.rec";
    const fs::path cache = app / "cache" / "local-aot" / std::string(dwg::test_cartridge::cart_profile().kit.identity);
    fs::create_directories(kept);
    const std::vector<uint8_t> rom = dwg::test::read_file_bytes(cart_dir() / "cart.z64");

    // The first build: its tools' command lines recorded, its temporaries moved aside instead of
    // removed so the script can run with the same kit and inputs.
    std::printf("building the test cartridge's module (real test kit)...\n");
    std::fflush(stdout);
    const ChildRun build = in_child(folder.path(), [&]() -> std::vector<double> {
        const std::vector<uint8_t> own_rom = dwg::test::read_file_bytes(cart_dir() / "cart.z64"); // not memory inherited by fork
        static cart_test::SyncServices services;
        record_tool_commands(records);
        dwg::local_aot::configure_preparation(
            {&dwg::test_cartridge::cart_profile(), &services, app,
             [&](const fs::path& temporary, dwg::local_aot::Progress&, bool) {
                 if (fs::exists(temporary)) fs::rename(temporary, kept / temporary.filename());
             },
             dwg::test_cartridge::cart_forwarders()});
        const Clock::time_point start = Clock::now();
        const bool ok = dwg::local_aot::prepare(own_rom);
        const double elapsed = milliseconds(Clock::now() - start);
        if (!ok || services.prompts.empty()) throw std::runtime_error("the first preparation did not build");
        return {elapsed};
    });
    if (!build.ok) {
        std::fprintf(stderr, "the first build failed:\n%s\n", build.log.c_str());
        return 1;
    }
    const std::vector<ToolCommand> commands = read_tool_commands(records);
    if (commands.empty()) {
        std::fprintf(stderr, "no tool command was recorded\n");
        return 1;
    }

    // The same commands by a plain shell script, in the same folders, with the tools' environment;
    // a few times over freshly staged folders, for a sense of the spread.
    const fs::path tools = cache / "tools";
    const fs::path pending = cache / "pending";
    fs::rename(kept / "tools", tools);
    const fs::path script = folder.path() / "build.sh";
    std::ofstream(script) << script_of(commands);
    std::vector<double> scripts;
    bool same_module = true;
    for (int i = 0; i < kScriptRuns; ++i) {
        fs::remove_all(pending);
        stage(kept / "pending", tools, pending, rom);
        const Clock::time_point script_start = Clock::now();
        const bool script_ok = run_program({"/bin/sh", script.string()}, commands.front().environment);
        scripts.push_back(milliseconds(Clock::now() - script_start));
        if (!script_ok) {
            const std::vector<uint8_t> log = dwg::test::read_file_bytes(pending / "compiler.log");
            const size_t tail = std::min<size_t>(log.size(), 4096);
            std::fprintf(stderr, "the script failed; the end of its log:\n%.*s\n", static_cast<int>(tail),
                         reinterpret_cast<const char*>(log.data() + log.size() - tail));
            return 1;
        }
        same_module = same_module && dwg::test::read_file_bytes(pending / "game.so") == dwg::test::read_file_bytes(cache / "game.so");
    }
    fs::remove_all(pending);
    // Back to a clean cache for the hits; the build's own removal of its temporaries, timed here.
    const Clock::time_point removal_start = Clock::now();
    fs::remove_all(tools);
    fs::remove_all(kept / "pending");
    const double removal_ms = milliseconds(Clock::now() - removal_start);

    // Cache hits, each in a fresh process, interleaved with sha256sum of the ROM and the module.
    std::vector<double> hits, sums;
    for (int i = 0; i < rounds; ++i) {
        const ChildRun hit = prepare_cache_hit(folder.path(), app);
        if (!hit.ok) {
            std::fprintf(stderr, "cache hit round %d failed:\n%s\n", i, hit.log.c_str());
            return 1;
        }
        hits.push_back(hit.values.at(0));
        const Clock::time_point sum_start = Clock::now();
        if (!run_program({"/usr/bin/sha256sum", (cart_dir() / "cart.z64").string(), (cache / "game.so").string()})) {
            std::fprintf(stderr, "sha256sum failed\n");
            return 1;
        }
        sums.push_back(milliseconds(Clock::now() - sum_start));
    }

    const double build_ms = build.values.at(0);
    std::printf("test cartridge: ROM %zu bytes, module %ju bytes, %zu tool commands\n", rom.size(),
                static_cast<uintmax_t>(fs::file_size(cache / "game.so")), commands.size());
    const double script_ms = median(scripts);
    std::printf("first build, prepare() on an empty cache      %10.1f ms\n", build_ms);
    std::printf("same commands, plain shell script (%d runs)    median %10.1f ms (min %.1f, max %.1f)\n", kScriptRuns,
                script_ms, *std::min_element(scripts.begin(), scripts.end()),
                *std::max_element(scripts.begin(), scripts.end()));
    std::printf("ratio build/script: %.3f (pipeline's own share %.1f ms; removing the temporaries, "
                "left out of the build above: %.1f ms)\n",
                build_ms / script_ms, build_ms - script_ms, removal_ms);
    std::printf("script's modules identical to the installed one: %s\n", same_module ? "yes" : "no");
    std::printf("rounds: %d\n", rounds);
    std::printf("cache hit, prepare() in a fresh process        median %8.2f ms\n", median(hits));
    std::printf("sha256sum of ROM and module (child process)   median %8.2f ms\n", median(sums));
    std::printf("ratio cache hit/sha256sum: %.2f\n", median(hits) / median(sums));
    return 0;
}
