#pragma once

// The hooks that exist only for the diagnostics (each does nothing without its variable), except
// that the action-move hook also clears the controller's action travel when the action is not in
// progress. All run on the game thread.

#include <cstdint>
#include <string>

#include "recomp.h"

namespace dwg::enhancements {

// Per-trace caps and the guest words the traces read.
inline constexpr uint32_t sprite_trace_line_cap = 65536;
inline constexpr uint32_t animation_trace_line_cap = 20000;
inline constexpr uint32_t refraction_trace_line_cap = 64;
inline constexpr size_t traced_pickup_object_cap = 64;

inline constexpr uint32_t sprite_trace_mode_byte = 0x800A51B0u; // the traces run while it is 16
inline constexpr uint32_t current_level_half = 0x800A323Cu;
inline constexpr uint32_t sprite_matrix_word = 0x800F2CCCu;
inline constexpr uint32_t animation_active_word = 0x800A74BCu;
inline constexpr uint32_t animation_groups_word = 0x800A74D4u;
inline constexpr uint32_t animation_script_clock_word = 0x800A74D8u;
inline constexpr uint32_t refraction_table_word = 0x800FEAA0u;
inline constexpr uint32_t refraction_framebuffer_word = 0x800FECB0u;

// Forgets the calling thread's diagnostic state and the process-wide line counters.
void reset_diagnostic_state();

// The game's mainGetGameCharacter (a0 = player index, a1 = character number; v0 = the character's
// record), through which the all-weapons test finds the character; the program sets it to the game
// module's forwarder when the module is registered. Null until then: the test then changes nothing.
void set_game_character_lookup(recomp_func_t* lookup);

// The first byte-exact copy of `text` with its terminating zero in guest memory within 64 KiB of
// `near` (never past the end of guest memory), as a KSEG0 address; 0 when there is none, the text
// is empty or `near` is outside guest memory.
uint32_t find_guest_text_copy(const uint8_t* rdram, uint32_t near, const std::string& text);
// Where the long-text test takes its text: the game definitions' long pickup label unless a test
// installs another. nullptr restores the definitions.
using LongTextSource = std::string (*)();
void set_long_text_source(LongTextSource source);

} // namespace dwg::enhancements

extern "C" {

// func_overlay_14_00E01AD8_1F0F430 before a queued pickup message is drawn (x a1, y a2, text a3):
// the draw line, the long-text test's replacement (to a3 and the stack word sp + 0xF8) and the
// pickup capture.
void dwg_trace_queued_message_draw(uint8_t* rdram, recomp_context* ctx);

// frontSingleInstruments after the HUD's end (player s1): with DWG_HUD_ALL_WEAPONS_TEST every weapon,
// its count and the game's all-weapons flag at every HUD frame, 750 rounds of each once per thread.
void dwg_prepare_weapon_panel_test(uint8_t* rdram, recomp_context* ctx);

// The action routines before they move the object (player s0, the move vector a1..a3): clears the
// controller's travel when the action is not in progress; with DWG_ACTION_TRACE prints the move.
void dwg_trace_modern_action_move(uint8_t* rdram, recomp_context* ctx, uint32_t player);

// The airborne handlers where the jump's target is taken (player s0, the target's float bits and the
// handler's timestep bits): with DWG_ACTION_TRACE and the action in progress, prints the target. Only
// looks: the travel is left as it is.
void dwg_trace_modern_action_target(uint8_t* rdram, recomp_context* ctx, uint32_t player, uint32_t target,
                                    uint32_t timestep);

// func_8000B3DC (phase 1, object s0) and camDoSprite (phase 0, object s1, command v1).
void dwg_trace_sprite_producer(uint8_t* rdram, recomp_context* ctx, uint32_t phase);
// animseqUpdate: phase 0 records the start and the step (a0), phase 1 prints.
void dwg_trace_animation_clock(uint8_t* rdram, recomp_context* ctx, uint32_t phase);
// refractInit (phase 0) and refractOutputAssembler (phase 1, buffer t9, scratch t4).
void dwg_trace_refraction(uint8_t* rdram, recomp_context* ctx, uint32_t phase);
// The pickup controllers (object a0, return address ra): the first sight of each object.
void dwg_trace_pickup_object(uint8_t* rdram, recomp_context* ctx, uint32_t controller_kind);

// healthPickupControl at its gate (pickup s0, candidate number a2, part result v0, the candidate's
// record in the word at sp + 0x44): with DWG_SHARD_TRACE a line while the candidate is within 64.
void dwg_trace_health_pickup_gate(uint8_t* rdram, recomp_context* ctx);

// The airborne handlers' entry (phase 0: object a0, player a1) and exit (phase 1: object at
// sp + 0x58, player s0) and their animation helpers (phase 2: object t0, phase 3: object at
// sp + 0x20; player s1), for character 0 or 1: the high-fall injection, the landing lines and the
// landing capture.
void dwg_trace_character_landing(uint8_t* rdram, recomp_context* ctx, uint32_t character, uint32_t phase);

} // extern "C"
