#pragma once

// HUD and 2D layout scopes. The game lays out its HUD, pickup messages, guidance text, screen clears,
// fades and starfields for a 320 by 240 picture; these hooks, inserted into its drawing routines,
// bracket those draws with extended display-list commands so that the renderer keeps the HUD at its
// native proportions anchored to an edge, widens fills to the whole physical viewport and batches
// rectangles. Each opening block goes in whole or not at all; a scope's closing block is written
// only when its opening block went in, so the renderer never meets a close without an open. The
// scope state is thread-local to the guest thread that draws and at rest between frames.

#include <cstdint>

#include "recomp.h"

namespace dwg::enhancements {

// The scope state that the enhancements sidecar carries (the calling thread's).
struct LayoutScopeState {
    bool weapon_panel_scope_active = false;         // the weapon panel's projected part is open
    bool weapon_panel_content_scope_active = false; // its content part (a HUD layout) is open
    uint32_t weapon_panel_display_list_start = 0;
    uint32_t weapon_panel_content_display_list_start = 0;
    bool queued_pickup_text_scope_active = false;
    bool queued_pickup_text_aligned = false;
    uint32_t hud_number_filter_saved = 0;
    bool hud_number_filter_active = false;
    bool physical_transition_scope_active = false;
    uint32_t physical_transition_kind = 0;
    uint32_t physical_transition_native_start = 0;
    bool weapon_selection_scissor_scope_active = false;
    bool operator==(const LayoutScopeState&) const = default;
};

LayoutScopeState layout_scope_state();
// Installs a saved state on the calling thread. The written flags of the HUD layout, guidance and
// starfield scopes are not part of it and are cleared: they are at rest between frames.
void restore_layout_scope_state(const LayoutScopeState& state);
// Whether every scope of the calling thread is closed, the written flags included.
bool layout_scopes_at_rest();

// The points where the HUD and control diagnostics attach; `a`, `b` and `c` are the point's values
// (weapon panel: the start cursors, the content's split as b; weapon selection: character and
// animation x bits and whether its scissor scope is open as c; the overlay's finish: nothing;
// transition: kind, native start and the cursor pointer). None by default.
enum class LayoutTracePoint { weapon_panel_begin, weapon_panel_content, weapon_panel_end, weapon_selection_observed,
                              weapon_selection_finished, transition_begin, transition_end };
using LayoutTrace = void (*)(LayoutTracePoint point, const uint8_t* rdram, const recomp_context* ctx, uint32_t a,
                             uint32_t b, uint32_t c);
void set_layout_trace(LayoutTrace trace);

// The guest words the hooks read.
inline constexpr uint32_t viewport_index_word = 0x800FA634u;
inline constexpr uint32_t sprite_filter_word = 0x800A4E64u;
inline constexpr uint32_t guidance_guard_word = 0x800A6384u;
inline constexpr uint32_t guidance_guard_value = 0x80100960u;
inline constexpr uint32_t loading_fill_bytes[3] = {0x800A35B0u, 0x800A35B4u, 0x800A35B8u};
inline constexpr uint32_t video_mode_byte = 0x800FECA8u;
inline constexpr uint32_t video_modes_word = 0x800A3930u; // + 40 × mode: the mode's screen height
inline constexpr uint32_t fade_halfword = 0x801046EEu;

} // namespace dwg::enhancements

extern "C" {

// HUD layout scopes: the companion, single-player and health variants, each closed by the end hook.
void dwg_begin_companion_hud(uint8_t* rdram, recomp_context* ctx);
void dwg_begin_single_player_hud(uint8_t* rdram, recomp_context* ctx);
void dwg_begin_single_player_health_hud(uint8_t* rdram, recomp_context* ctx);
void dwg_end_single_player_hud(uint8_t* rdram, recomp_context* ctx);

// The change-weapon panel: its projected part, then its content part, then the end of either.
void dwg_begin_single_player_weapon_panel(uint8_t* rdram, recomp_context* ctx);
void dwg_begin_single_player_weapon_panel_content(uint8_t* rdram, recomp_context* ctx);
void dwg_end_single_player_weapon_panel(uint8_t* rdram, recomp_context* ctx);

// Point sampling for the HUD's digits: the sprite filtering word is saved, zeroed, and restored.
void dwg_begin_hud_number_filter(uint8_t* rdram, recomp_context* ctx);
void dwg_end_hud_number_filter(uint8_t* rdram, recomp_context* ctx);

// The queued pickup message: its scissor scope and its text alignment.
void dwg_begin_queued_pickup_scissor(uint8_t* rdram, recomp_context* ctx);
void dwg_align_queued_pickup_text(uint8_t* rdram, recomp_context* ctx);
void dwg_end_queued_pickup_text(uint8_t* rdram, recomp_context* ctx);

// The weapon-selection overlay's scissor scope, opened while its animation x is below 55.
void dwg_observe_weapon_selection_overlay(uint8_t* rdram, recomp_context* ctx, uint32_t character,
                                          uint32_t animation_x_bits);
void dwg_finish_weapon_selection_overlay(uint8_t* rdram, recomp_context* ctx);

// Guidance text, at the cursor held in the guest word that s3 points at.
void dwg_begin_guidance_draw(uint8_t* rdram, recomp_context* ctx);
void dwg_end_guidance_draw(uint8_t* rdram, recomp_context* ctx);

// Transition masks and the full-screen fade (kind 7), widened to the physical viewport. A video mode
// above 11 or a screen height outside 1..8191 ends the process with status 1 after
// "DWG_TRANSITION_VIDEO_FAILURE mode=%u height=%d kind=%u".
void dwg_begin_transition_mask_kind(uint8_t* rdram, uint32_t cursor_pointer, uint32_t kind);
void dwg_begin_transition_mask(uint8_t* rdram, uint32_t cursor_pointer);
void dwg_end_transition_mask(uint8_t* rdram, uint32_t cursor_pointer);
void dwg_begin_fullscreen_fade(uint8_t* rdram, recomp_context* ctx);
void dwg_end_fullscreen_fade(uint8_t* rdram, recomp_context* ctx);

// Starfield rectangles batched, at the cursor that register a1 holds.
void dwg_begin_starfield_batch(uint8_t* rdram, recomp_context* ctx);
void dwg_end_starfield_batch(uint8_t* rdram, recomp_context* ctx);
}
