#pragma once

// Extended commands and hook records for test lists, beside the microcode families' encoders.
// Records are written by hand from plain fields, so a test states the wire format it expects.

#include "list_assembler.hpp"

#include "re64/gbi/gbi.hpp"

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace re64_test::dl {

// The hook command under a table's no-op opcode: w0 = opcode | magic, w1 = operation << 28 | argument.
namespace hook {
constexpr uint32_t F3DNoOp = 0x00, F3DEX2NoOp = 0xE0;
constexpr uint32_t Magic = 0x525464;
Command record(uint32_t noOpOpcode, uint32_t operation, uint32_t argument);
Command version(uint32_t noOpOpcode, uint32_t address);
Command enable(uint32_t noOpOpcode, uint32_t prefix);
Command disable(uint32_t noOpOpcode);
Command call(uint32_t noOpOpcode, uint32_t address);
Command branch(uint32_t noOpOpcode, uint32_t address);
Command pushScope(uint32_t noOpOpcode, uint32_t prefix);
Command popScope(uint32_t noOpOpcode);
} // namespace hook

// Extended commands under a prefix opcode: R1 = (prefix << 24 | sub-opcode, w1), then the records
// behind it as given.
namespace ext {
Command command(uint32_t prefix, uint32_t subOpcode, uint32_t w1, std::initializer_list<RE64::DisplayList> more = {});
// A record of four signed 16-bit fields: w0 = a:b, w1 = c:d (corners, offsets or texture steps).
RE64::DisplayList halves(int32_t a, int32_t b, int32_t c, int32_t d);
// The settings word (R2 w0) of a matrix-group command, fields in record order.
struct GroupSettings {
    uint32_t push = 0, projection = 0, decompose = 0, position = 0, rotation = 0, scale = 0, skew = 0,
             perspective = 0, vertex = 0, tile = 0, ordering = 0, editable = 0, aspect = 0, texcoord = 0,
             lookAt = 0;
};
uint32_t groupSettingsWord(const GroupSettings& s);
} // namespace ext

// The two table styles the hook travels under, with the commands a test list needs around it.
struct TableStyle {
    const char* name;
    RE64::GBIFamily family;
    uint32_t noOp;
    Command (*end)();
    Command (*setGeometryBits)(uint32_t bits);
    Command (*rdpHalf1)(uint32_t value);
    uint32_t pushMask; // the matrix command's push bit in the table's sense
};
// F3D (no-op 0x00) and F3DEX2 (no-op 0xE0).
const std::vector<TableStyle>& tableStyles();

} // namespace re64_test::dl
