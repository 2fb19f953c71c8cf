#pragma once

// The modern controls' answers to what sprint asks (grounded traversal, the physical aim button),
// which the program lends the modernization at start-up. Safe on any guest thread at once: the aim
// button is an atomic, the scope records are the calling guest thread's own.

#include "modernization/control_readings.hpp"

namespace dwg::enhancements {

// Lives for the whole process.
const modernization::ControlReadings& modern_control_readings();

} // namespace dwg::enhancements
