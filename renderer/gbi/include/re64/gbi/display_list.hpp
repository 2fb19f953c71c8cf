#pragma once

// One display-list command as it lies in the RDRAM image, and the shapes of the functions that the
// command tables hold.
//
// Command functions get the display-list sink (display_list_sink.hpp) and a pointer to the cursor, which points at the command
// being executed inside the RDRAM image. A function may move the cursor forward to consume further
// records (leaving it on the last one it consumed) or anywhere to jump; the interpreter then steps
// one record forward, so a jump to A sets the cursor to the record before A. A null cursor ends the
// walk of the current task.

#include <cstdint>

namespace RE64 {

class DisplayListSink;

struct DisplayList {
    // Both words in host order: the console's big-endian word as a host integer.
    uint32_t w0 = 0;
    uint32_t w1 = 0;

    uint32_t opcode() const { return w0 >> 24; }
    // The field of `width` bits starting at bit `shift` of w0 (p0) or w1 (p1).
    uint32_t p0(uint8_t shift, uint8_t width) const { return field(w0, shift, width); }
    uint32_t p1(uint8_t shift, uint8_t width) const { return field(w1, shift, width); }

private:
    static uint32_t field(uint32_t word, uint8_t shift, uint8_t width) {
        const uint32_t shifted = shift >= 32 ? 0u : word >> shift;
        const uint32_t mask = width >= 32 ? 0xFFFFFFFFu : ((1u << width) - 1u);
        return shifted & mask;
    }
};

static_assert(sizeof(DisplayList) == 8);

using GBIFunction = void (*)(DisplayListSink* sink, DisplayList** dl);
// Run when a task starts with a microcode, or when a load-microcode command switches to it.
using GBIResetFunction = void (*)(DisplayListSink* sink);

} // namespace RE64
