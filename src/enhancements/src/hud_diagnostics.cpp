// The HUD diagnostics: the transition and weapon-panel lines at the layout scopes' trace points,
// the weapon-panel capture, and the all-weapons test injection at every HUD frame.

#include "enhancements/diagnostic_hooks.hpp"
#include "enhancements/diagnostics.hpp"
#include "enhancements/display_list_cursor.hpp"
#include "enhancements/layout_scope_hooks.hpp"
#include "guest_memory/guest_memory.hpp"

#include <atomic>
#include <bit>
#include <limits>

namespace mguest = dwg::guest;

namespace dwg::enhancements::hud_diagnostics {

using V = DiagnosticVariable;

constexpr uint32_t player_bytes = 0x594;
constexpr uint32_t player_panel_timer = 0x592;      // i16
constexpr uint32_t player_current_weapon = 0x585;   // u8
constexpr uint32_t panel_text_root_word = 0x800A51C8u;
constexpr uint32_t panel_text_offset = 0x724;
constexpr uint32_t all_weapons_flag_byte = 0x800A5078u;
constexpr uint32_t joypad_pressed = 0x800F6DA4u;
constexpr uint32_t control_table_word = 0x800A18B0u;
constexpr uint32_t character_weapon_mask = 0x0A; // u16
constexpr uint32_t character_ammo = 0x14;        // 15 × u16
constexpr uint32_t character_weapon_count = 0x6F;
constexpr uint32_t character_selected = 0x70;
constexpr uint32_t max_character_offset = 0x7FFF8F;
constexpr uint32_t weapon_count = 15;
constexpr uint16_t all_weapons_mask = 0x7FFF;
constexpr uint16_t test_ammunition = 750;

constexpr uint8_t no_stage = 255;
constexpr float fully_open_x = -30.0f;
// The sequence's stages by the overlay's animation x: 3 fully open, down to 0 barely in.
constexpr float stage_limits[4] = {34.0f, 10.0f, -14.0f, -30.0f};
constexpr uint32_t max_dump_bytes = 8u << 20;

std::atomic<recomp_func_t*> game_character_lookup{nullptr};

struct PanelState {
    uint32_t weapon_panel_test_player = 0;
    bool weapon_panel_test_inventory_applied = false;
    uint8_t weapon_panel_test_last_selected = 255;
    uint32_t weapon_panel_test_last_pressed = 0xFFFFFFFFu;
    int32_t weapon_panel_timer = -1, weapon_panel_alpha = -1;
    uint32_t weapon_panel_player = 0, weapon_panel_text = 0;
    uint32_t captured_weapon_panel_text = 0;
    uint8_t weapon_selection_last_selected = 255, weapon_selection_last_current = 255;
    float weapon_selection_last_animation_x = std::numeric_limits<float>::quiet_NaN();
    bool weapon_selection_capture_requested = false;
    uint8_t weapon_selection_capture_sequence_mask = 0;
    uint8_t weapon_selection_display_list_stage = no_stage;
    uint32_t weapon_selection_display_list_start = 0;
};
thread_local PanelState panel;

bool panel_diagnostics() {
    return diagnostic_enabled(V::pickup_trace) || diagnostic_enabled(V::weapon_panel_trace) ||
           diagnostic_enabled(V::weapon_panel_capture);
}

uint32_t word_or_zero(const uint8_t* rdram, uint32_t address) {
    return mguest::valid(address, 4, 4) ? mguest::read_u32(rdram, address) : 0;
}

bool same_ignoring_ascii_case(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

void panel_begin(const uint8_t* rdram, const recomp_context* ctx, uint32_t start) {
    if (!panel_diagnostics() || ctx == nullptr) return;
    // The HUD's player is in s1 throughout frontSingleInstruments.
    const uint32_t player = static_cast<uint32_t>(ctx->r17);
    if (!mguest::valid(player, player_bytes, 4)) return;
    const uint32_t root = word_or_zero(rdram, panel_text_root_word);
    const uint32_t text = root != 0 ? word_or_zero(rdram, root + panel_text_offset) : 0;
    panel.weapon_panel_timer = mguest::read_s16(rdram, player + player_panel_timer);
    panel.weapon_panel_alpha = static_cast<uint16_t>(ctx->r3);
    panel.weapon_panel_player = player;
    panel.weapon_panel_text = text;
    write_diagnostic_line("DWG_WEAPON_PANEL_PROJECTED_BEGIN elapsed_ms=%lld timer=%d alpha=%d player=%08X text=%08X "
                          "dl_start=%08X label=\"%s\"\n",
                          diagnostic_elapsed_ms(), panel.weapon_panel_timer, panel.weapon_panel_alpha, player, text,
                          start, diagnostic_label(rdram, text).c_str());
}

void panel_end(const uint8_t* rdram, uint32_t start, uint32_t split) {
    if (diagnostic_enabled(V::weapon_panel_trace) && rdram != nullptr) {
        const uint32_t end = word_or_zero(rdram, display_list_cursor_word);
        write_diagnostic_line("DWG_WEAPON_PANEL_END total_bytes=%u absolute_bytes=%u dl_end=%08X\n",
                              end >= start ? end - start : 0u, split != 0 && end >= split ? end - split : 0u, end);
    }
    if (diagnostic_enabled(V::weapon_panel_capture) && rdram != nullptr && panel.weapon_panel_timer > 0 &&
        panel.weapon_panel_alpha > 254 && panel.weapon_panel_text != 0 &&
        panel.weapon_panel_text != panel.captured_weapon_panel_text) {
        const std::optional<std::string> wanted = diagnostic_value(V::weapon_panel_capture_label);
        if (!wanted || same_ignoring_ascii_case(*wanted, diagnostic_label(rdram, panel.weapon_panel_text))) {
            request_diagnostic_capture_if_installed();
            panel.captured_weapon_panel_text = panel.weapon_panel_text;
        }
    }
    panel.weapon_panel_timer = panel.weapon_panel_alpha = -1;
    panel.weapon_panel_player = panel.weapon_panel_text = 0;
}

void transition_line(LayoutTracePoint point, const uint8_t* rdram, uint32_t kind, uint32_t native_start,
                     uint32_t cursor_pointer) {
    if (!diagnostic_enabled(V::transition_trace)) return;
    if (point == LayoutTracePoint::transition_begin) {
        write_diagnostic_line("DWG_TRANSITION_BEGIN kind=%u cursor_pointer=%08X native_start=%08X\n", kind,
                              cursor_pointer, native_start);
        return;
    }
    const uint32_t native_end = rdram != nullptr ? word_or_zero(rdram, cursor_pointer) : 0;
    write_diagnostic_line(
        "DWG_TRANSITION_END kind=%u cursor_pointer=%08X native_start=%08X native_end=%08X bytes=%u\n", kind,
        cursor_pointer, native_start, native_end, native_end >= native_start ? native_end - native_start : 0u);
}

uint8_t test_player_current(const uint8_t* rdram) {
    const uint32_t player = panel.weapon_panel_test_player;
    return mguest::valid(player, player_bytes, 4) ? mguest::read_u8(rdram, player + player_current_weapon) : 255;
}

void selection_observed(const uint8_t* rdram, uint32_t character, float x, bool draw) {
    if (rdram == nullptr) return;
    const uint8_t selected = mguest::read_u8(rdram, character + character_selected);
    const uint8_t current = test_player_current(rdram);
    if (diagnostic_enabled(V::weapon_selection_trace) &&
        (selected != panel.weapon_selection_last_selected || current != panel.weapon_selection_last_current ||
         !(x == panel.weapon_selection_last_animation_x))) {
        write_diagnostic_line("DWG_WEAPON_SELECTION_OVERLAY character=%08X player=%08X selected=%u current=%u "
                              "animation_x=%.3f draw=%u\n",
                              character, panel.weapon_panel_test_player, selected, current, static_cast<double>(x),
                              draw ? 1u : 0u);
        panel.weapon_selection_last_selected = selected;
        panel.weapon_selection_last_current = current;
        panel.weapon_selection_last_animation_x = x;
    }
    if (selected != 1 || current != 1) return;
    if (diagnostic_enabled(V::weapon_selection_capture) && !panel.weapon_selection_capture_requested &&
        x <= fully_open_x) {
        panel.weapon_selection_capture_requested = true;
        request_diagnostic_capture_if_installed();
        write_diagnostic_line("DWG_WEAPON_SELECTION_CAPTURE_REQUEST selected=%u current=%u animation_x=%.3f\n",
                              selected, current, static_cast<double>(x));
    }
    if (!diagnostic_enabled(V::weapon_selection_capture_sequence)) return;
    uint8_t stage = no_stage;
    for (uint8_t s = 0; s < 4; ++s) {
        if (x <= stage_limits[s]) stage = s;
    }
    if (stage == no_stage || (panel.weapon_selection_capture_sequence_mask & (1u << stage)) != 0) return;
    panel.weapon_selection_capture_sequence_mask |= static_cast<uint8_t>(1u << stage);
    panel.weapon_selection_display_list_stage = stage;
    panel.weapon_selection_display_list_start = word_or_zero(rdram, display_list_cursor_word);
    request_diagnostic_capture_if_installed();
    write_diagnostic_line("DWG_WEAPON_SELECTION_SEQUENCE_CAPTURE_REQUEST stage=%u selected=%u current=%u "
                          "animation_x=%.3f display_list_start=%08X\n",
                          stage, selected, current, static_cast<double>(x), panel.weapon_selection_display_list_start);
}

void selection_finished(const uint8_t* rdram) {
    const uint8_t stage = panel.weapon_selection_display_list_stage;
    const uint32_t start = panel.weapon_selection_display_list_start;
    panel.weapon_selection_display_list_stage = no_stage;
    panel.weapon_selection_display_list_start = 0;
    if (stage == no_stage || rdram == nullptr || !diagnostic_enabled(V::weapon_selection_trace)) return;
    const uint32_t end = word_or_zero(rdram, display_list_cursor_word);
    if (end < start || !mguest::valid(start, 8, 8) || end - start > max_dump_bytes ||
        !mguest::valid(start, end - start)) {
        write_diagnostic_line("DWG_WEAPON_SELECTION_DISPLAY_LIST stage=%u start=%08X end=%08X valid=0\n", stage, start,
                              end);
        return;
    }
    write_diagnostic_line("DWG_WEAPON_SELECTION_DISPLAY_LIST stage=%u start=%08X end=%08X bytes=%u valid=1\n", stage,
                          start, end, end - start);
    for (uint32_t cursor = start; cursor + 8 <= end; cursor += 8) {
        const uint32_t w0 = mguest::read_u32(rdram, cursor);
        const uint32_t opcode = w0 >> 24;
        if (opcode != 0xED && opcode != 0x03 && opcode != 0x64) continue;
        write_diagnostic_line("DWG_WEAPON_SELECTION_GFX stage=%u cursor=%08X w0=%08X w1=%08X\n", stage, cursor, w0,
                              mguest::read_u32(rdram, cursor + 4));
    }
}

void write_layout_lines(LayoutTracePoint point, const uint8_t* rdram, const recomp_context* ctx, uint32_t a,
                        uint32_t b, uint32_t c) {
    switch (point) {
    case LayoutTracePoint::weapon_panel_begin: panel_begin(rdram, ctx, a); return;
    case LayoutTracePoint::weapon_panel_content:
        if (diagnostic_enabled(V::weapon_panel_trace)) {
            write_diagnostic_line("DWG_WEAPON_PANEL_ABSOLUTE_BEGIN projected_bytes=%u dl_split=%08X\n",
                                  b >= a ? b - a : 0u, b);
        }
        return;
    case LayoutTracePoint::weapon_panel_end: panel_end(rdram, a, b); return;
    case LayoutTracePoint::weapon_selection_observed: selection_observed(rdram, a, std::bit_cast<float>(b), c != 0); return;
    case LayoutTracePoint::weapon_selection_finished: selection_finished(rdram); return;
    case LayoutTracePoint::transition_begin:
    case LayoutTracePoint::transition_end: transition_line(point, rdram, a, b, c); return;
    }
}

} // namespace dwg::enhancements::hud_diagnostics

namespace dwg::enhancements {

void set_game_character_lookup(recomp_func_t* lookup) { hud_diagnostics::game_character_lookup.store(lookup); }

void reset_hud_diagnostics() { hud_diagnostics::panel = {}; }

void install_hud_diagnostics() {
    using V = DiagnosticVariable;
    const bool any = hud_diagnostics::panel_diagnostics() || diagnostic_enabled(V::transition_trace) ||
                     diagnostic_enabled(V::weapon_selection_trace) || diagnostic_enabled(V::weapon_selection_capture) ||
                     diagnostic_enabled(V::weapon_selection_capture_sequence);
    set_layout_trace(any ? hud_diagnostics::write_layout_lines : nullptr);
}

WeaponPanelRecord weapon_panel_record() {
    const auto& p = hud_diagnostics::panel;
    return {p.weapon_panel_alpha, p.weapon_panel_timer, p.weapon_panel_player, p.weapon_panel_text};
}

void restore_weapon_panel_record(const WeaponPanelRecord& record) {
    auto& p = hud_diagnostics::panel;
    p.weapon_panel_alpha = record.alpha;
    p.weapon_panel_timer = record.timer;
    p.weapon_panel_player = record.player;
    p.weapon_panel_text = record.text;
}

} // namespace dwg::enhancements

namespace enh = dwg::enhancements;
namespace hd = dwg::enhancements::hud_diagnostics;

extern "C" void dwg_prepare_weapon_panel_test(uint8_t* rdram, recomp_context* ctx) {
    if (!enh::diagnostic_enabled(enh::DiagnosticVariable::hud_all_weapons_test) || rdram == nullptr || ctx == nullptr) {
        return;
    }
    const uint32_t player = static_cast<uint32_t>(ctx->r17);
    if (!mguest::valid(player, hd::player_bytes, 4)) return;
    hd::panel.weapon_panel_test_player = player;
    recomp_func_t* lookup = hd::game_character_lookup.load();
    if (lookup == nullptr) return;
    recomp_context call = *ctx;
    call.r4 = static_cast<gpr>(static_cast<int64_t>(mguest::read_s8(rdram, player)));
    call.r5 = static_cast<gpr>(static_cast<int64_t>(mguest::read_s8(rdram, player + 1)));
    lookup(rdram, &call);
    const uint32_t character = static_cast<uint32_t>(call.r2);
    if ((character >> 30) != 2u || mguest::offset_of(character) > hd::max_character_offset) return;

    const uint8_t prior_cheat = mguest::read_u8(rdram, hd::all_weapons_flag_byte);
    const uint8_t prior_count = mguest::read_u8(rdram, character + hd::character_weapon_count);
    const uint16_t prior_mask = mguest::read_u16(rdram, character + hd::character_weapon_mask);
    mguest::write_u8(rdram, hd::all_weapons_flag_byte, 1);
    mguest::write_u8(rdram, character + hd::character_weapon_count, hd::weapon_count);
    mguest::write_u16(rdram, character + hd::character_weapon_mask, hd::all_weapons_mask);
    const bool granted_now = !hd::panel.weapon_panel_test_inventory_applied;
    if (granted_now) {
        for (uint32_t j = 0; j < hd::weapon_count; ++j) {
            mguest::write_u16(rdram, character + hd::character_ammo + 2 * j, hd::test_ammunition);
        }
        hd::panel.weapon_panel_test_inventory_applied = true;
    }
    const uint8_t selected = mguest::read_u8(rdram, character + hd::character_selected);
    const uint32_t pressed = mguest::read_u32(rdram, hd::joypad_pressed);
    if (selected == hd::panel.weapon_panel_test_last_selected && pressed == hd::panel.weapon_panel_test_last_pressed) {
        return;
    }
    hd::panel.weapon_panel_test_last_selected = selected;
    hd::panel.weapon_panel_test_last_pressed = pressed;
    const uint32_t table = hd::word_or_zero(rdram, hd::control_table_word);
    const uint32_t next = table != 0 ? hd::word_or_zero(rdram, table + 4) : 0;
    const uint32_t previous = table != 0 ? hd::word_or_zero(rdram, table + 8) : 0;
    enh::write_diagnostic_line(
        "DWG_HUD_ALL_WEAPONS_TEST state player=%08X character=%08X prior_cheat=%u cheat=1 prior_count=%u count=15 "
        "prior_mask=%04X mask=7FFF selected=%u next=%08X current=%u previous=%08X pressed=%08X ammo=%s\n",
        player, character, prior_cheat, prior_count, prior_mask, selected, next,
        mguest::read_u8(rdram, player + hd::player_current_weapon), previous, pressed,
        granted_now ? "750" : "retained");
}
