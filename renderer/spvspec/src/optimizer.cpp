#include <climits>
#include <cstdio>
#include <cstring>

#include "opcodes.hpp"
#include "spvspec/shader.hpp"

namespace spvspec {

using detail::makeFirstWord;
using detail::opcodeOf;
using detail::wordCountOf;

namespace {

// Buffers of a run. They belong to the running thread and keep their memory from run to run, so
// repeated runs on one thread allocate nothing once they have grown.
struct RunBuffers {
    std::vector<uint32_t> words; // the working copy; removed instructions are overwritten with None
    std::vector<uint32_t> instructionInDegrees;
    std::vector<uint32_t> instructionOutDegrees;
    std::vector<Resolution> resolutions;
    std::vector<uint32_t> labelStack;
    std::vector<uint32_t> resultStack;
};

thread_local RunBuffers runBuffers;

// The steps of one run over the thread's buffers.
class OptimizerContext {
public:
    OptimizerContext(const Shader& shader, RunBuffers& buffers) : shader(shader), buffers(buffers) {
        const size_t instructionCount = shader.instructions.size();
        buffers.words.assign(shader.spirvWords, shader.spirvWords + shader.spirvWordCount);
        buffers.instructionInDegrees.assign(shader.instructionInDegrees.begin(), shader.instructionInDegrees.end());
        buffers.instructionOutDegrees.assign(shader.instructionOutDegrees.begin(), shader.instructionOutDegrees.end());
        buffers.instructionInDegrees.resize(instructionCount, 0);
        buffers.instructionOutDegrees.resize(instructionCount, 0);
        buffers.resolutions.assign(shader.results.size(), Resolution{});
        buffers.labelStack.clear();
        buffers.resultStack.clear();
    }

    bool patchConstants(const SpecConstant* constants, uint32_t count);
    bool evaluateAndRemoveDeadCode();
    bool compactPhis();
    void pack(bool stripDebug, std::vector<uint8_t>& optimizedData) const;

private:
    uint32_t* instructionWords(uint32_t instruction) { return &buffers.words[shader.instructions[instruction].wordIndex]; }
    const uint32_t* instructionWords(uint32_t instruction) const {
        return &buffers.words[shader.instructions[instruction].wordIndex];
    }
    bool isRemoved(uint32_t instruction) const { return instructionWords(instruction)[0] == None; }
    uint32_t definitionOf(uint32_t id) const {
        return id < shader.results.size() ? shader.results[id].instructionIndex : None;
    }
    // Overwrites every word the instruction had in the module.
    void removeInstruction(uint32_t instruction) {
        const uint32_t originalCount = wordCountOf(shader.spirvWords[shader.instructions[instruction].wordIndex]);
        std::fill_n(instructionWords(instruction), originalCount, None);
    }

    Resolution evaluate(uint32_t instruction, const uint32_t* operands, uint32_t operandCount) const;
    bool parentBranchesTo(uint32_t parentLabel, uint32_t label) const;
    bool optimizerCompactPhi(uint32_t phi);
    void optimizerEvaluateTerminator(uint32_t instruction, uint32_t value);
    void optimizerReduceLabelDegree(uint32_t label);
    void optimizerReduceResultDegrees();
    void pushIdOperands(uint32_t instruction);

