#pragma once

#include "app_shell/links/lent.hpp"

namespace dwg::app {

class NoInputPrompts;

// The button prompts' labels, as the controller read keeps them current. Threads: the start-up's
// once before the game starts, then the game's thread that reads the controllers (on every read of
// player 0) while the UI thread draws the prompts; no lock of the shell's is held, so an
// implementation guards its own labels.
class InputPromptsLink {
public:
    using Null = NoInputPrompts;
    virtual ~InputPromptsLink() = default;
    // Names the loaded bindings again for the device player 0 holds.
    virtual void refresh_bindings(bool controller_connected) = 0;
};

// Keeps no labels: the prompts stay as they are.
class NoInputPrompts final : public InputPromptsLink {
public:
    void refresh_bindings(bool) override {}
};

} // namespace dwg::app
