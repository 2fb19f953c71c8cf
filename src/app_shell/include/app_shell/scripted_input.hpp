#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

// A diagnostic script standing in for player 0's controller: timed records, each saying what player
// 0 produces during a range of VI ticks (buttons, stick, aim, modern-control actions, mouse motion).
namespace dwg::scripted_input {

// Action bits: 0 jump, 1 crouch, 2 sprint, 3 quick character switch, 4 interact, 5..14 the weapon
// action mask (bit 5 weapon slot 1 ... bit 14 assign throwable); bit 15 is not read.
struct Event {
    std::uint64_t first = 0; // first VI of the record, inclusive
    std::uint64_t last = 0;  // last VI of the record, inclusive
    std::uint16_t buttons = 0;
    float x = 0.0f, y = 0.0f;         // main stick, each -1..1
    float aim_x = 0.0f, aim_y = 0.0f; // modern aim, each -1..1
    std::uint16_t actions = 0;
    std::int32_t mouse_x = 0, mouse_y = 0; // relative motion, each -1000..1000

    friend bool operator==(const Event&, const Event&) = default;
};

inline constexpr std::string_view script_error =
    "DWG_INPUT_SCRIPT must contain sorted, non-overlapping "
    "first-last:buttons_hex:x:y[:aim_x:aim_y[:actions_hex[:mouse_x:mouse_y]]] records";

// Records separated by ';' (a trailing ';' allowed); empty text gives no records. Reals read with a
// '.' whatever the locale. Throws std::invalid_argument with `script_error` for any fault.
std::vector<Event> parse(std::string_view text);

// The record active at `vi`: the first with first <= vi <= last, looked for in order until a record
// starts after `vi`. Null when none.
const Event* active_event(const std::vector<Event>& events, std::uint64_t vi);

// The VI tick's scripted mouse motion: when `vi` is not 0 and the active record of the shell's
// script moves the mouse, pushes one SDL mouse-motion event for `window_id` (0 without a window)
// and prints a "DWG_SCRIPTED_MOUSE …" line saying whether SDL took it.
void inject_mouse_motion(std::uint64_t vi, std::uint32_t window_id);

} // namespace dwg::scripted_input
