#pragma once

// The UI's answers to what the input layer asks of it. The application installs one with
// gameinput::set_ui_hooks; the questions of parts of the UI not built yet keep their defaults.

#include <gameinput/ui_hooks.hpp>

namespace vorezadi {

class InputHooks : public gameinput::UiHooks {
public:
    // Whether a shown context captures input; one atomic read, no lock.
    bool is_context_capturing_input() override;
    // Into the UI's event queue (ui_events.hpp); any thread, never blocking.
    void queue_event(const SDL_Event& event) override;
};

} // namespace vorezadi
