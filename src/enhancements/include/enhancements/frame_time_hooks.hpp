#pragma once

// The once-per-frame hook at the point where the game starts a frame's graphics work: it delivers
// the host's pending messages, checks that the game's frame timing and display-list words are what
// the enhancements rely on, tells the renderer the presentation rate through the frame pacing block
// at the head of the frame's display list, reports the game's audio phase, opens the capture of the
// frame's CPU-drawn effects and empties the render metadata of the bank the game is about to fill.
// A failed check ends the program with one line before anything is written.

#include <cstdint>

namespace dwg::enhancements {

// The guest words the frame hook reads besides the arena words of display_list_cursor.hpp.
namespace frame_time_words {
inline constexpr uint32_t frame_interval = 0x800A3374u; // VI ticks per game frame: 1..6 or 12
inline constexpr uint32_t tv_type = 0x80000300u;        // 1 (NTSC)
inline constexpr uint32_t cadence = 0x800FECACu;        // byte: VI ticks per presented frame, 1..3
} // namespace frame_time_words

// The checks and the frame pacing block at the arena cursor (which then advances by 32 bytes);
// returns the reason a check failed, with nothing written, or null.
const char* try_publish_native_frame_time(uint8_t* rdram);

// Empties the camera samples and matrix generations of `bank` (0 or 1) and marks both complete.
void reset_display_list_bank(uint32_t bank);

} // namespace dwg::enhancements

extern "C" {

// func_80044938, once per game frame. On a failed check prints "DWG native frame time: <reason>
// ticks=%d cadence=%u ntsc=%d bank=%d capacity=%d" and exits with status 1.
void dwg_publish_native_frame_time(uint8_t* rdram);

} // extern "C"
