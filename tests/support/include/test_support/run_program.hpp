#pragma once

#include <string>
#include <vector>

// Runs an external program (a cross toolchain tool, an emulator) with the given standard input and
// captures what it prints.
namespace dwg::test {

struct ProgramResult {
    bool exited = false; // false: ended by a signal or could not be started
    int status = -1;     // exit status, or the signal number
    std::string out;
    std::string err;
};

// argv[0] is looked up on PATH when it holds no slash.
ProgramResult run_program(const std::vector<std::string>& argv, const std::string& input = {});

} // namespace dwg::test
