#pragma once

#include <filesystem>
#include <optional>

// Switches that replace the program's start-up: exactly "<switch> <argument>" on the command line,
// the native-code self-checks and the self tests.
namespace dwg::app {

// Runs the switch the arguments name and returns its exit status; nullopt when they name none, so
// the normal start-up goes on. A check that throws prints its failure line and gives 1. The module
// preparation must be configured first.
std::optional<int> run_command_line_switch(int argc, const char* const* argv);

// Whether the argument is one of the switches, by exact, case-sensitive equality.
bool is_command_line_switch(const char* argument);

} // namespace dwg::app
