#pragma once

#include <string>
#include <vector>

// Runs a program to completion as a real child process, with the given environment, and returns
// its exit status (-1 if it did not exit normally) and everything it wrote to stdout and stderr.
namespace dwg::shader::test {

struct ToolResult {
    int status = -1;
    std::string output;
};

ToolResult run_tool(const std::vector<std::string>& args, const std::vector<std::string>& environment);

} // namespace dwg::shader::test
