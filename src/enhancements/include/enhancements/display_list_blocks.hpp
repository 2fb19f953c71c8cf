#pragma once

// The fixed blocks that more than one hook writes, each one unit: written whole at a display-list
// cursor or not at all (display_list_cursor.hpp). A closing block goes in only after its opening
// block did.

#include <array>
#include <cstdint>

#include "enhancements/display_list_commands.hpp"

namespace dwg::enhancements {

// Scope open; uiAlphaScope enter (1) or leave (0); scope close. 24 bytes.
std::array<NativeGfxCommand, 3> ui_alpha_scope_block(bool enter);

// The HUD scopes' layout: the single-player HUD and weapon panel content, the health HUD (anchored
// at the bottom) and the companion HUD (centred, not aligned).
enum class HudVariant { single_player, health, companion };

// Scope open; pushScissor; a full-height scissor from the left to the right edge; its alignment;
// setRectAspect keep-artwork; the variant's draw scale, rectangle and viewport alignment; and the
// load of HUD viewport `viewport_index`. 112 bytes.
std::array<NativeGfxCommand, 14> hud_layout_block(HudVariant variant, uint32_t viewport_index);

// Ends a HUD layout: every alignment back to unaligned, popScissor, scope close. 88 bytes.
std::array<NativeGfxCommand, 11> layout_reset_block();

// Scope open; pushScissor; a scissor over the whole width and screen_height rows; setRectAspect
// `aspect`. 40 bytes.
std::array<NativeGfxCommand, 5> transition_open_block(uint32_t screen_height, RectAspect aspect);
// The transition's aspect: keep the artwork for transition kind 5, cover the viewport for the rest.
RectAspect transition_aspect(uint32_t kind);
// setRectAspect automatic; popScissor; scope close. 24 bytes.
std::array<NativeGfxCommand, 3> transition_close_block();

// Enables the prefix for the rest of the task and marks the scene as gameplay or not. 16 bytes.
std::array<NativeGfxCommand, 2> projection_enable_block(bool gameplay);

// Scope open; setRefreshRate 60 / cadence; setNearClipping on; scope close. 32 bytes. The cadence
// (VI ticks per presented frame, 1..3) is checked by the caller.
std::array<NativeGfxCommand, 4> frame_pacing_block(uint32_t cadence);

// The change-weapon panel's projected part: scope open; pushScissor; pushViewport; a full-height
// scissor from the left edge to the right one; setRectAspect keep-artwork; setDrawScale unscaled;
// rectangles and the viewport aligned left, one pixel in; the load of HUD viewport
// `viewport_index`. 96 bytes.
std::array<NativeGfxCommand, 12> weapon_panel_open_block(uint32_t viewport_index);
// popViewport; popScissor; scope close. 24 bytes.
std::array<NativeGfxCommand, 3> weapon_panel_close_block();

// The queued pickup message's text alignment: setRectAspect keep-artwork; rectangles aligned left,
// one pixel in. 24 bytes.
std::array<NativeGfxCommand, 3> pickup_text_align_block();

// The weapon-selection overlay's scissor scope: scope open; pushScissor; the scissor aligned left
// (40 bytes); and its close: the scissor alignment back to unaligned; popScissor; scope close (40).
std::array<NativeGfxCommand, 5> weapon_selection_open_block();
std::array<NativeGfxCommand, 5> weapon_selection_close_block();

// Guidance text: scope open; pushScissor; setRectAspect keep-artwork; setDrawScale unscaled and
// anchored bottom-left; rectangles aligned left; the scissor aligned to both edges; a full-height
// scissor (88 bytes). Its close: popScissor; scope close (16).
std::array<NativeGfxCommand, 11> guidance_open_block();
std::array<NativeGfxCommand, 2> guidance_close_block();

// Starfield batch: scope open; setRectBatch 1 (16 bytes); and setRectBatch 0; scope close (16).
std::array<NativeGfxCommand, 2> starfield_open_block();
std::array<NativeGfxCommand, 2> starfield_close_block();

// Where the HUD viewport records lie, physically, 16 bytes each.
inline constexpr uint32_t hud_viewports_physical = 0x000A3008u;

} // namespace dwg::enhancements
