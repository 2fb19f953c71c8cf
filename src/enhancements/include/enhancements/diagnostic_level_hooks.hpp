#pragma once

// A diagnostic only: DWG_DIAGNOSTIC_LEVEL="level,character,arrival,mode[,group]" makes the game
// change to that level once per process, after 30 consecutive passes of its main loop in stable
// gameplay. The hook only decides and fills the registers; the recompiler configuration's inserted
// text then calls the game's own level change and animation-group routines on the same copy of the
// register context, so the game's own context is never touched. A malformed value, a level table
// of another size or an unusable stack end the program with one line.

#include <cstdint>

#include "recomp.h"

namespace dwg::enhancements {

namespace diagnostic_level_words {
inline constexpr uint32_t frontend_mode = 0x800A51B0u;  // byte: 16 in stable gameplay
inline constexpr uint32_t level_loading = 0x800A3294u;  // byte: must be 0
inline constexpr uint32_t gameplay_mode = 0x800FD7C4u;  // word: must be 0
inline constexpr uint32_t level_count = 0x800FB124u;    // word: entries of the game's level table
inline constexpr uint32_t current_level = 0x800A323Cu;  // halfword: the level being played
} // namespace diagnostic_level_words

inline constexpr uint32_t diagnostic_level_table_count = 412;
inline constexpr uint32_t diagnostic_level_stable_passes = 30;

} // namespace dwg::enhancements

extern "C" {

// func_800457F4 (the main loop), on a copy of the game's context. Returns 1 once, with a0..a3 =
// level, character, arrival, mode and t0 = group in the copy and a "DWG_A7_NATIVE_LEVEL_REQUEST"
// line on stderr; 0 otherwise.
int dwg_prepare_diagnostic_level_transition(uint8_t* rdram, recomp_context* ctx);

} // extern "C"
