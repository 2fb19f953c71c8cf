// The HUD's scopes: the HUD layouts, the change-weapon panel, the digits' point sampling, the queued
// pickup message and the weapon-selection overlay, all at the game's global display-list cursor.

#include <array>
#include <bit>
#include <cmath>

#include "enhancements/display_list_blocks.hpp"
#include "enhancements/display_list_cursor.hpp"
#include "guest_memory/guest_memory.hpp"
#include "layout_scopes.hpp"

namespace {

using namespace dwg::enhancements;
namespace guest = dwg::guest;
using layout::scopes;

// The HUD viewport to load, when the game's current index names one of the four.
bool hud_viewport(const uint8_t* rdram, uint32_t& index) {
    index = guest::read_u32(rdram, viewport_index_word);
    return index <= 3;
}

uint32_t global_cursor(const uint8_t* rdram) { return guest::read_u32(rdram, display_list_cursor_word); }

template <size_t N>
bool write_global(uint8_t* rdram, const std::array<NativeGfxCommand, N>& block) {
    return write_block_at(rdram, display_list_cursor_word, block);
}

// One HUD layout open at a time; a begin while one is open writes nothing, so each close has its
// open.
void begin_hud_layout(uint8_t* rdram, HudVariant variant) {
    layout::ThreadScopes& s = scopes();
    uint32_t index = 0;
    if (rdram == nullptr || s.hud_layout_written || !hud_viewport(rdram, index)) {
        return;
    }
    s.hud_layout_written = write_global(rdram, hud_layout_block(variant, index));
}

constexpr uint32_t max_character_offset = 0x7FFF8Fu;
constexpr float weapon_selection_edge = 55.0f;

} // namespace

extern "C" void dwg_begin_companion_hud(uint8_t* rdram, recomp_context*) {
    begin_hud_layout(rdram, HudVariant::companion);
}

extern "C" void dwg_begin_single_player_hud(uint8_t* rdram, recomp_context*) {
    begin_hud_layout(rdram, HudVariant::single_player);
}

extern "C" void dwg_begin_single_player_health_hud(uint8_t* rdram, recomp_context*) {
    begin_hud_layout(rdram, HudVariant::health);
}

extern "C" void dwg_end_single_player_hud(uint8_t* rdram, recomp_context*) {
    layout::ThreadScopes& s = scopes();
    if (rdram == nullptr || !s.hud_layout_written) {
        return;
    }
    write_global(rdram, layout_reset_block());
    s.hud_layout_written = false;
}

extern "C" void dwg_begin_single_player_weapon_panel(uint8_t* rdram, recomp_context* ctx) {
    LayoutScopeState& s = scopes().carried;
    uint32_t index = 0;
    if (rdram == nullptr || s.weapon_panel_scope_active || s.weapon_panel_content_scope_active ||
        !hud_viewport(rdram, index)) {
        return;
    }
    const uint32_t start = global_cursor(rdram);
    if (!write_global(rdram, weapon_panel_open_block(index))) {
        return;
    }
    s.weapon_panel_scope_active = true;
    s.weapon_panel_content_scope_active = false;
    s.weapon_panel_display_list_start = start;
    layout::trace(LayoutTracePoint::weapon_panel_begin, rdram, ctx, start, 0);
}

extern "C" void dwg_begin_single_player_weapon_panel_content(uint8_t* rdram, recomp_context*) {
    LayoutScopeState& s = scopes().carried;
    if (rdram == nullptr || !s.weapon_panel_scope_active || s.weapon_panel_content_scope_active) {
        return;
    }
    write_global(rdram, weapon_panel_close_block());
    s.weapon_panel_scope_active = false;
    s.weapon_panel_content_display_list_start = global_cursor(rdram);
    layout::trace(LayoutTracePoint::weapon_panel_content, rdram, nullptr, s.weapon_panel_display_list_start,
                  s.weapon_panel_content_display_list_start);
    uint32_t index = 0;
    // Open only when its layout went in, so the panel's end closes nothing that is not there.
    s.weapon_panel_content_scope_active =
        hud_viewport(rdram, index) && write_global(rdram, hud_layout_block(HudVariant::single_player, index));
}

