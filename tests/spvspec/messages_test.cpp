// Every way a module is refused: the line printed on stderr and a false result, never an exception
// or a read outside the module.

#include <gtest/gtest.h>

#include <functional>

#include <spirv/unified1/spirv.hpp>

#include "spirv_tools.hpp"

namespace spvspec::test {
namespace {

uint32_t opcodeOf(uint32_t firstWord) { return firstWord & 0xFFFF; }
uint32_t wordCountOf(uint32_t firstWord) { return firstWord >> 16; }

// Word index of the first instruction with `opcode` (0 when there is none).
size_t findInstruction(const std::vector<uint32_t>& words, spv::Op opcode, size_t nth = 0) {
    for (size_t at = 5; at < words.size() && wordCountOf(words[at]) > 0; at += wordCountOf(words[at]))
        if (opcodeOf(words[at]) == uint32_t(opcode) && nth-- == 0) return at;
    return 0;
}

// A fragment shader around a function body, with annotations and constants of its own; they may use
// %int, %bool, %float and %c1.
std::string shaderWith(const std::string& annotations, const std::string& constants, const std::string& body) {
    return "OpCapability Shader\nOpMemoryModel Logical GLSL450\nOpEntryPoint Fragment %1 \"main\"\n"
           "OpExecutionMode %1 OriginUpperLeft\n" +
           annotations +
           "%void = OpTypeVoid\n%fn = OpTypeFunction %void\n%int = OpTypeInt 32 1\n%bool = OpTypeBool\n"
           "%float = OpTypeFloat 32\n%c1 = OpConstant %int 1\n" + constants + "%1 = OpFunction %void None %fn\n" +
           body + "OpFunctionEnd\n";
}

struct ParseCase {
    std::string name;
    std::vector<uint32_t> words;
    size_t byteCount; // 0: the whole module
    std::string message;
};

TEST(SpvSpecialiseMessages, RefusedModulesNameTheirFault) {
    const std::vector<uint32_t> base = readFixture("switch.spv");
    const auto edited = [&](const std::function<void(std::vector<uint32_t>&)>& edit) {
        std::vector<uint32_t> words = base;
        edit(words);
        return words;
    };
    const size_t specDecoration = findInstruction(base, spv::OpDecorate, 1);
    const auto at = [](size_t word) { return std::to_string(word); };
    const ParseCase cases[] = {
        {"short", base, 19, "Not enough words in SPIR-V.\n"},
        {"magic", edited([](auto& w) { w[0] = 0x03022307; }), 0, "Invalid SPIR-V Magic Number on header.\n"},
        {"version", edited([](auto& w) { w[1] = 0x10700; }), 0,
         "SPIR-V Version is too new for the library. Max version for the library is 0x10600.\n"},
        // %3, %4 fit a bound of 5; %5 is the first result that does not.
        {"result past bound", edited([](auto& w) { w[3] = 5; }), 0, "SPIR-V Parsing error. Invalid Result ID: 5.\n"},
        {"huge bound", edited([](auto& w) { w[3] = 0x400000; }), 0,
         "SPIR-V Parsing error. ID bound 4194304 is above the limit of 4194303.\n"},
        {"zero word count", edited([](auto& w) { w[5] &= 0xFFFF; }), 0,
         "SPIR-V Parsing error. Instruction at word 5 has an invalid word count 0.\n"},
        {"instruction past the end", edited([](auto& w) { w.back() = (3u << 16) | spv::OpFunctionEnd; }), 0,
         "SPIR-V Parsing error. Instruction at word " + at(base.size() - 1) + " has an invalid word count 3.\n"},
        // The SpecId decoration cut to three words; its ID word becomes a one-word instruction.
        {"spec ID missing", edited([&](auto& w) {
             w[specDecoration] = (3u << 16) | spv::OpDecorate;
             w[specDecoration + 3] = (1u << 16) | spv::OpUnreachable;
         }),
         0, "SPIR-V Parsing error. Instruction at word " + at(specDecoration) + " has an invalid word count 3.\n"},
        {"unsupported", assemble(shaderWith("", "", "%l = OpLabel\n%x = OpSpecConstantOp %int IAdd %c1 %c1\nOpReturn\n")),
         0, "OpSpecConstantOp is not supported yet.\n"},
        {"unknown opcode", edited([](auto& w) { w[5] = (w[5] & 0xFFFF0000) | 0x7FFF; }), 0,
         "Unknown opcode is not supported yet.\n"},
        {"type past bound", edited([](auto& w) { w[findInstruction(w, spv::OpConstant) + 1] = 1000; }), 0,
         "SPIR-V Parsing error. Invalid Type ID: 1000.\n"},
        {"type undefined", edited([](auto& w) { w[findInstruction(w, spv::OpConstant) + 1] = 11; }), 0,
         "SPIR-V Parsing error. Result 11 is not valid.\n"},
        {"operand past bound", edited([](auto& w) { w[findInstruction(w, spv::OpConstantComposite) + 3] = 1000; }), 0,
         "SPIR-V Parsing error. Invalid Operand ID: 1000.\n"},
        {"operand undefined", edited([](auto& w) { w[findInstruction(w, spv::OpConstantComposite) + 3] = 11; }), 0,
         "SPIR-V Parsing error. Result 11 is not valid.\n"},
        {"branch label undefined", edited([](auto& w) { w[findInstruction(w, spv::OpBranch) + 1] = 11; }), 0,
         "SPIR-V Parsing error. Invalid Operand ID: 11.\n"},
        {"phi parent undefined",
         assemble(shaderWith("", "", "%40 = OpLabel\nOpBranch %41\n%41 = OpLabel\n%42 = OpPhi %int %c1 %43\nOpReturn\n")),
         0, "SPIR-V Parsing error. Invalid Parent ID: 43.\n"},
        {"switch without an integer constant",
         assemble("OpCapability Shader\nOpMemoryModel Logical GLSL450\nOpEntryPoint Fragment %1 \"main\"\n"
                  "OpExecutionMode %1 OriginUpperLeft\nOpDecorate %s SpecId 0\n%void = OpTypeVoid\n"
                  "%fn = OpTypeFunction %void\n%uint = OpTypeInt 32 0\n%s = OpSpecConstant %uint 0\n"
                  "%1 = OpFunction %void None %fn\n%l = OpLabel\nOpSelectionMerge %m None\nOpSwitch %s %m\n"
                  "%m = OpLabel\nOpReturn\nOpFunctionEnd\n"),
         0,
         "Unable to find an OpConstantInt to use as replacement for switches. Adding this instruction automatically "
         "is not supported yet.\n"},
        {"spec ID all ones", edited([&](auto& w) { w[specDecoration + 3] = 0xFFFFFFFF; }), 0,
         "SPIR-V Parsing error. Specialization ID 4294967295 is above the limit of 65535.\n"},
        {"spec ID past the limit", edited([&](auto& w) { w[specDecoration + 3] = 0x10000; }), 0,
         "SPIR-V Parsing error. Specialization ID 65536 is above the limit of 65535.\n"},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        Shader shader;
        testing::internal::CaptureStderr();
        const bool ok = shader.parse(c.words.data(), c.byteCount != 0 ? c.byteCount : c.words.size() * 4);
        const std::string messages = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(ok);
        EXPECT_EQ(messages, c.message);
    }
}

TEST(SpvSpecialiseMessages, IdLimitsAreInclusive) {
    std::vector<uint32_t> words = readFixture("switch.spv");
    words[1] = 0x10600;
    words[findInstruction(words, spv::OpDecorate, 1) + 3] = 0xFFFF;
    Shader shader;
    const Parsed result = parseCapturing(shader, words);
    EXPECT_TRUE(result.ok) << result.messages;
    ASSERT_EQ(shader.specializations.size(), 0x10000u);
    EXPECT_NE(shader.specializations[0xFFFF].constantInstructionIndex, None);
}

struct RunCase {
    std::string name;
    std::vector<uint32_t> words;
    std::vector<SpecConstant> constants;
    bool removeDeadCode;
    std::string message;
};

TEST(SpvSpecialiseMessages, FailedRunsNameTheirFault) {
    std::vector<uint32_t> shortConstant = readFixture("switch.spv");
    const size_t constant = findInstruction(shortConstant, spv::OpSpecConstant);
    shortConstant[constant] = (3u << 16) | spv::OpSpecConstant;
    shortConstant[constant + 3] = (1u << 16) | spv::OpUnreachable;
    const RunCase cases[] = {
        {"decorated plain constant",
         assemble("OpCapability Shader\nOpMemoryModel Logical GLSL450\nOpEntryPoint Fragment %1 \"main\"\n"
                  "OpExecutionMode %1 OriginUpperLeft\nOpDecorate %k SpecId 0\n%void = OpTypeVoid\n"
                  "%fn = OpTypeFunction %void\n%int = OpTypeInt 32 1\n%k = OpConstant %int 3\n"
                  "%1 = OpFunction %void None %fn\n%l = OpLabel\nOpReturn\nOpFunctionEnd\n"),
         {{0, {1}}}, true, "Optimization error. Can't patch opCode 43.\n"},
        {"constant without a value", shortConstant, {{0, {1}}}, true,
         "Optimization error. Specialization constant has less words than expected.\n"},
        {"value count", readFixture("switch.spv"), {{0, {1, 2}}}, true,
         "Optimization error. Value count for specialization constant 0 differs from the expected size.\n"},
        // %50 is computed in the block that the constant branch kills, yet used after the merge; its
        // chain puts it after the branch in the evaluation order.
        {"unsolved operand",
         assemble(shaderWith("OpDecorate %spec SpecId 0\n", "%spec = OpSpecConstant %int 0\n",
                             "%40 = OpLabel\n%41 = OpIEqual %bool %spec %c1\nOpSelectionMerge %43 None\n"
                             "OpBranchConditional %41 %42 %43\n%42 = OpLabel\n%44 = OpIAdd %int %c1 %c1\n"
                             "%45 = OpIAdd %int %44 %c1\n%46 = OpIAdd %int %45 %c1\n%50 = OpIAdd %int %46 %c1\n"
                             "OpBranch %43\n%43 = OpLabel\n%47 = OpIAdd %int %50 %c1\nOpReturn\n")),
         {{0, {0}}}, true, "Error in resolution of the operations. Operand 50 was not solved.\n"},
        {"phi before any label", assemble(shaderWith("", "", "%p = OpPhi %int %c1 %l\n%l = OpLabel\nOpReturn\n")), {}, false,
         "Unable to find a label before OpPhi.\n"},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        Shader shader;
        const Parsed parsed = parseCapturing(shader, c.words);
        ASSERT_TRUE(parsed.ok) << parsed.messages;
        const Specialised result = specialise(shader, c.constants, c.removeDeadCode);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.messages, c.message);
    }
}

} // namespace
} // namespace spvspec::test
