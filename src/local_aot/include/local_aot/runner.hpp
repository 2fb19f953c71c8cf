#pragma once

#include "local_aot/progress.hpp"

#include <filesystem>
#include <string>
#include <vector>

// Runs the kit's offline tools as owned child processes: a clean environment, the build folder as
// working directory, output appended to "compiler.log", the build's progress ticking, a stop
// honoured within 50 ms, and no tool process outliving the program.
namespace dwg::local_aot {

// Runs arguments[0] (an absolute path) with the rest as its arguments in `working_directory` and
// returns when it exits with status 0. Throws Cancelled after a stop request (the tool's whole
// process group is killed first) and std::runtime_error for any other failure, naming the tool's
// exit status. `kit` is the extracted kit folder; only its own tools may go through the developer
// loader switch (DWG_AOT_LOADER with DWG_AOT_LIBRARY_PATH).
void execute(std::vector<std::string> arguments, const std::filesystem::path& working_directory, Progress& progress,
             const std::filesystem::path& kit);

// The environment a tool gets: `environment` (null-terminated) without the search path, temporary
// folder, compiler search path, dynamic loader and toolchain variables, followed by the compiler's
// cache folders, an empty PATH and the temporary folder, all inside `working_directory`.
std::vector<std::string> tool_environment(const char* const* environment,
                                          const std::filesystem::path& working_directory);

// Starts a supervisor in a process group of its own, which runs the tool with standard output and
// error on `log` and exits with the tool's status (its exit code, 128 + signal, 127 when it could
// not be executed, 126 when setting it up failed or the program died). Returns the supervisor's
// process id (also the group id), or -1 with errno set. Only async-signal-safe calls happen in the
// child before the tool is executed.
int spawn_owned_process(char* const* arguments, char* const* environment, const char* working_directory, int log);

// The supervisor's SIGTERM handler, which the kernel's parent-death signal triggers: kills the
// whole group and exits.
void parent_died(int signal_number);

} // namespace dwg::local_aot
