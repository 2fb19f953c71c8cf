#include "spirv_tools.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "test_support/files.hpp"
#include "test_support/run_program.hpp"

namespace spvspec::test {
namespace {

std::string bytesOf(const std::vector<uint32_t>& words) {
    return std::string(reinterpret_cast<const char*>(words.data()), words.size() * 4);
}

std::vector<uint32_t> wordsOf(const std::string& bytes) {
    std::vector<uint32_t> words(bytes.size() / 4);
    memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

std::string run(const std::vector<std::string>& argv, const std::string& input) {
    const dwg::test::ProgramResult result = dwg::test::run_program(argv, input);
    if (!result.exited || result.status != 0)
        throw std::runtime_error(argv[0] + " failed: " + result.err + result.out);
    return result.out;
}

} // namespace

std::vector<uint32_t> readFixture(const std::string& name) {
    const std::vector<uint8_t> bytes = dwg::test::read_file_bytes(std::string(DWG_SPVSPEC_FIXTURE_DIR) + "/" + name);
    std::vector<uint32_t> words(bytes.size() / 4);
    memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

std::vector<uint32_t> assemble(const std::string& text) {
    return wordsOf(run({DWG_SPIRV_AS, "--preserve-numeric-ids", "-o", "-", "-"}, text));
}

std::string disassemble(const std::vector<uint32_t>& words) {
    return run({DWG_SPIRV_DIS, "--raw-id", "--no-header", "--no-indent", "--no-color", "-"}, bytesOf(words));
}

std::string validationErrors(const std::vector<uint32_t>& words) {
    const dwg::test::ProgramResult result = dwg::test::run_program({DWG_SPIRV_VAL, "-"}, bytesOf(words));
    return result.exited && result.status == 0 ? std::string() : result.err + result.out + " ";
}

std::vector<uint32_t> spirvOpt(const std::vector<uint32_t>& words, const std::vector<std::string>& passes) {
    std::vector<std::string> argv = {DWG_SPIRV_OPT};
    argv.insert(argv.end(), passes.begin(), passes.end());
    argv.insert(argv.end(), {"-o", "-", "-"});
    return wordsOf(run(argv, bytesOf(words)));
}

Specialised specialise(const Shader& shader, const std::vector<SpecConstant>& constants, bool removeDeadCode) {
    Specialised result;
    std::vector<uint8_t> bytes;
    testing::internal::CaptureStderr();
    result.ok = Optimizer::run(shader, constants.data(), uint32_t(constants.size()), bytes, Options{removeDeadCode});
    result.messages = testing::internal::GetCapturedStderr();
    if (bytes.size() % 4 != 0) throw std::runtime_error("specialised module is not whole words");
    result.words.resize(bytes.size() / 4);
    if (!bytes.empty()) memcpy(result.words.data(), bytes.data(), bytes.size());
    return result;
}

Parsed parseCapturing(Shader& shader, const std::vector<uint32_t>& words) {
    Parsed result;
    testing::internal::CaptureStderr();
    result.ok = shader.parse(words.data(), words.size() * 4);
    result.messages = testing::internal::GetCapturedStderr();
    return result;
}

std::vector<uint32_t> labelsOf(const std::string& disassembly) {
    static const std::regex label(R"(^%(\d+) = OpLabel$)");
    std::vector<uint32_t> labels;
    std::istringstream lines(disassembly);
    std::smatch match;
    for (std::string line; std::getline(lines, line);)
        if (std::regex_match(line, match, label)) labels.push_back(uint32_t(std::stoul(match[1])));
    return labels;
}

bool hasLine(const std::string& disassembly, const std::string& line) {
    std::istringstream lines(disassembly);
    for (std::string current; std::getline(lines, current);)
        if (current == line) return true;
    return false;
}

} // namespace spvspec::test
