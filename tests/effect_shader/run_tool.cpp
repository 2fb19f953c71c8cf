#include "run_tool.hpp"

#include "test_support/run_program.hpp"

namespace dwg::shader::test {

ToolResult run_tool(const std::vector<std::string>& args, const std::vector<std::string>& environment) {
    dwg::test::ProgramOptions options;
    options.environment = environment;
    options.error_into_output = true;
    const dwg::test::ProgramResult run = dwg::test::run_program(args, options);
    return {run.exited ? run.status : -1, run.out};
}

} // namespace dwg::shader::test
