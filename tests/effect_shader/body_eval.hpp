#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

// Runs a generated function body on the CPU: each "uint vN = ...;" line in order, then the return
// expression, with HLSL's uint semantics (wrapping arithmetic, shifts by the amount given).
// Understands the C operator precedence of the operators the generator writes, parentheses,
// decimal "Nu" literals and variable names. Throws std::runtime_error on anything else.
namespace dwg::shader::test {

std::uint32_t evaluate_body(std::string_view body, const std::map<std::string, std::uint32_t>& inputs);

} // namespace dwg::shader::test
