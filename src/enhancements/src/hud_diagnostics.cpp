// The HUD diagnostics: the transition and weapon-panel lines at the layout scopes' trace points,
// the weapon-panel capture, and the all-weapons test injection at every HUD frame.

#include "enhancements/diagnostic_hooks.hpp"
#include "enhancements/diagnostics.hpp"
#include "enhancements/display_list_cursor.hpp"
#include "enhancements/layout_scope_hooks.hpp"
#include "modernization/guest_access.hpp"

#include <atomic>

namespace mguest = dwg::modernization::guest;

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

std::atomic<recomp_func_t*> game_character_lookup{nullptr};

struct PanelState {
    uint32_t weapon_panel_test_player = 0;
    bool weapon_panel_test_inventory_applied = false;
    uint8_t weapon_panel_test_last_selected = 255;
    uint32_t weapon_panel_test_last_pressed = 0xFFFFFFFFu;
    int32_t weapon_panel_timer = -1, weapon_panel_alpha = -1;
    uint32_t weapon_panel_player = 0, weapon_panel_text = 0;
    uint32_t captured_weapon_panel_text = 0;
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
    case LayoutTracePoint::weapon_selection_observed: return;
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
    const bool any = hud_diagnostics::panel_diagnostics() || diagnostic_enabled(V::transition_trace);
    set_layout_trace(any ? hud_diagnostics::write_layout_lines : nullptr);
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
