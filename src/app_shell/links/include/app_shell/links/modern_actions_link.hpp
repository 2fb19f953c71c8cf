#pragma once

#include "app_shell/links/lent.hpp"

#include <cstdint>

namespace dwg::app {

class NoModernActions;

// The modernization's action samples of each controller read of player 0. Threads: the game's
// thread that reads the controllers; no lock: an implementation keeps its samples atomic.
class ModernActionsLink {
public:
    using Null = NoModernActions;
    virtual ~ModernActionsLink() = default;
    virtual void sample_weapon_actions(std::uint16_t mask) = 0;
    virtual void sample_actions(bool sprint, bool quick_switch) = 0;
};

// Samples are dropped.
class NoModernActions final : public ModernActionsLink {
public:
    void sample_weapon_actions(std::uint16_t) override {}
    void sample_actions(bool, bool) override {}
};

} // namespace dwg::app
