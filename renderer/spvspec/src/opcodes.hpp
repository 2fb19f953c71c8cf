#pragma once

// What the specialiser knows of each opcode: whether it is supported, where its ID operands sit,
// which labels a merge or branch names, and the SPIR-V name used in messages.

#include <cstdint>

#define SPV_ENABLE_UTILITY_CODE
#include <spirv/unified1/spirv.hpp>

namespace spvspec::detail {

inline uint32_t opcodeOf(uint32_t firstWord) { return firstWord & 0xFFFFu; }
inline uint32_t wordCountOf(uint32_t firstWord) { return firstWord >> 16; }
inline uint32_t makeFirstWord(uint32_t wordCount, spv::Op op) { return (wordCount << 16) | uint32_t(op); }

bool isSupported(uint32_t opcode);
bool isTerminator(uint32_t opcode);
bool isMergeOrBranch(uint32_t opcode);

// The SPIR-V name of an opcode ("OpSpecConstantOp"), or "Unknown opcode".
const char* opcodeName(uint32_t opcode);

// Calls `visit(position)` for each word of the instruction at `words` (its word count `wordCount`)
// that holds an ID operand, in order. Labels of branches are not operands (see forEachLabel).
template <typename Visit>
void forEachIdOperand(const uint32_t* words, uint32_t wordCount, Visit&& visit);

// Calls `visit(position)` for each word naming a label of a merge or branch instruction.
template <typename Visit>
void forEachLabel(const uint32_t* words, uint32_t wordCount, Visit&& visit) {
    switch (spv::Op(opcodeOf(words[0]))) {
    case spv::OpLoopMerge:
        for (uint32_t p = 1; p < 3 && p < wordCount; p++) visit(p);
        break;
    case spv::OpSelectionMerge:
    case spv::OpBranch:
        if (wordCount > 1) visit(1u);
        break;
    case spv::OpBranchConditional:
        for (uint32_t p = 2; p < 4 && p < wordCount; p++) visit(p);
        break;
    case spv::OpSwitch:
        for (uint32_t p = 2; p < wordCount; p += 2) visit(p);
        break;
    default:
        break;
    }
}

struct OperandRow {
    uint32_t start = 0;
    uint32_t count = 0; // AllOperands: to the end of the instruction
    uint32_t stride = 1;
    uint32_t skip = NoSkip; // iteration that holds a literal instead of an ID
    bool skipString = false;

    static constexpr uint32_t AllOperands = 0xFFFFFFFFu;
    static constexpr uint32_t NoSkip = 0xFFFFFFFFu;
};

// The ID-operand layout of an opcode; count 0 when it has none.
OperandRow operandRow(uint32_t opcode);

template <typename Visit>
void forEachIdOperand(const uint32_t* words, uint32_t wordCount, Visit&& visit) {
    const OperandRow row = operandRow(opcodeOf(words[0]));
    uint32_t position = row.start;
    for (uint32_t i = 0; (row.count == OperandRow::AllOperands || i < row.count) && position < wordCount; i++) {
        if (i == row.skip) {
            if (!row.skipString) {
                position += 1;
                continue;
            }
            // A literal string: its bytes and the terminating zero, filling whole words.
            while (position < wordCount && (words[position] >> 24) != 0) position++;
            position++;
            continue;
        }
        visit(position);
        position += row.stride;
    }
}

} // namespace spvspec::detail
