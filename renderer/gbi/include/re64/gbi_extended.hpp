#pragma once

// The renderer's extended command set: commands that travel under a prefix opcode registered by the
// display list itself. Sub-opcode = w0 bits 23..0 of the first record; the table is process-wide,
// filled by every GBIManager's construction and shared by every interpreter.

#include "re64/display_list.hpp"

#include <array>
#include <cstdint>

namespace RE64 {

struct GBI_EXTENDED {
    static constexpr uint32_t CommandCount = 57;

    static std::array<GBIFunction, CommandCount> Map;
    static uint8_t MapInitialized;

    // Fills Map (again, with the same functions, on later calls) and sets MapInitialized.
    static void initialize();
    // Runs the command at the cursor; an unknown or empty sub-opcode throws
    // "Unsupported extended display-list opcode".
    static void extendedOp(State* state, DisplayList** dl);
    // The number of 8-byte records of the command, with the same test and error as extendedOp.
    static uint32_t commandWords(uint32_t subOpcode);

    // The hook command: the function of the microcode's no-op opcode (0x00 in the F3D-style tables,
    // 0xE0 in the F3DEX2-style ones). Its operations come with the extended command set; until
    // then every hook record is a no-op.
    static void noOpHook(State* state, DisplayList** dl);
    static void noOp(State* state, DisplayList** dl);
    static void print(State* state, DisplayList** dl);
};

} // namespace RE64
