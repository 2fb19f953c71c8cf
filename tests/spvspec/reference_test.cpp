// An independent specialiser agrees with ours: spirv-opt freezing the same constants, propagating
// them and removing dead branches keeps the same blocks, and the frozen constants hold the same
// values. Both keep the module's IDs, so the disassemblies compare directly.

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "spirv_tools.hpp"

namespace spvspec::test {
namespace {

struct ReferenceCase {
    std::string fixture;
    std::vector<SpecConstant> constants;
    // Labels only spirv-opt removes: it also folds float arithmetic, which ours leaves to the driver.
    std::vector<uint32_t> onlyOursKeeps;
    // spirv-opt's spelling of the values, where it is not the integer (floats are written as floats).
    std::string referenceValues;
};

std::string defaultValues(const std::vector<SpecConstant>& constants) {
    std::ostringstream text;
    for (const SpecConstant& constant : constants) text << (text.tellp() > 0 ? " " : "") << constant.specId << ":" << constant.values[0];
    return text.str();
}

// "%N = OpConstant ..." lines of the results that were spec constants in the source.
std::vector<std::string> frozenConstants(const std::string& source, const std::string& specialised) {
    static const std::regex specConstant(R"(^(%\d+) = OpSpecConstant .*$)");
    std::vector<std::string> lines;
    std::istringstream sourceLines(source);
    std::smatch match;
    for (std::string line; std::getline(sourceLines, line);) {
        if (!std::regex_match(line, match, specConstant)) continue;
        std::istringstream outputLines(specialised);
        for (std::string output; std::getline(outputLines, output);)
            if (output.rfind(match[1].str() + " = ", 0) == 0) lines.push_back(output);
    }
    return lines;
}

TEST(SpvSpecialiseReference, SpirvOptKeepsTheSameBlocksAndConstants) {
    std::vector<ReferenceCase> cases = {
        {"selection.spv", {{0, {0}}, {1, {0x3F400000}}}, {}, "0:0 1:0.75"},
        {"selection.spv", {{0, {5}}, {1, {0x3F400000}}}, {}, "0:5 1:0.75"},
        // 0.75 * 2 converted to 1 is not 7: spirv-opt folds that, ours keeps both sides.
        {"selection.spv", {{0, {1}}, {1, {0x3F400000}}}, {30}, "0:1 1:0.75"},
        {"switch.spv", {{0, {0}}}, {}},
        {"switch.spv", {{0, {2}}}, {}},
        {"switch.spv", {{0, {3}}}, {}},
    };
    for (uint32_t combiner : {0u, 1u, 2u})
        for (uint32_t texture : {0u, 1u})
            for (uint32_t alpha : {0u, 1u, 2u}) cases.push_back({"raster.spv", {{0, {combiner}}, {1, {texture}}, {2, {alpha}}}, {}});

    for (const ReferenceCase& c : cases) {
        SCOPED_TRACE(c.fixture + " " + defaultValues(c.constants));
        const std::vector<uint32_t> words = readFixture(c.fixture);
        Shader shader;
        ASSERT_TRUE(parseCapturing(shader, words).ok);
        const Specialised ours = specialise(shader, c.constants);
        ASSERT_TRUE(ours.ok) << ours.messages;
        const std::vector<uint32_t> theirs = spirvOpt(
            words, {"--set-spec-const-default-value",
                    c.referenceValues.empty() ? defaultValues(c.constants) : c.referenceValues, "--freeze-spec-const", "--ccp",
                    "--eliminate-dead-branches"});

        const std::string source = disassemble(words);
        const std::string ourText = disassemble(ours.words);
        const std::string theirText = disassemble(theirs);
        std::vector<uint32_t> ourLabels = labelsOf(ourText);
        std::erase_if(ourLabels, [&](uint32_t label) {
            return std::find(c.onlyOursKeeps.begin(), c.onlyOursKeeps.end(), label) != c.onlyOursKeeps.end();
        });
        EXPECT_EQ(ourLabels, labelsOf(theirText));
        const std::vector<std::string> ourConstants = frozenConstants(source, ourText);
        EXPECT_EQ(ourConstants.size(), c.constants.size());
        EXPECT_EQ(ourConstants, frozenConstants(source, theirText));
    }
}

} // namespace
} // namespace spvspec::test
