#pragma once

// An independent reader of the extended display-list commands that hooks write, for tests: it walks
// a stream of 8-byte commands as the renderer's extended set would and reports every defect instead
// of stopping at the first. It knows the hook command's operations 1 (enable), 5 (open scope) and 6
// (close scope), the length of each sub-opcode the hooks write, the push/pop pairing of every
// state kind (at most 16 saved entries each), the uiAlphaScope nesting (0..16), and what a stream
// leaves open at its end. Written from the wire format alone; it shares no code with the writers.

#include "guest_memory.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace hook_harness {

struct StreamCommand {
    uint32_t w0 = 0;
    uint32_t w1 = 0;
};

enum class StepKind { enable, open_scope, close_scope, extended, other };

// One command as read (an extended command's further words belong to its step).
struct Step {
    size_t index = 0; // of the step's first command in the stream
    StepKind kind = StepKind::other;
    uint32_t sub_opcode = 0;
    uint32_t commands = 1;
    uint32_t scope_depth = 0; // after the step
    bool prefix_active = false; // after the step
};

struct StreamReport {
    std::vector<std::string> defects;
    std::vector<Step> steps;
    bool balanced() const { return defects.empty(); }
};

StreamReport check_stream(std::span<const StreamCommand> commands);

// The commands of guest memory from `first` up to `end` (guest addresses, 8-byte steps).
std::vector<StreamCommand> read_stream(GuestMemory& memory, uint32_t first, uint32_t end);

// setDrawScale's operand as the renderer reads it: scale 0 is 256, a horizontal anchor above 2048
// is 2048, vertical anchor 3 is 1.
struct DrawScale {
    uint32_t scale = 0;
    uint32_t horizontal_anchor = 0;
    uint32_t vertical_anchor = 0;
    bool operator==(const DrawScale&) const = default;
};
DrawScale read_draw_scale(uint32_t w1);

} // namespace hook_harness