    const Shader& shader;
    RunBuffers& buffers;
};

bool OptimizerContext::patchConstants(const SpecConstant* constants, uint32_t count) {
    for (uint32_t i = 0; i < count; i++) {
        const SpecConstant& constant = constants[i];
        if (constant.specId >= shader.specializations.size()) continue;
        const Specialization& specialization = shader.specializations[constant.specId];
        if (specialization.constantInstructionIndex == None) continue;

        uint32_t* words = instructionWords(specialization.constantInstructionIndex);
        const uint32_t opcode = opcodeOf(words[0]);
        const uint32_t wordCount = wordCountOf(words[0]);
        if (opcode != spv::OpSpecConstant) {
            fprintf(stderr, "Optimization error. Can't patch opCode %u.\n", opcode);
            return false;
        }
        if (wordCount < 4) {
            fprintf(stderr, "Optimization error. Specialization constant has less words than expected.\n");
            return false;
        }
        if (wordCount - 3 != constant.values.size()) {
            fprintf(stderr, "Optimization error. Value count for specialization constant %u differs from the expected size.\n",
                    constant.specId);
            return false;
        }
        words[0] = makeFirstWord(wordCount, spv::OpConstant);
        std::copy(constant.values.begin(), constant.values.end(), words + 3);
        removeInstruction(specialization.decorationInstructionIndex);
    }
    return true;
}

Resolution OptimizerContext::evaluate(uint32_t instruction, const uint32_t* operands, uint32_t operandCount) const {
    const uint32_t* words = instructionWords(instruction);
    const uint32_t a = operandCount > 0 ? operands[0] : 0;
    const uint32_t b = operandCount > 1 ? operands[1] : 0;
    const uint32_t c = operandCount > 2 ? operands[2] : 0;
    const auto constant = [](uint32_t value) { return Resolution{Resolution::Constant, value}; };
    const auto boolean = [&](bool value) { return constant(value ? 1 : 0); };
    const Resolution variable{Resolution::Variable, 0};
    const int32_t sa = int32_t(a);
    const int32_t sb = int32_t(b);

    switch (spv::Op(opcodeOf(words[0]))) {
    case spv::OpConstantTrue: return constant(1);
    case spv::OpConstantFalse: return constant(0);
    case spv::OpConstant: {
        const uint32_t type = definitionOf(words[1]);
        const uint32_t* typeWords = type == None ? nullptr : instructionWords(type);
        const bool int32Type = typeWords && opcodeOf(typeWords[0]) == spv::OpTypeInt && wordCountOf(typeWords[0]) > 2 &&
                               typeWords[2] == 32;
        return int32Type && wordCountOf(words[0]) > 3 ? constant(words[3]) : variable;
    }
    case spv::OpBitcast: return constant(a);
    case spv::OpIAdd: return constant(a + b);
    case spv::OpISub: return constant(a - b);
    case spv::OpIMul: return constant(a * b);
    // Divisions the hardware would trap on stay for the driver to decide.
    case spv::OpUDiv: return b == 0 ? variable : constant(a / b);
    case spv::OpSDiv: return b == 0 || (sa == INT32_MIN && sb == -1) ? variable : constant(uint32_t(sa / sb));
    case spv::OpLogicalEqual: return boolean((a != 0) == (b != 0));
    case spv::OpLogicalNotEqual: return boolean((a != 0) != (b != 0));
    case spv::OpLogicalOr: return boolean(a != 0 || b != 0);
    case spv::OpLogicalAnd: return boolean(a != 0 && b != 0);
    case spv::OpLogicalNot: return boolean(a == 0);
    case spv::OpSelect: return constant(a != 0 ? b : c);
    case spv::OpIEqual: return boolean(a == b);
    case spv::OpINotEqual: return boolean(a != b);
    case spv::OpUGreaterThan: return boolean(a > b);
    case spv::OpUGreaterThanEqual: return boolean(a >= b);
    case spv::OpULessThan: return boolean(a < b);
    case spv::OpULessThanEqual: return boolean(a <= b);
    case spv::OpSGreaterThan: return boolean(sa > sb);
    case spv::OpSGreaterThanEqual: return boolean(sa >= sb);
    case spv::OpSLessThan: return boolean(sa < sb);
    case spv::OpSLessThanEqual: return boolean(sa <= sb);
    case spv::OpShiftRightLogical: return constant(a >> (b & 31));
    case spv::OpShiftRightArithmetic: return constant(uint32_t(sa >> (b & 31)));
    case spv::OpShiftLeftLogical: return constant(a << (b & 31));
    case spv::OpBitwiseOr: return constant(a | b);
    case spv::OpBitwiseXor: return constant(a ^ b);
    case spv::OpBitwiseAnd: return constant(a & b);
    case spv::OpNot: return constant(~a);
    case spv::OpPhi:
        return wordCountOf(words[0]) == 5 ? buffers.resolutions[words[3]] : variable;
    default: return variable;
    }
}

bool OptimizerContext::evaluateAndRemoveDeadCode() {
    uint32_t operandValues[4] = {};
    for (const uint32_t instruction : shader.instructionOrder) {
        if (isRemoved(instruction)) continue;
        uint32_t opcode = opcodeOf(instructionWords(instruction)[0]);
        bool hasResult = false;
        bool hasResultType = false;
        spv::HasResultAndType(spv::Op(opcode), &hasResult, &hasResultType);
        if (hasResult) {
            if (opcode == spv::OpPhi && !optimizerCompactPhi(instruction)) return false;
            const uint32_t* words = instructionWords(instruction);
            bool anyVariable = false;
            uint32_t unresolvedOperand = None;
            uint32_t operandCount = 0;
            detail::forEachIdOperand(words, wordCountOf(words[0]), [&](uint32_t position) {
                const Resolution& operand = buffers.resolutions[words[position]];
                if (operand.type == Resolution::Variable) anyVariable = true;
                else if (operand.type == Resolution::Unresolved && unresolvedOperand == None)
                    unresolvedOperand = words[position];
                if (operandCount < std::size(operandValues)) operandValues[operandCount] = operand.value;
                operandCount++;
            });
            if (opcode != spv::OpPhi && unresolvedOperand != None) {
                fprintf(stderr, "Error in resolution of the operations. Operand %u was not solved.\n", unresolvedOperand);
                return false;
            }
            const uint32_t resultId = words[hasResultType ? 2 : 1];
            buffers.resolutions[resultId] = anyVariable ? Resolution{Resolution::Variable, 0}
                                                        : evaluate(instruction, operandValues, operandCount);
        } else if (opcode == spv::OpBranchConditional || opcode == spv::OpSwitch) {
            const Resolution& selector = buffers.resolutions[instructionWords(instruction)[1]];
            if (selector.type == Resolution::Constant) optimizerEvaluateTerminator(instruction, selector.value);
        }
    }

    // Decorations of removed instructions go with them.
    for (const Decoration& decoration : shader.decorations) {
        if (isRemoved(decoration.instructionIndex)) continue;
        const uint32_t target = definitionOf(instructionWords(decoration.instructionIndex)[1]);
        if (target != None && isRemoved(target)) removeInstruction(decoration.instructionIndex);
    }
    return true;
}

bool OptimizerContext::compactPhis() {
    for (const Phi& phi : shader.phis)
        if (!isRemoved(phi.instructionIndex) && !optimizerCompactPhi(phi.instructionIndex)) return false;
    return true;
}

void OptimizerContext::pushIdOperands(uint32_t instruction) {
    const uint32_t* words = instructionWords(instruction);
    detail::forEachIdOperand(words, wordCountOf(words[0]),
                             [&](uint32_t position) { buffers.resultStack.push_back(words[position]); });
}

bool OptimizerContext::parentBranchesTo(uint32_t parentLabel, uint32_t label) const {
    const uint32_t parent = definitionOf(parentLabel);
    if (parent == None || isRemoved(parent)) return false;
    for (uint32_t instruction = parent + 1; instruction < shader.instructions.size(); instruction++) {
        if (isRemoved(instruction)) continue;
        const uint32_t* words = instructionWords(instruction);
        const uint32_t opcode = opcodeOf(words[0]);
        if (!detail::isTerminator(opcode)) continue;
        if (opcode != spv::OpBranch && opcode != spv::OpBranchConditional && opcode != spv::OpSwitch) return false;
        bool names = false;
        detail::forEachLabel(words, wordCountOf(words[0]), [&](uint32_t position) { names |= words[position] == label; });
        return names;
    }
    return false;
}

bool OptimizerContext::optimizerCompactPhi(uint32_t phi) {
    uint32_t label = None;
    for (uint32_t instruction = phi; instruction-- > 0;) {
        if (isRemoved(instruction)) continue;
        const uint32_t* words = instructionWords(instruction);
        if (opcodeOf(words[0]) == spv::OpLabel) {
            label = words[1];
            break;
        }
    }
    if (label == None) {
        fprintf(stderr, "Unable to find a label before OpPhi.\n");
        return false;
    }

    uint32_t* words = instructionWords(phi);
    const uint32_t wordCount = wordCountOf(words[0]);
    if (wordCount < 4) {
        words[0] = makeFirstWord(3, spv::OpPhi);
        return true;
    }
    uint32_t kept = 0;
    for (uint32_t position = 3; position + 1 < wordCount; position += 2) {
        const uint32_t value = words[position];
        const uint32_t parent = words[position + 1];
        if (parentBranchesTo(parent, label)) {
            words[3 + 2 * kept] = value;
            words[4 + 2 * kept] = parent;
            kept++;
        } else {
            buffers.resultStack.push_back(value);
        }
    }
    const uint32_t newCount = 3 + 2 * kept;
    words[0] = makeFirstWord(newCount, spv::OpPhi);
    std::fill(words + newCount, words + wordCount, None);
    optimizerReduceResultDegrees();
    return true;
}

void OptimizerContext::optimizerEvaluateTerminator(uint32_t instruction, uint32_t value) {
    uint32_t* words = instructionWords(instruction);
    const uint32_t opcode = opcodeOf(words[0]);
    const uint32_t wordCount = wordCountOf(words[0]);
    const uint32_t selector = words[1];

    if (opcode == spv::OpBranchConditional) {
        const uint32_t survivor = value != 0 ? words[2] : words[3];
        optimizerReduceLabelDegree(value != 0 ? words[3] : words[2]);
        uint32_t* branch = words;
        if (instruction > 0 && !isRemoved(instruction - 1)) {
            uint32_t* previous = instructionWords(instruction - 1);
            if (opcodeOf(previous[0]) == spv::OpSelectionMerge && wordCountOf(previous[0]) == 3) {
                optimizerReduceLabelDegree(previous[1]);
                removeInstruction(instruction);
                branch = previous;
                branch[2] = None;
            }
        }
        if (branch == words) std::fill(words + 2, words + wordCount, None);
        branch[0] = makeFirstWord(2, spv::OpBranch);
        branch[1] = survivor;
    } else {
        uint32_t survivor = words[2];
        if (wordCount >= 4) {
            uint32_t matched = None;
            for (uint32_t position = 3; position + 1 < wordCount; position += 2) {
                if (words[position] != value) optimizerReduceLabelDegree(words[position + 1]);
                else matched = words[position + 1];
            }
            if (matched != None) {
                optimizerReduceLabelDegree(words[2]);
                survivor = matched;
            }
        }
        std::fill(words + 3, words + wordCount, None);
        words[0] = makeFirstWord(3, spv::OpSwitch);
        words[1] = shader.defaultSwitchOpConstantInt;
        words[2] = survivor;
        buffers.instructionOutDegrees[definitionOf(shader.defaultSwitchOpConstantInt)]++;
    }

    buffers.resultStack.push_back(selector);
    optimizerReduceResultDegrees();
}

void OptimizerContext::optimizerReduceLabelDegree(uint32_t startLabel) {
    std::vector<uint32_t>& labels = buffers.labelStack;
    labels.push_back(startLabel);
    while (!labels.empty()) {
        const uint32_t label = definitionOf(labels.back());
        labels.pop_back();
        if (label == None) continue;
        uint32_t& inDegree = buffers.instructionInDegrees[label];
        if (inDegree == 0 || --inDegree > 0) continue;

        // Nothing reaches the block any more: remove it up to and including its terminator.
        for (uint32_t instruction = label; instruction < shader.instructions.size(); instruction++) {
            if (isRemoved(instruction)) continue;
            const uint32_t* words = instructionWords(instruction);
            const uint32_t opcode = opcodeOf(words[0]);
            if (detail::isMergeOrBranch(opcode))
                detail::forEachLabel(words, wordCountOf(words[0]),
                                     [&](uint32_t position) { labels.push_back(words[position]); });
            pushIdOperands(instruction);
            removeInstruction(instruction);
            if (detail::isTerminator(opcode)) break;
        }
    }
    optimizerReduceResultDegrees();
}

void OptimizerContext::optimizerReduceResultDegrees() {
    std::vector<uint32_t>& stack = buffers.resultStack;
    while (!stack.empty()) {
        const uint32_t instruction = definitionOf(stack.back());
        stack.pop_back();
        if (instruction == None || isRemoved(instruction)) continue;
        uint32_t& outDegree = buffers.instructionOutDegrees[instruction];
        if (outDegree == 0 || --outDegree > 0) continue;
        pushIdOperands(instruction);
        removeInstruction(instruction);
    }
}

void OptimizerContext::pack(bool stripDebug, std::vector<uint8_t>& optimizedData) const {
    const std::vector<uint32_t>& words = buffers.words;
    size_t packedWords = std::min<size_t>(5, words.size());
    optimizedData.resize(words.size() * 4);
    uint8_t* out = optimizedData.data();
    memcpy(out, words.data(), packedWords * 4);
    for (const Instruction& instruction : shader.instructions) {
        const uint32_t first = words[instruction.wordIndex];
        if (first == None) continue;
        const uint32_t opcode = opcodeOf(first);
        if (stripDebug && (opcode == spv::OpSource || opcode == spv::OpName || opcode == spv::OpMemberName)) continue;
        const uint32_t count = wordCountOf(first);
        memcpy(out + packedWords * 4, &words[instruction.wordIndex], size_t(count) * 4);
        packedWords += count;
    }
    optimizedData.resize(packedWords * 4);
}

} // namespace

bool Optimizer::run(const Shader& shader, const SpecConstant* newSpecConstants, uint32_t newSpecConstantCount,
                    std::vector<uint8_t>& optimizedData, Options options) {
    OptimizerContext context(shader, runBuffers);
    if (!context.patchConstants(newSpecConstants, newSpecConstantCount)) return false;
    if (options.removeDeadCode && !context.evaluateAndRemoveDeadCode()) return false;
    if (!context.compactPhis()) return false;
    context.pack(options.removeDeadCode, optimizedData);
    return true;
}

} // namespace spvspec
