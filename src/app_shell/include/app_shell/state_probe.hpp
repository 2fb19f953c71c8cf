#pragma once

#include "save_states/rendezvous.hpp"

// The save-state rendezvous probe: in place of the real save transaction, a save request at the
// probe's VI parks the game's three root threads and runs every capture and prepare path of a save
// state under the same pauses (VI, timers, audio, save media), prints what each found on stderr as
// "DWG_STATE_PROBE ..." lines, and commits and writes nothing. The runtime part (thread bindings,
// pending external messages, video, overlays, guest memory) runs on the graphics thread in one
// renderer operation. The pauses end in reverse order on every road, so the game runs on from
// where it parked whatever the probe found.
namespace dwg::app {

struct StateProbeCallbacks {
    // On the idle thread with every root parked; an exception fails the request with its text.
    state::Transaction transaction;
    // Prints "DWG_STATE_PROBE result=<error or rendezvous_complete> no_state_written=1".
    state::Completion completion;
};

// The probe's callbacks, for dwg::state::initialize_rendezvous. The enhancement and modernization
// sidecars are prepared through the save states' sidecar links (save_states/links/sidecar_links.hpp).
StateProbeCallbacks state_probe_callbacks();

} // namespace dwg::app
