#pragma once

#include "app_shell/startup.hpp"

#include <filesystem>
#include <optional>
#include <string>

// The process entry: a self-check switch or the small-stack probe runs alone and its result is the
// exit status; otherwise the process is prepared (SDL hints and core, the working directory at the
// program's folder, the required assets, the file dialogs), the start-up sequence runs until the
// runtime has shut down, and the process-level shutdown follows whatever happened. Main thread only.
namespace dwg::app {

// The program's entry: the subsystems' links (link_subsystems) and start-up calls for `setup`, then
// run_process. Returns the exit status.
int main(int argc, char** argv, const GameSetup& setup);

// Returns the exit status: 0 only for a clean run. The self-checks prepare `setup`'s game.
int run_process(int argc, char** argv, const GameSetup& setup, const StartupCalls& calls);

// Creates a thread with a 256 KiB stack and joins it: 0 when it ran, 1 (after a line on stderr)
// when it could not be created.
int run_small_stack_probe();

// The folder the program runs in: "<APPDIR>/usr/bin" when APPDIR is set and not empty (a packaged
// application image), else SDL's base path; none when SDL has no base path.
std::optional<std::filesystem::path> application_directory();

// The first required asset, relative to the working directory, that is not a regular file (a link
// to one counts); none when all are there.
std::optional<std::string> first_missing_asset();

} // namespace dwg::app
