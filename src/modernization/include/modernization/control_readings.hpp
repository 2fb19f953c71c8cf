#pragma once

// What sprint reads of the modern controls. The modern controls sit in a library above this one, so
// this library declares what it asks and the program lends the answers once at start-up, before any
// guest thread runs. The readings are called on guest threads, possibly several at once: an
// implementation must be safe to call concurrently and must outlive the process's guest threads.
// Until something is lent, `NoModernControls` answers: no player counts as walking on the ground and
// no aim button is held, so sprint never applies.

#include <cstdint>

namespace dwg::modernization {

class ControlReadings {
public:
    virtual ~ControlReadings() = default;
    // Whether the player walks on the ground in its ordinary state; false for an unusable player.
    virtual bool grounded_traversal_active(uint8_t* rdram, uint32_t player) const = 0;
    // Whether the physical aim button was held at the controller's last joypad read.
    virtual bool physical_aim_active(int controller) const = 0;
};

class NoModernControls final : public ControlReadings {
public:
    bool grounded_traversal_active(uint8_t*, uint32_t) const override { return false; }
    bool physical_aim_active(int) const override { return false; }
};

// Lends the readings sprint uses from now on (start-up only; tests may lend again between tests).
void lend_control_readings(const ControlReadings& readings);
const ControlReadings& control_readings();

} // namespace dwg::modernization
