#pragma once

// Cutscene and travel skipping, and the instant pause menu. With cutscene_skipping on, a skip press
// (any of the button bits 0x1080; 0x1000 is Start) in gameplay becomes a pending skip that the
// sequence routines carry out by reaching their own end count (0x7FFF), so the game finishes the
// sequence through its ordinary cleanup; the press is consumed so the game does not also pause. In
// the character-select travel screen the press becomes an A press. Independently the pause routine
// asks the shared front-end tick for one accelerated menu-frame tick.
//
// Environment, read once: DWG_CUTSCENE_SKIP_TRACE (any value) prints one "DWG_CUTSCENE_SKIP ..."
// line on stderr per skip request; DWG_PAUSE_CAPTURE (any value) asks the installed diagnostic
// capture for a frame at each of the first 64 pause requests.

#include <atomic>
#include <cstdint>

#include "recomp.h"

namespace dwg::enhancements {

// The next menu-frame tick is to be accelerated; set by the pause routine, taken by the tick.
extern std::atomic<bool> instant_pause_menu_tick_requested;

inline constexpr uint32_t max_pause_captures = 64;

// Forgets the pause captures asked for so far, as a new process starts. For tests, between cases of
// one process; the program counts its first 64 for the whole run.
void reset_pause_captures_for_testing();

} // namespace dwg::enhancements

extern "C" {

// The game's main loop (s1 = newly pressed buttons, v0 non-zero for an object cutscene): sets a
// pending skip and clears the skip bits of s1.
void dwg_request_cutscene_skip(uint8_t* rdram, recomp_context* ctx);
// frontCharSelect (v0 = newly pressed buttons): a skip press also presses A (0x8000).
void dwg_request_travel_skip(uint8_t* rdram, recomp_context* ctx);
// animseqUpdate: a0 = 0x7FFF when a sequence skip is pending or the slot has seen this sequence.
void dwg_apply_cutscene_skip(uint8_t* rdram, recomp_context* ctx);
// cutcameraControl: a1 = 0x7FFF when an object skip is pending.
void dwg_apply_object_cutscene_skip(recomp_context* ctx);
// pauseUpdate: asks for one accelerated menu-frame tick.
void dwg_request_instant_pause_menu_tick(uint8_t* rdram, recomp_context* ctx);
// frontMenuFrameTick (a0 = the tick's step): a requested tick steps at least 120; a step of 0 or
// below is left alone, the request taken all the same.
void dwg_apply_instant_pause_menu_tick(uint8_t* rdram, recomp_context* ctx);

} // extern "C"
