#pragma once

// Relative mouse motion and wheel steps, gathered between polls and handed to the poll that follows.

#include <cstdint>

namespace gameinput {

void add_mouse_deltas(float x, float y);
// Wheel steps for later polls, each one poll held and one released; kept within the i32 range.
void add_mouse_wheel_delta(int32_t steps);
// Forgets the motion gathered and that of the current poll (wheel steps stay).
void clear_mouse_deltas();
// The current poll's motion times the mouse sensitivity and its per-axis multipliers. The take form
// hands it out once: a second take in the same poll gives (0, 0).
void get_mouse_deltas(float* x, float* y);
void take_mouse_deltas(float* x, float* y);

} // namespace gameinput
