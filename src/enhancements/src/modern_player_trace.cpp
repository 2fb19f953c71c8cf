// The player-control trace: where the control diagnostics attach. A file of its own so the
// transaction and the borrowed fine-aim pass both report to it without calling into each other.

#include "enhancements/modern_player_hooks.hpp"

#include <atomic>

namespace dwg::enhancements {

namespace {

std::atomic<PlayerControlTrace> player_trace{nullptr};

} // namespace

void set_player_control_trace(PlayerControlTrace installed) { player_trace.store(installed); }

bool player_control_traced() { return player_trace.load() != nullptr; }

void report_player_control(PlayerControlPoint point, const uint8_t* rdram, size_t controller,
                           PlayerControlValues values) {
    if (const PlayerControlTrace installed = player_trace.load()) {
        values.rdram = rdram;
        values.controller = static_cast<uint32_t>(controller);
        if (values.player == 0) values.player = modern_player_scopes[controller].player;
        values.scope = &modern_player_scopes[controller];
        values.travel = &modern_action_travel[controller];
        installed(point, values);
    }
}

} // namespace dwg::enhancements
