#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

// Runs an external program (a cross toolchain tool, an emulator) with the given standard input and
// captures what it prints. No GoogleTest in here: benchmarks run their tools through it too.
namespace dwg::test {

struct ProgramResult {
    bool exited = false; // false: ended by a signal
    int status = -1;     // exit status (127: could not be started), or the signal number
    std::string out;
    std::string err;
};

struct ProgramOptions {
    std::string input;
    // "NAME=value" entries replacing the inherited environment when set.
    std::optional<std::vector<std::string>> environment;
    // Standard error goes into `out`, interleaved as written; `err` stays empty.
    bool error_into_output = false;
    // Called in this process with the child's id once it runs, before the wait for its end.
    std::function<void(int pid)> started;
};

// argv[0] is looked up on PATH when it holds no slash. Throws when the child cannot be made or waited for.
ProgramResult run_program(const std::vector<std::string>& argv, const ProgramOptions& options);
ProgramResult run_program(const std::vector<std::string>& argv, const std::string& input = {});

} // namespace dwg::test
