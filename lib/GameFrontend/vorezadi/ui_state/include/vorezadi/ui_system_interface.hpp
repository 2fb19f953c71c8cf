#pragma once

// The engine's system interface for the UI: SDL's cursors and clipboard, with the UI clock
// (vorezadi/ui_clock.hpp) as the engine's time, so smooth scrolls run on the same clock as the
// pulsing focus colours and tests move both together.

#include <uikit_sdl/system_interface.hpp>

namespace vorezadi {

class UiSystemInterface : public uikit_sdl::SystemInterface {
public:
    // Seconds of the UI clock; never less than an earlier answer (the engine's time never goes
    // back, even when the clock's source is replaced). Present thread only, like the engine.
    double elapsed_time() override;

private:
    double latest_ = 0.0;
};

} // namespace vorezadi
