// Specialisation of hand-written modules: what is patched, folded, removed and kept. Every output
// must also pass spirv-val.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <sstream>

#include "spirv_tools.hpp"

namespace spvspec::test {
namespace {

// A shader with the words it points into.
struct Module {
    explicit Module(std::vector<uint32_t> moduleWords) : words(std::move(moduleWords)) {
        const Parsed result = parseCapturing(shader, words);
        EXPECT_TRUE(result.ok) << result.messages;
    }
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    const std::vector<uint32_t> words;
    Shader shader;
};

Specialised specialiseValid(const Shader& shader, const std::vector<SpecConstant>& constants,
                            bool removeDeadCode = true) {
    Specialised result = specialise(shader, constants, removeDeadCode);
    EXPECT_TRUE(result.ok) << result.messages;
    EXPECT_EQ(result.messages, "");
    EXPECT_EQ(validationErrors(result.words), "");
    return result;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

// The instructions of one block, from its label to its terminator.
std::vector<std::string> blockOf(const std::string& disassembly, uint32_t label) {
    const std::vector<std::string> lines = linesOf(disassembly);
    auto first = std::find(lines.begin(), lines.end(), "%" + std::to_string(label) + " = OpLabel");
    std::vector<std::string> block;
    for (auto line = first; line != lines.end(); ++line) {
        block.push_back(*line);
        if (line->rfind("OpBranch", 0) == 0 || line->rfind("OpSwitch", 0) == 0 || line->rfind("OpReturn", 0) == 0)
            break;
    }
    return block;
}

TEST(SpvSpecialise, WithoutConstantsAndDeadCodeRemovalTheModuleComesBackWordForWord) {
    for (const char* fixture : {"selection.spv", "switch.spv", "float_branch.spv", "raster.spv"}) {
        SCOPED_TRACE(fixture);
        const Module module(readFixture(fixture));
        EXPECT_EQ(specialiseValid(module.shader, {}, false).words, module.words);
    }
}

TEST(SpvSpecialise, DeadCodeRemovalDropsDebugNamesEvenWhenNothingElseChanges) {
    const Module module(readFixture("float_branch.spv"));
    const std::vector<uint32_t>& words = module.words;
    const Shader& shader = module.shader;
    std::vector<std::string> expected;
    for (const std::string& line : linesOf(disassemble(words)))
        if (line.rfind("OpName", 0) != 0 && line.rfind("OpMemberName", 0) != 0 && line.rfind("OpSource", 0) != 0)
            expected.push_back(line);
    ASSERT_LT(expected.size(), linesOf(disassemble(words)).size());
    EXPECT_EQ(linesOf(disassemble(specialiseValid(shader, {}).words)), expected);
}

TEST(SpvSpecialise, OnlyDeclaredSpecIdsArePatched) {
    const Module module(readFixture("selection.spv"));
    const Shader& shader = module.shader;
    const Specialised declared = specialiseValid(shader, {{0, {1}}});
    // Spec ID 7 is not in the module and 70000 is past every declared one: both are ignored.
    EXPECT_EQ(specialiseValid(shader, {{7, {5}}, {0, {1}}, {70000, {2}}}).words, declared.words);

    const std::string text = disassemble(declared.words);
    EXPECT_TRUE(hasLine(text, "%10 = OpConstant %8 1"));
    EXPECT_FALSE(hasLine(text, "OpDecorate %10 SpecId 0"));
    // Spec constant 1 was not given: it keeps its default and its decoration.
    EXPECT_TRUE(hasLine(text, "%11 = OpSpecConstant %5 0.5"));
    EXPECT_TRUE(hasLine(text, "OpDecorate %11 SpecId 1"));
}

TEST(SpvSpecialise, PatchingTheSameSpecIdTwiceFails) {
    const Module module(readFixture("selection.spv"));
    const Shader& shader = module.shader;
    const Specialised result = specialise(shader, {{0, {1}}, {0, {2}}});
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.messages, "Optimization error. Can't patch opCode 43.\n");
}

TEST(SpvSpecialise, ConstantSelectionBecomesOneBranchAndItsDeadSideGoes) {
    const Module module(readFixture("selection.spv"));
    const Shader& shader = module.shader;
    struct Case {
        uint32_t spec0;
        std::vector<uint32_t> labels;
        std::vector<std::string> entryBlock;
        std::string phi;
        bool secondSelectionFolds;
    };
    const Case cases[] = {
        // Else-side: the phi keeps 7 and takes its value, so the second selection folds too.
        {0, {20, 23, 24, 30, 32}, {"%20 = OpLabel", "OpBranch %23"}, "%26 = OpPhi %8 %15 %23", true},
        {5, {20, 23, 24, 30, 32}, {"%20 = OpLabel", "OpBranch %23"}, "%26 = OpPhi %8 %15 %23", true},
        // Then-side: the phi keeps a computed value; the second selection stays.
        {1, {20, 22, 24, 30, 31, 32}, {"%20 = OpLabel", "OpBranch %22"}, "%26 = OpPhi %8 %28 %22", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec0);
        const std::string text = disassemble(specialiseValid(shader, {{0, {c.spec0}}}).words);
        EXPECT_EQ(labelsOf(text), c.labels);
        EXPECT_EQ(blockOf(text, 20), c.entryBlock);
        EXPECT_TRUE(hasLine(text, c.phi)) << text;
        // The first comparison and the merge instruction are gone with the branch they fed.
        EXPECT_FALSE(hasLine(text, "%21 = OpIEqual %9 %10 %12"));
        EXPECT_FALSE(hasLine(text, "OpSelectionMerge %24 None"));
        const bool thenSide = c.spec0 == 1;
        // Values used only on the dead side go with it.
        EXPECT_EQ(hasLine(text, "%25 = OpFMul %5 %11 %13"), thenSide);
        EXPECT_EQ(hasLine(text, "%28 = OpConvertFToS %8 %25"), thenSide);
        EXPECT_EQ(hasLine(text, "OpBranchConditional %29 %30 %31"), !c.secondSelectionFolds);
        EXPECT_EQ(hasLine(text, "%29 = OpIEqual %9 %26 %15"), !c.secondSelectionFolds);
    }
}

TEST(SpvSpecialise, ConstantSwitchKeepsTheMatchingCaseOrTheDefault) {
    const Module module(readFixture("switch.spv"));
    const Shader& shader = module.shader;
    const std::pair<uint32_t, uint32_t> cases[] = {{0, 31}, {1, 32}, {2, 33}, {3, 38}, {0xFFFFFFFF, 38}};
    for (const auto& [value, survivor] : cases) {
        SCOPED_TRACE(value);
        const std::string text = disassemble(specialiseValid(shader, {{0, {value}}}).words);
        const std::vector<uint32_t> expected = {30, survivor, 39};
        EXPECT_EQ(labelsOf(text), expected);
        // The selector becomes the module's first integer constant; the merge stays.
        EXPECT_TRUE(hasLine(text, "OpSwitch %12 %" + std::to_string(survivor))) << text;
        EXPECT_TRUE(hasLine(text, "OpSelectionMerge %39 None"));
    }
}

TEST(SpvSpecialise, FloatValuesNeverFold) {
    const Module module(readFixture("float_branch.spv"));
    const Shader& shader = module.shader;
    for (const float value : {0.25f, 2.0f}) {
        SCOPED_TRACE(value);
        const std::string text =
            disassemble(specialiseValid(shader, {{0, {std::bit_cast<uint32_t>(value)}}}).words);
        EXPECT_TRUE(hasLine(text, "%21 = OpFMul %5 %10 %11"));
        EXPECT_TRUE(hasLine(text, "OpBranchConditional %22 %23 %24"));
        EXPECT_EQ(labelsOf(text), (std::vector<uint32_t>{20, 23, 24, 25}));
    }
}

TEST(SpvSpecialise, ALoopWhosePhiFeedsItsBranchCannotBeSorted) {
    Shader shader;
    const Parsed result = parseCapturing(shader, readFixture("loop.spv"));
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.messages, "Sorting shader failed, possibly due to a cyclic dependency in the instruction graph "
                               "(possibly from loop operations).\n");
}

// Integer and boolean folding, one selection per row on `result == expected`: a right value keeps
// the then-side alone, a wrong one the else-side alone, and no folding keeps both. Expected values
// are worked by hand from SPIR-V's definitions.
struct FoldRow {
    const char* operation; // assembly of the result from %a, %b, %c (and %pa, %pb: a != 0, b != 0)
    uint32_t a, b, c;
    uint32_t expected;
    bool folds;
};

const FoldRow foldRows[] = {
    {"OpIAdd %u %a %b", 0xFFFFFFFF, 2, 0, 1, true},
    {"OpISub %u %a %b", 1, 3, 0, 0xFFFFFFFE, true},
    {"OpIMul %u %a %b", 0x10000, 0x10001, 0, 0x10000, true},
    {"OpUDiv %u %a %b", 0xFFFFFFFE, 4, 0, 0x3FFFFFFF, true},
    {"OpSDiv %u %a %b", uint32_t(-7), 2, 0, uint32_t(-3), true},
    {"OpUDiv %u %a %b", 7, 0, 0, 0, false},
    {"OpSDiv %u %a %b", 7, 0, 0, 0, false},
    {"OpSDiv %u %a %b", 0x80000000, 0xFFFFFFFF, 0, 0x80000000, false},
    {"OpBitcast %u %a", 0xDEADBEEF, 0, 0, 0xDEADBEEF, true},
    {"OpSelect %u %pa %b %c", 3, 10, 20, 10, true},
    {"OpSelect %u %pa %b %c", 0, 10, 20, 20, true},
    {"OpShiftRightLogical %u %a %b", 0x80000000, 33, 0, 0x40000000, true},
    {"OpShiftRightArithmetic %u %a %b", 0x80000000, 33, 0, 0xC0000000, true},
    {"OpShiftLeftLogical %u %a %b", 3, 31, 0, 0x80000000, true},
    {"OpBitwiseOr %u %a %b", 0xF0, 0x0F, 0, 0xFF, true},
    {"OpBitwiseXor %u %a %b", 0xFF, 0x0F, 0, 0xF0, true},
    {"OpBitwiseAnd %u %a %b", 0xF0, 0x3C, 0, 0x30, true},
    {"OpNot %u %a", 0x0F0F0F0F, 0, 0, 0xF0F0F0F0, true},
    {"OpIEqual %bool %a %b", 4, 4, 0, 1, true},
    {"OpINotEqual %bool %a %b", 4, 4, 0, 0, true},
    {"OpUGreaterThan %bool %a %b", 0xFFFFFFFF, 1, 0, 1, true},
    {"OpUGreaterThanEqual %bool %a %b", 1, 1, 0, 1, true},
    {"OpULessThan %bool %a %b", 0xFFFFFFFF, 1, 0, 0, true},
    {"OpULessThanEqual %bool %a %b", 2, 1, 0, 0, true},
    {"OpSGreaterThan %bool %a %b", 0xFFFFFFFF, 1, 0, 0, true},
    {"OpSGreaterThanEqual %bool %a %b", 0x80000000, 0x80000000, 0, 1, true},
    {"OpSLessThan %bool %a %b", 0xFFFFFFFF, 1, 0, 1, true},
    {"OpSLessThanEqual %bool %a %b", 1, 0xFFFFFFFF, 0, 0, true},
    {"OpLogicalEqual %bool %pa %pb", 5, 9, 0, 1, true},
    {"OpLogicalNotEqual %bool %pa %pb", 5, 0, 0, 1, true},
    {"OpLogicalOr %bool %pa %pb", 0, 0, 0, 0, true},
    {"OpLogicalAnd %bool %pa %pb", 1, 2, 0, 1, true},
    {"OpLogicalNot %bool %pa", 0, 0, 0, 1, true},
    // Not in the evaluation table: never folded.
    {"OpSMod %u %a %b", 7, 3, 0, 1, false},
};

// One compute shader with a selection per row; row i uses spec IDs 3i, 3i+1, 3i+2 and labels from
// 1000 + 10i.
std::string foldModule() {
    std::ostringstream text;
    text << "OpCapability Shader\nOpMemoryModel Logical GLSL450\nOpEntryPoint GLCompute %main \"main\" %out\n"
            "OpExecutionMode %main LocalSize 1 1 1\nOpDecorate %arr ArrayStride 4\n"
            "OpMemberDecorate %blk 0 Offset 0\nOpDecorate %blk Block\nOpDecorate %out DescriptorSet 0\n"
            "OpDecorate %out Binding 0\n";
    const size_t rows = std::size(foldRows);
    for (size_t i = 0; i < rows; i++)
        for (size_t k = 0; k < 3; k++) text << "OpDecorate %s" << i << "_" << k << " SpecId " << 3 * i + k << "\n";
    text << "%void = OpTypeVoid\n%fn = OpTypeFunction %void\n%u = OpTypeInt 32 0\n%bool = OpTypeBool\n"
            "%zero = OpConstant %u 0\n%one = OpConstant %u 1\n%count = OpConstant %u "
         << rows << "\n%arr = OpTypeArray %u %count\n%blk = OpTypeStruct %arr\n"
                    "%pblk = OpTypePointer StorageBuffer %blk\n%pu = OpTypePointer StorageBuffer %u\n"
                    "%out = OpVariable %pblk StorageBuffer\n";
    for (size_t i = 0; i < rows; i++) {
        for (size_t k = 0; k < 3; k++) text << "%s" << i << "_" << k << " = OpSpecConstant %u 0\n";
        text << "%e" << i << " = OpConstant %u " << foldRows[i].expected << "\n%idx" << i << " = OpConstant %u " << i
             << "\n";
    }
    text << "%main = OpFunction %void None %fn\n%entry = OpLabel\nOpBranch %" << 1000 << "\n";
    for (size_t i = 0; i < rows; i++) {
        const std::string row = std::to_string(i);
        const uint32_t label = uint32_t(1000 + 10 * i);
        std::string operation = foldRows[i].operation;
        for (const auto& [from, to] : {std::pair<std::string, std::string>{"%pa", "%pa" + row}, {"%pb", "%pb" + row},
                                       {"%a", "%s" + row + "_0"}, {"%b", "%s" + row + "_1"}, {"%c", "%s" + row + "_2"}})
            for (size_t at = operation.find(from + " "); at != std::string::npos || operation.ends_with(from);
                 at = operation.find(from + " ")) {
                if (at == std::string::npos) at = operation.size() - from.size();
                operation.replace(at, from.size(), to);
            }
        const bool boolean = operation.find("%bool") != std::string::npos;
        text << "%" << label << " = OpLabel\n%pa" << row << " = OpINotEqual %bool %s" << row << "_0 %zero\n%pb" << row
             << " = OpINotEqual %bool %s" << row << "_1 %zero\n%r" << row << " = " << operation << "\n";
        if (boolean) text << "%ri" << row << " = OpSelect %u %r" << row << " %one %zero\n";
        text << "%t" << row << " = OpIEqual %bool " << (boolean ? "%ri" : "%r") << row << " %e" << row
             << "\nOpSelectionMerge %" << label + 3 << " None\nOpBranchConditional %t" << row << " %" << label + 1
             << " %" << label + 2 << "\n%" << label + 1 << " = OpLabel\n%p" << row
             << " = OpAccessChain %pu %out %zero %idx" << row << "\nOpStore %p" << row << " %one\nOpBranch %"
             << label + 3 << "\n%" << label + 2 << " = OpLabel\nOpBranch %" << label + 3 << "\n%" << label + 3
             << " = OpLabel\nOpBranch %" << label + 10 << "\n";
    }
    text << "%" << 1000 + 10 * rows << " = OpLabel\nOpReturn\nOpFunctionEnd\n";
    return text.str();
}

TEST(SpvSpecialise, IntegerAndBooleanOperationsFoldAsSpirvDefinesThem) {
    const std::vector<uint32_t> words = assemble(foldModule());
    ASSERT_EQ(validationErrors(words), "");
    const Module module(words);
    const Shader& shader = module.shader;
    std::vector<SpecConstant> constants;
    for (size_t i = 0; i < std::size(foldRows); i++) {
        constants.push_back({uint32_t(3 * i), {foldRows[i].a}});
        constants.push_back({uint32_t(3 * i + 1), {foldRows[i].b}});
        constants.push_back({uint32_t(3 * i + 2), {foldRows[i].c}});
    }
    const std::vector<uint32_t> labels = labelsOf(disassemble(specialiseValid(shader, constants).words));
    const auto has = [&](uint32_t label) { return std::find(labels.begin(), labels.end(), label) != labels.end(); };
    for (size_t i = 0; i < std::size(foldRows); i++) {
        SCOPED_TRACE(std::string(foldRows[i].operation) + " row " + std::to_string(i));
        const uint32_t label = uint32_t(1000 + 10 * i);
        EXPECT_TRUE(has(label + 1));
        EXPECT_EQ(has(label + 2), !foldRows[i].folds);
    }
}

size_t countOf(const std::string& text, const std::string& opcode) {
    size_t count = 0;
    for (const std::string& line : linesOf(text))
        if (line.find(opcode + " ") != std::string::npos || line.ends_with(opcode)) count++;
    return count;
}

TEST(SpvSpecialise, RasterShaderThroughTheCompilerRouteSpecialisesFully) {
    const Module module(readFixture("raster.spv"));
    const Shader& shader = module.shader;
    for (uint32_t combiner : {0u, 1u, 2u})
        for (uint32_t texture : {0u, 1u})
            for (uint32_t alpha : {0u, 1u, 4u}) {
                SCOPED_TRACE(testing::Message() << "combiner " << combiner << " texture " << texture << " alpha " << alpha);
                const std::string text =
                    disassemble(specialiseValid(shader, {{0, {combiner}}, {1, {texture}}, {2, {alpha}}}).words);
                // Every branch depended on a constant: no conditional branch is left, only switches keep a
                // merge, and each switch names its survivor alone.
                EXPECT_EQ(countOf(text, "OpBranchConditional"), 0u) << text;
                EXPECT_EQ(countOf(text, "OpSelectionMerge"), countOf(text, "OpSwitch"));
                for (const std::string& line : linesOf(text))
                    if (line.rfind("OpSwitch", 0) == 0) {
                        EXPECT_EQ(std::count(line.begin(), line.end(), '%'), 2) << line;
                    }
                // What each choice computes: the texture read (unless mode 0 drops its use), a + b (mode 2),
                // a * b (mode 1), 0.5 * alpha (the default alpha).
                EXPECT_EQ(countOf(text, "OpImageSampleImplicitLod"), texture != 0 && combiner != 0 ? 1u : 0u);
                EXPECT_EQ(countOf(text, "OpFAdd"), combiner == 2 ? 1u : 0u);
                EXPECT_EQ(countOf(text, "OpFMul"), (combiner == 1 ? 1u : 0u) + (alpha > 1 ? 1u : 0u));
            }
}

} // namespace
} // namespace spvspec::test
