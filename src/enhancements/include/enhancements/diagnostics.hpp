#pragma once

// The opt-in HUD and control diagnostics: each is switched by an environment variable, read once
// through one environment reader (tests install their own, so a case sets its variables without
// touching the process environment). The lines go to stderr as single formatted writes; capture
// requests go through the stored diagnostic capture callback (nothing while none is stored).
// Without the variables nothing here writes, asks or changes guest memory.

#include <cstdint>
#include <optional>
#include <string>

#include "enhancements/modern_action_hooks.hpp"
#include "enhancements/modern_input_hooks.hpp"
#include "enhancements/modern_look_hooks.hpp"
#include "enhancements/modern_player_hooks.hpp"

namespace dwg::enhancements {

enum class DiagnosticVariable {
    transition_trace,
    input_route_trace,
    action_trace,
    control_trace,
    pickup_trace,
    weapon_panel_trace,
    weapon_panel_capture,
    weapon_panel_capture_label,
    weapon_selection_trace,
    weapon_selection_capture,
    weapon_selection_capture_sequence,
    sprite_trace,
    animation_clock_trace,
    refraction_trace,
    shard_trace,
    landing_trace,
    landing_capture,
    high_fall_test,
    hud_all_weapons_test,
    pickup_long_text_test,
    pickup_capture,
};
inline constexpr int diagnostic_variable_count = 21;

// "DWG_TRANSITION_TRACE" and so on.
const char* diagnostic_variable_name(DiagnosticVariable variable);

// The value of a variable, empty when unset. nullptr restores the process environment.
using EnvironmentReader = std::optional<std::string> (*)(const char* name);
// Installs the reader and forgets every value read so far (and the diagnostics' process-wide
// counters and per-thread state of the calling thread), then installs the control traces again.
void set_diagnostic_environment_reader(EnvironmentReader reader);

// Read once through the reader; later calls give the first answer. Set means present, whatever
// the value.
bool diagnostic_enabled(DiagnosticVariable variable);
std::optional<std::string> diagnostic_value(DiagnosticVariable variable);

// Installs the line writers of the input-route, action and control traces into the control hooks'
// seams when their variables are set (removes them otherwise), and those of the HUD into the layout
// scopes' seam. Called at start-up and by the reader's installation.
void install_control_diagnostics();
void install_hud_diagnostics();

// What the weapon panel trace last saw on the calling thread: the panel's alpha and the player's
// panel timer (-1 when unknown), the player and the panel's label text (0 for none). Save states
// carry the game's main thread's record.
struct WeaponPanelRecord {
    int32_t alpha = -1;
    int32_t timer = -1;
    uint32_t player = 0;
    uint32_t text = 0;
    bool operator==(const WeaponPanelRecord&) const = default;
};
WeaponPanelRecord weapon_panel_record();
void restore_weapon_panel_record(const WeaponPanelRecord& record);
// The line writers those seams get.
void write_input_route_line(InputRoutePoint point, const InputRouteValues& values);
void write_action_travel_line(ActionTravelPoint point, const ActionTravelValues& values);
// The player control's points: the frame entry and the travel's release with DWG_ACTION_TRACE, the
// borrowed pass, the pose heading (only when it or the history is non-zero) and the end of the
// transaction with DWG_CONTROL_TRACE.
void write_player_control_line(PlayerControlPoint point, const PlayerControlValues& values);
// The manual aim's entry and return, with DWG_CONTROL_TRACE.
void write_manual_aim_line(ManualAimPoint point, const ManualAimValues& values);

// Up to 48 bytes of guest text at `address`, stopping at a zero byte or the end of guest memory,
// each byte outside 0x20..0x7E as '?'. Empty for an address outside guest memory.
std::string diagnostic_label(const uint8_t* rdram, uint32_t address);

// Milliseconds since the program started, on the steady clock.
long long diagnostic_elapsed_ms();
long long diagnostic_elapsed_us();

// One formatted write to stderr.
[[gnu::format(printf, 1, 2)]] void write_diagnostic_line(const char* format, ...);

// Asks for a diagnostic frame capture through the stored callback; false when none is stored.
bool request_diagnostic_capture_if_installed();

} // namespace dwg::enhancements
