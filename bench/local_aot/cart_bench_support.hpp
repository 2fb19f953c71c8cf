#pragma once

#include "test_support/files.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// What the test-cartridge benchmarks share: the cartridge's build folder, fresh child processes that
// hand their timings back, and the preparation's cache hit measured in one of them.
namespace cart_bench {

using Clock = std::chrono::steady_clock;

std::filesystem::path cart_dir();
double milliseconds(Clock::duration duration);
double median(std::vector<double> values);

using dwg::test::TempFolder;

struct ChildRun {
    bool ok = false;            // exited with status 0 and handed back its values
    std::vector<double> values; // what the body returned
    std::string log;            // the child's standard output and error
};

// Runs `body` in a forked child with standard output and error in a log file under `folder`, and
// returns what it returned. The child exits right after the body, without static destructors.
ChildRun in_child(const std::filesystem::path& folder, const std::function<std::vector<double>()>& body);

// Runs the program (argv[0] an absolute path) with its output captured and dropped, and the given
// environment (the inherited one when empty); true when it exited with status 0.
bool run_program(const std::vector<std::string>& argv, const std::vector<std::string>& environment = {});

// One cache hit of the module preparation in a fresh process that reads the cartridge, over the
// application folder `app` whose cache already holds the module: the time of
// dwg::local_aot::prepare, in ms. Fails (ok false) when the preparation failed or showed a prompt
// (which only a build does).
ChildRun prepare_cache_hit(const std::filesystem::path& folder, const std::filesystem::path& app);

} // namespace cart_bench
