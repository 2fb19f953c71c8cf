#include "spvspec/shader.hpp"

#include <algorithm>
#include <cstdio>

#include "opcodes.hpp"

namespace spvspec {

using detail::opcodeOf;
using detail::wordCountOf;

namespace {

constexpr uint32_t magicNumber = 0x07230203;
constexpr uint32_t maxVersion = 0x10600;
constexpr size_t headerWords = 5;

} // namespace

Shader::Shader(const void* data, size_t size) { parse(data, size); }

bool Shader::parse(const void* data, size_t size) {
    clear();
    return parseWords(data, size) && process() && sort();
}

void Shader::clear() {
    spirvWords = nullptr;
    spirvWordCount = 0;
    instructions.clear();
    instructionInDegrees.clear();
    instructionOutDegrees.clear();
    instructionOrder.clear();
    results.clear();
    specializations.clear();
    decorations.clear();
    phis.clear();
    listNodes.clear();
    defaultSwitchOpConstantInt = None;
}

uint32_t Shader::addToList(uint32_t instructionIndex, uint32_t nextListIndex) {
    listNodes.push_back({instructionIndex, nextListIndex});
    return uint32_t(listNodes.size() - 1);
}

void Shader::addEdge(uint32_t fromInstruction, uint32_t toInstruction) {
    Instruction& from = instructions[fromInstruction];
    from.adjacentListIndex = addToList(toInstruction, from.adjacentListIndex);
}

bool Shader::parseWords(const void* data, size_t size) {
    spirvWords = static_cast<const uint32_t*>(data);
    spirvWordCount = size / 4;
    if (size < headerWords * 4) {
        fprintf(stderr, "Not enough words in SPIR-V.\n");
        return false;
    }
    if (spirvWords[0] != magicNumber) {
        fprintf(stderr, "Invalid SPIR-V Magic Number on header.\n");
        return false;
    }
    if (spirvWords[1] > maxVersion) {
        fprintf(stderr, "SPIR-V Version is too new for the library. Max version for the library is 0x%X.\n", maxVersion);
        return false;
    }
    // The result table is sized by the bound, so an absurd bound must not become a huge allocation.
    const uint32_t idBound = spirvWords[3];
    if (idBound > MaxIdBound) {
        fprintf(stderr, "SPIR-V Parsing error. ID bound %u is above the limit of %u.\n", idBound, MaxIdBound);
        return false;
    }
    results.assign(idBound, Result{});

    for (size_t wordIndex = headerWords; wordIndex < spirvWordCount;) {
        const uint32_t* words = spirvWords + wordIndex;
        const uint32_t wordCount = wordCountOf(words[0]);
        const uint32_t opcode = opcodeOf(words[0]);
        // A zero count would never advance and a long one would read past the module.
        if (wordCount == 0 || wordCount > spirvWordCount - wordIndex) {
            fprintf(stderr, "SPIR-V Parsing error. Instruction at word %zu has an invalid word count %u.\n", wordIndex,
                    wordCount);
            return false;
        }
        const uint32_t instructionIndex = uint32_t(instructions.size());
        bool hasResult = false;
        bool hasResultType = false;
        spv::HasResultAndType(spv::Op(opcode), &hasResult, &hasResultType);
        if (hasResult) {
            const uint32_t resultPosition = hasResultType ? 2 : 1;
            if (resultPosition >= wordCount) {
                fprintf(stderr, "SPIR-V Parsing error. Instruction at word %zu has an invalid word count %u.\n",
                        wordIndex, wordCount);
                return false;
            }
            const uint32_t resultId = words[resultPosition];
            if (resultId >= idBound) {
                fprintf(stderr, "SPIR-V Parsing error. Invalid Result ID: %u.\n", resultId);
                return false;
            }
            results[resultId].instructionIndex = instructionIndex;
        }
        if (opcode == spv::OpDecorate || opcode == spv::OpMemberDecorate) decorations.push_back({instructionIndex});
        else if (opcode == spv::OpPhi) phis.push_back({instructionIndex});
        instructions.push_back({uint32_t(wordIndex), None});
        wordIndex += wordCount;
    }
    return true;
}

bool Shader::checkedDefinition(uint32_t id, const char* invalidMessage, uint32_t& instructionIndex) const {
    if (id >= results.size() || results[id].instructionIndex == None) {
        fprintf(stderr, invalidMessage, id);
        return false;
    }
    instructionIndex = results[id].instructionIndex;
    return true;
}

bool Shader::process() {
    bool hasSwitch = false;
    for (uint32_t index = 0; index < instructions.size(); index++) {
        const uint32_t* words = spirvWords + instructions[index].wordIndex;
        const uint32_t wordCount = wordCountOf(words[0]);
        const uint32_t opcode = opcodeOf(words[0]);
        if (!detail::isSupported(opcode)) {
            fprintf(stderr, "%s is not supported yet.\n", detail::opcodeName(opcode));
            return false;
        }

        bool hasResult = false;
        bool hasResultType = false;
        spv::HasResultAndType(spv::Op(opcode), &hasResult, &hasResultType);
        if (hasResultType) {
            const uint32_t typeId = words[1];
            if (typeId >= results.size()) {
                fprintf(stderr, "SPIR-V Parsing error. Invalid Type ID: %u.\n", typeId);
                return false;
            }
            uint32_t typeInstruction = None;
            if (!checkedDefinition(typeId, "SPIR-V Parsing error. Result %u is not valid.\n", typeInstruction))
                return false;
            addEdge(typeInstruction, index);
            if (opcode == spv::OpConstant && defaultSwitchOpConstantInt == None &&
                opcodeOf(spirvWords[instructions[typeInstruction].wordIndex]) == spv::OpTypeInt)
                defaultSwitchOpConstantInt = words[2];
        }

        bool operandsValid = true;
        detail::forEachIdOperand(words, wordCount, [&](uint32_t position) {
            if (!operandsValid) return;
            const uint32_t id = words[position];
            if (id >= results.size()) {
                fprintf(stderr, "SPIR-V Parsing error. Invalid Operand ID: %u.\n", id);
                operandsValid = false;
                return;
            }
            uint32_t definition = None;
            if (!checkedDefinition(id, "SPIR-V Parsing error. Result %u is not valid.\n", definition)) {
                operandsValid = false;
                return;
            }
            addEdge(definition, index);
        });
        if (!operandsValid) return false;

        switch (spv::Op(opcode)) {
        case spv::OpDecorate:
            if (wordCount > 2 && words[2] == spv::DecorationSpecId) {
                uint32_t target = None;
                if (!checkedDefinition(words[1], "SPIR-V Parsing error. Invalid Operand ID: %u.\n", target))
                    return false;
                if (wordCount < 4) {
                    fprintf(stderr, "SPIR-V Parsing error. Instruction at word %u has an invalid word count %u.\n",
                            instructions[index].wordIndex, wordCount);
                    return false;
                }
                // `specializations` is indexed by the ID, so it must stay a small number.
                const uint32_t specId = words[3];
                if (specId > MaxSpecId) {
                    fprintf(stderr, "SPIR-V Parsing error. Specialization ID %u is above the limit of %u.\n", specId,
                            MaxSpecId);
                    return false;
                }
                if (specializations.size() <= specId) specializations.resize(size_t(specId) + 1);
                specializations[specId] = {target, index};
            }
            break;
        case spv::OpPhi:
            for (uint32_t position = 4; position < wordCount; position += 2) {
                uint32_t parent = None;
                if (!checkedDefinition(words[position], "SPIR-V Parsing error. Invalid Parent ID: %u.\n", parent))
                    return false;
                addEdge(parent, index);
            }
            break;
        default:
            if (detail::isMergeOrBranch(opcode)) {
                bool labelsValid = true;
                detail::forEachLabel(words, wordCount, [&](uint32_t position) {
                    uint32_t label = None;
                    if (!labelsValid) return;
                    if (!checkedDefinition(words[position], "SPIR-V Parsing error. Invalid Operand ID: %u.\n", label)) {
                        labelsValid = false;
                        return;
                    }
                    addEdge(index, label);
                });
                if (!labelsValid) return false;
                hasSwitch |= opcode == spv::OpSwitch;
            }
            break;
        }
    }
    if (hasSwitch && defaultSwitchOpConstantInt == None) {
        fprintf(stderr, "Unable to find an OpConstantInt to use as replacement for switches. Adding this instruction "
                        "automatically is not supported yet.\n");
        return false;
    }
    return true;
}

bool Shader::sort() {
    const size_t count = instructions.size();
    instructionInDegrees.assign(count, 0);
    instructionOutDegrees.assign(count, 0);
    for (size_t index = 0; index < count; index++) {
        for (uint32_t node = instructions[index].adjacentListIndex; node != None; node = listNodes[node].nextListIndex) {
            instructionOutDegrees[index]++;
            instructionInDegrees[listNodes[node].instructionIndex]++;
        }
    }

    // Kahn's algorithm; an instruction's level is final when it leaves the stack, since everything it
    // depends on left before it.
    std::vector<uint32_t> remainingInDegrees = instructionInDegrees;
    std::vector<uint32_t> levels(count, 0);
    std::vector<uint32_t> stack;
    stack.reserve(count);
    for (size_t index = 0; index < count; index++)
        if (remainingInDegrees[index] == 0) stack.push_back(uint32_t(index));
    std::vector<InstructionSort> sorted;
    sorted.reserve(count);
    while (!stack.empty()) {
        const uint32_t index = stack.back();
        stack.pop_back();
        sorted.push_back({index, levels[index]});
        for (uint32_t node = instructions[index].adjacentListIndex; node != None; node = listNodes[node].nextListIndex) {
            const uint32_t dependant = listNodes[node].instructionIndex;
            levels[dependant] = std::max(levels[dependant], levels[index] + 1);
            if (--remainingInDegrees[dependant] == 0) stack.push_back(dependant);
        }
    }
    if (sorted.size() < count) {
        fprintf(stderr, "Sorting shader failed, possibly due to a cyclic dependency in the instruction graph (possibly "
                        "from loop operations).\n");
        return false;
    }
    std::sort(sorted.begin(), sorted.end(), [](const InstructionSort& a, const InstructionSort& b) {
        return a.instructionLevel != b.instructionLevel ? a.instructionLevel < b.instructionLevel
                                                        : a.instructionIndex < b.instructionIndex;
    });
    instructionOrder.resize(count);
    for (size_t i = 0; i < count; i++) instructionOrder[i] = sorted[i].instructionIndex;
    return true;
}

} // namespace spvspec