extern "C" void dwg_end_single_player_weapon_panel(uint8_t* rdram, recomp_context* ctx) {
    LayoutScopeState& s = scopes().carried;
    if (rdram != nullptr && s.weapon_panel_scope_active) {
        write_global(rdram, weapon_panel_close_block());
    }
    if (rdram != nullptr && s.weapon_panel_content_scope_active) {
        write_global(rdram, layout_reset_block());
    }
    s.weapon_panel_scope_active = false;
    s.weapon_panel_content_scope_active = false;
    layout::trace(LayoutTracePoint::weapon_panel_end, rdram, ctx, s.weapon_panel_display_list_start,
                  s.weapon_panel_content_display_list_start);
    s.weapon_panel_display_list_start = 0;
    s.weapon_panel_content_display_list_start = 0;
}

extern "C" void dwg_begin_hud_number_filter(uint8_t* rdram, recomp_context*) {
    LayoutScopeState& s = scopes().carried;
    if (rdram == nullptr || s.hud_number_filter_active) {
        return;
    }
    // The digits are pixel art: sampled without filtering while they are drawn.
    s.hud_number_filter_saved = guest::read_u32(rdram, sprite_filter_word);
    s.hud_number_filter_active = true;
    guest::write_u32(rdram, sprite_filter_word, 0);
}

extern "C" void dwg_end_hud_number_filter(uint8_t* rdram, recomp_context*) {
    LayoutScopeState& s = scopes().carried;
    if (rdram == nullptr || !s.hud_number_filter_active) {
        return;
    }
    guest::write_u32(rdram, sprite_filter_word, s.hud_number_filter_saved);
    s.hud_number_filter_active = false;
}

extern "C" void dwg_begin_queued_pickup_scissor(uint8_t* rdram, recomp_context*) {
    LayoutScopeState& s = scopes().carried;
    if (rdram == nullptr || s.queued_pickup_text_scope_active) {
        return;
    }
    s.queued_pickup_text_aligned = false;
    s.queued_pickup_text_scope_active = write_global(rdram, std::array{extended(SubOpcode::push_scissor)});
}

extern "C" void dwg_align_queued_pickup_text(uint8_t* rdram, recomp_context*) {
    LayoutScopeState& s = scopes().carried;
    if (rdram == nullptr || !s.queued_pickup_text_scope_active || s.queued_pickup_text_aligned) {
        return;
    }
    s.queued_pickup_text_aligned = write_global(rdram, pickup_text_align_block());
}

extern "C" void dwg_end_queued_pickup_text(uint8_t* rdram, recomp_context*) {
    LayoutScopeState& s = scopes().carried;
    if (rdram == nullptr || !s.queued_pickup_text_scope_active) {
        return;
    }
    // The alignment again, so the later weapon and ammo draws get the HUD's own back.
    if (s.queued_pickup_text_aligned) {
        const auto align = pickup_text_align_block();
        write_global(rdram, std::array{align[0], align[1], align[2], extended(SubOpcode::pop_scissor)});
    } else {
        write_global(rdram, std::array{extended(SubOpcode::pop_scissor)});
    }
    s.queued_pickup_text_scope_active = false;
    s.queued_pickup_text_aligned = false;
}

extern "C" void dwg_observe_weapon_selection_overlay(uint8_t* rdram, recomp_context* ctx, uint32_t character,
                                                     uint32_t animation_x_bits) {
    LayoutScopeState& s = scopes().carried;
    if (rdram == nullptr || !guest::direct_mapped(character) || guest::offset_of(character) > max_character_offset) {
        return;
    }
    const float x = std::bit_cast<float>(animation_x_bits);
    if (std::isfinite(x) && x < weapon_selection_edge && !s.weapon_selection_scissor_scope_active) {
        const uint32_t before = global_cursor(rdram);
        append_gfx_commands(rdram, display_list_cursor_word, weapon_selection_open_block());
        s.weapon_selection_scissor_scope_active = global_cursor(rdram) == before + 40;
    }
    layout::trace(LayoutTracePoint::weapon_selection_observed, rdram, ctx, character, animation_x_bits,
                  s.weapon_selection_scissor_scope_active ? 1u : 0u);
}

extern "C" void dwg_finish_weapon_selection_overlay(uint8_t* rdram, recomp_context* ctx) {
    LayoutScopeState& s = scopes().carried;
    layout::trace(LayoutTracePoint::weapon_selection_finished, rdram, ctx, 0, 0);
    if (!s.weapon_selection_scissor_scope_active) {
        return;
    }
    if (rdram != nullptr) {
        write_global(rdram, weapon_selection_close_block());
    }
    s.weapon_selection_scissor_scope_active = false;
}
