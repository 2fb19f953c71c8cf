#pragma once

#include <cstddef>
#include <cstdint>

namespace spvspec::detail {

struct OpcodeName {
    uint32_t opcode;
    const char* name;
};

// Sorted by opcode; generated at build time from the SPIR-V grammar.
extern const OpcodeName opcodeNames[];
extern const size_t opcodeNameCount;

} // namespace spvspec::detail
