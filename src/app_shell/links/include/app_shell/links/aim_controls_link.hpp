#pragma once

#include "app_shell/links/lent.hpp"

namespace dwg::app {

class NoAimControls;

// The modern controls as the controller read feeds them: whether the scheme is on, and the aim and
// direct-action samples of each read. Threads: the game's thread that reads the controllers (every
// call), and the main loop's (clear_mouse_aim, when a menu or another window takes the input),
// possibly at once. The shell holds no lock: an implementation keeps its samples atomic.
class AimControlsLink {
public:
    using Null = NoAimControls;
    virtual ~AimControlsLink() = default;
    virtual bool modern_controls_enabled() = 0;
    virtual void sample_aim(int player, float stick_x, float stick_y, float mouse_x, float mouse_y) = 0;
    virtual void sample_direct_actions(int player, bool jump, bool crouch) = 0;
    virtual void clear_mouse_aim() = 0;
};

// The scheme is off; samples are dropped.
class NoAimControls final : public AimControlsLink {
public:
    bool modern_controls_enabled() override { return false; }
    void sample_aim(int, float, float, float, float) override {}
    void sample_direct_actions(int, bool, bool) override {}
    void clear_mouse_aim() override {}
};

} // namespace dwg::app
