// The lines of the input-route and action traces, installed into the control hooks' seams.

#include "enhancements/diagnostics.hpp"
#include "enhancements/modern_action_hooks.hpp"
#include "enhancements/modern_input_hooks.hpp"

#include <cstring>

namespace dwg::enhancements::control_lines {

uint32_t bits(float value) {
    uint32_t word;
    std::memcpy(&word, &value, sizeof word);
    return word;
}

} // namespace dwg::enhancements::control_lines

namespace dwg::enhancements {

void write_input_route_line(InputRoutePoint point, const InputRouteValues& v) {
    const size_t controller = v.controller;
    switch (point) {
    case InputRoutePoint::route:
        write_diagnostic_line("DWG_INPUT_ROUTE controller=%zu modern=%d gameplay_mode=%d actions=%04X previous=%04X "
                              "physical=%04X held=%04X pressed=%04X released=%04X\n",
                              controller, v.modern ? 1 : 0, static_cast<int>(v.gameplay_mode), v.actions, v.previous,
                              v.physical, v.held, v.pressed, v.released);
        return;
    case InputRoutePoint::player_input:
        write_diagnostic_line("DWG_PLAYER_INPUT controller=%zu state=%u sampled=%04X suppressed=%04X direct=%04X "
                              "previous=%04X held=%08X pressed=%08X released=%08X movement=%04X\n",
                              controller, v.state, v.sampled, v.suppressed, v.actions, v.previous, v.held, v.pressed,
                              v.released, v.movement);
        return;
    case InputRoutePoint::native_lockout:
        write_diagnostic_line("DWG_NATIVE_INPUT_LOCKOUT controller=%zu player=%08X timer_56b=%u timer_577=%u "
                              "sampled=%04X held=%08X\n",
                              controller, v.player, v.timer_56b, v.timer_577, v.sampled, v.held);
        return;
    }
}

void write_action_travel_line(ActionTravelPoint point, const ActionTravelValues& v) {
    switch (point) {
    case ActionTravelPoint::restore:
        write_diagnostic_line("DWG_ACTION_RESTORE player=%08X object=%08X state=%u before_forward=%08X "
                              "before_lateral=%08X forward=%08X lateral=%08X timestep=%08X buttons=%04X heading=%d\n",
                              v.player, v.object, v.state, control_lines::bits(v.before_forward), control_lines::bits(v.before_lateral),
                              control_lines::bits(v.forward), control_lines::bits(v.lateral), control_lines::bits(v.timestep), v.buttons, v.heading);
        return;
    case ActionTravelPoint::reject:
        write_diagnostic_line("DWG_ACTION_REJECT player=%08X object=%08X state=%u forward=%08X lateral=%08X "
                              "timestep=%08X buttons=%04X heading=%d\n",
                              v.player, v.object, v.state, control_lines::bits(v.forward), control_lines::bits(v.lateral), control_lines::bits(v.timestep),
                              v.buttons, v.heading);
        return;
    case ActionTravelPoint::grounded_heading:
        write_diagnostic_line("DWG_GROUNDED_ACTION_HEADING player=%08X object=%08X state=%u movement_delta=%08X "
                              "outer_heading=%d isolated_move=%04X travel_before=%u prior_heading=%d "
                              "travel_after=%u travel_heading=%d actor_heading=%d forward=%08X lateral=%08X\n",
                              v.player, v.object, v.state, static_cast<uint32_t>(v.movement_delta), v.outer_heading,
                              v.isolated_move, v.before.valid ? 1u : 0u, v.before.movement_heading,
                              v.after.valid ? 1u : 0u, v.after.movement_heading, v.actor_heading, control_lines::bits(v.forward),
                              control_lines::bits(v.lateral));
        return;
    case ActionTravelPoint::airborne_adopt:
        write_diagnostic_line("DWG_ACTION_AIRBORNE_ADOPT player=%08X from=%u local=(%.6f,%.6f) canonical=%.6f "
                              "travel=%d facing=%d\n",
                              v.player, v.from, static_cast<double>(v.local_forward),
                              static_cast<double>(v.local_lateral), static_cast<double>(v.canonical),
                              v.after.movement_heading, v.after.facing);
        return;
    case ActionTravelPoint::basis:
        write_diagnostic_line("DWG_ACTION_BASIS player=%08X object=%08X state=%u movement_heading=%d "
                              "composition_heading=%d actor_heading=%d forward=%08X lateral=%08X\n",
                              v.player, v.object, v.state, v.after.movement_heading, v.composition_heading,
                              v.actor_heading, control_lines::bits(v.forward), control_lines::bits(v.lateral));
        return;
    case ActionTravelPoint::projection_basis:
        write_diagnostic_line("DWG_ACTION_PROJECTION_BASIS player=%08X object=%08X state=%u movement_heading=%d "
                              "composition_heading=%d actor_heading=%d native_projection=%d travel_projection=%d "
                              "forward=%08X lateral=%08X\n",
                              v.player, v.object, v.state, v.after.movement_heading, v.composition_heading,
                              v.actor_heading, v.native_projection, v.travel_projection, control_lines::bits(v.forward),
                              control_lines::bits(v.lateral));
        return;
    }
}

void install_control_diagnostics() {
    set_input_route_trace(diagnostic_enabled(DiagnosticVariable::input_route_trace) ? write_input_route_line
                                                                                     : nullptr);
    const bool action = diagnostic_enabled(DiagnosticVariable::action_trace);
    const bool control = diagnostic_enabled(DiagnosticVariable::control_trace);
    set_action_travel_trace(action ? write_action_travel_line : nullptr);
    set_player_control_trace(action || control ? write_player_control_line : nullptr);
    set_manual_aim_trace(control ? write_manual_aim_line : nullptr);
    install_hud_diagnostics();
}

} // namespace dwg::enhancements
