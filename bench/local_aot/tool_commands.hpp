#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The command lines the module build's runner executes, recorded as the tools start.
namespace cart_bench {

struct ToolCommand {
    std::string working_directory;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
};

// From now on, every tool started in this process through execve (the runner's tool child calls it
// right before the tool runs) appends its working directory, arguments and environment to `path`.
void record_tool_commands(const std::filesystem::path& path);

// What was recorded, in start order.
std::vector<ToolCommand> read_tool_commands(const std::filesystem::path& path);

} // namespace cart_bench
