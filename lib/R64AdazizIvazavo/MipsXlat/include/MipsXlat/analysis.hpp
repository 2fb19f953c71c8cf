#pragma once

// Function analysis: one walk over a function's decoded instructions that tracks how each general
// register's value was built, to find the jump tables behind indirect jumps (lui/addiu or a
// global-offset-table load, indexed with addu, loaded with lw, jumped through with jr) and read
// their entries from the code bytes. The walk follows values spilled to and reloaded from $sp
// slots, so it requires non-negative, word-aligned $sp offsets on lw and sw.

#include "MipsXlat/context.hpp"
#include "mipsdecode/instruction.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace MipsXlat {

struct JumpTable {
    uint32_t vram = 0;       // address of the table
    uint32_t addend_reg = 0; // the index register the addu added
    uint32_t rom = 0;        // offset of the table in the Context's rom
    uint32_t lw_vram = 0;    // the lw that loads an entry
    uint32_t addu_vram = 0;  // the addu that indexes the table
    uint32_t jr_vram = 0;    // the jr through the entry
    uint16_t section_index = 0;
    std::optional<uint32_t> got_offset; // gp-relative offset of the table's global-offset-table entry
    std::vector<uint32_t> entries;      // jump targets in table order

    friend bool operator==(const JumpTable&, const JumpTable&) = default;
};

struct FunctionStats {
    std::vector<JumpTable> jump_tables; // in address order after analysis
};

// Fills `stats`. Returns false after printing a message for a misaligned or negative $sp offset on
// lw/sw and for a jump table without entries.
bool analyze_function(const Context& context, const Function& function,
                      const std::vector<mipsdecode::Instruction>& instructions, FunctionStats& stats);

} // namespace MipsXlat
