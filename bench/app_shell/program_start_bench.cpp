// The program's entry from process start to the test game's first VI with its module already
// cached, next to the same entry's "--test-small-stack-thread" run, in the same run: each round a
// fresh process forked from this one, which runs dwg::app::main as the executable does (the package
// installed into a temporary prefix as APPDIR, the cartridge's image on the command line, the module
// from the seeding kit, the renderer double, SDL's dummy audio) and ends at the first VI the shell
// counts (DWG_EXIT_AFTER_VI=1). The fork spares both sides the executable's loading alike. The first
// run, untimed, stores the module in the cache. Run it on a display (xvfb-run): the program opens its
// window.
//
//   bench_program_start [rounds]

#include "cart_run_world.hpp"
#include "seeded_run.hpp"

#include "bench_support/median.hpp"
#include "test_support/child_process.hpp"
#include "test_support/files.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// One process running the entry on `arguments` (after the program name); true when it ended with
// status 0 and its standard error holds `expected`, else its output is printed.
bool run_entry(const dwg::profile::GameProfile& seeded, std::vector<std::string> arguments,
               const std::string& expected = {}) {
    arguments.insert(arguments.begin(), (cart_run_world::installed_package() / "usr" / "bin" / "program").string());
    const dwg::test::ChildResult child = dwg::test::run_in_child([&] {
        std::vector<char*> argv;
        for (std::string& word : arguments) argv.push_back(word.data());
        argv.push_back(nullptr);
        std::_Exit(cart_run_world::run_entry_on_seeded_module(static_cast<int>(arguments.size()), argv.data(), seeded));
    });
    if (!child.exited || child.status != 0 || child.err.find(expected) == std::string::npos) {
        std::fprintf(stderr, "The run ended with %s %d (expected \"%s\"):\n%s%s\n", child.exited ? "status" : "signal",
                     child.status, expected.c_str(), child.out.c_str(), child.err.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 7;
    dwg::test::TempFolder folder("bench-program-start");
    const fs::path package = cart_run_world::installed_package();
    const dwg::profile::GameProfile& seeded = cart_test::seeded_cart_profile(folder.path() / "seed-kit");
    ::setenv("APPDIR", package.c_str(), 1);
    ::setenv("APP_FOLDER_PATH", (folder.path() / "data").c_str(), 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    ::setenv("DWG_EXIT_AFTER_VI", "1", 1);
    const std::string rom = cart_run_world::packaged_cartridge_image().string();

    if (!run_entry(seeded, {rom})) return 1; // stores the module in the cache
    const double first_vi_ms =
        dwg::bench::median_ms(rounds, [&] { return run_entry(seeded, {rom}, "DWG_LOCAL_AOT result=cached"); });
    const double probe_ms =
        dwg::bench::median_ms(rounds, [&] { return run_entry(seeded, {"--test-small-stack-thread"}); });
    std::printf("process start to the test game's first VI (cached module)  %9.1f ms\n", first_vi_ms);
    std::printf("process start to exit, --test-small-stack-thread           %9.1f ms  (first VI is %.1fx)\n",
                probe_ms, first_vi_ms / probe_ms);
    return 0;
}
