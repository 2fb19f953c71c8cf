#pragma once

// The SPIRV-Tools programs as the specialiser's independent reference: assembling fixtures,
// disassembling and validating outputs, and specialising with spirv-opt.

#include <cstdint>
#include <string>
#include <vector>

#include "spvspec/shader.hpp"

namespace spvspec::test {

std::vector<uint32_t> readFixture(const std::string& name); // from the build's fixture folder
std::vector<uint32_t> assemble(const std::string& text);    // numeric IDs kept
std::string disassemble(const std::vector<uint32_t>& words); // raw IDs, one instruction a line
std::string validationErrors(const std::vector<uint32_t>& words); // empty when spirv-val accepts
std::vector<uint32_t> spirvOpt(const std::vector<uint32_t>& words, const std::vector<std::string>& passes);

struct Specialised {
    bool ok = false;
    std::string messages; // what the specialiser printed on stderr
    std::vector<uint32_t> words;
};

Specialised specialise(const Shader& shader, const std::vector<SpecConstant>& constants, bool removeDeadCode = true);

// Parses and records what parse printed.
struct Parsed {
    bool ok = false;
    std::string messages;
};
Parsed parseCapturing(Shader& shader, const std::vector<uint32_t>& words);

// The IDs of the OpLabel instructions of a disassembly, in order.
std::vector<uint32_t> labelsOf(const std::string& disassembly);
bool hasLine(const std::string& disassembly, const std::string& line);

} // namespace spvspec::test
