#pragma once

#include "vorezadi/ui_context.hpp"

#include <chrono>

namespace vorezadi {
class Element;
}

// The save-state notice: a small, non-capturing UI context at the bottom left of the window showing
// "<title>: <message>" of the save states' latest notice for 4 seconds. The main loop serves it on
// every pass; the context is made at the first notice and kept for the process.
namespace dwg::app {

struct SaveStateNotice {
    vorezadi::ContextId context = vorezadi::no_context; // none until the first notice
    vorezadi::Element* label = nullptr;                 // the text, inside `context`
    std::chrono::steady_clock::time_point until{};      // when the notice hides
};

// Takes the pending notice, if any, into the label (the context the calling thread had open is open
// again afterwards), shows the context and restarts the 4 seconds; hides the shown notice once `now`
// reached its end. Main thread only.
void serve_save_state_notice(std::chrono::steady_clock::time_point now);

const SaveStateNotice& save_state_notice();
// Forgets the notice context without touching it, for a UI that was torn down (tests).
void forget_save_state_notice();

} // namespace dwg::app
