#pragma once

// The four stick-inversion options' setters. The input layer takes the four together, so each setter
// keeps its axis in the shell's copy and hands the input layer all four: an axis changed behind the
// options' back is put back to its option's value at the next change of any of them. Called by the
// one thread that applies configuration at a time.
namespace dwg::app {

void set_left_stick_x_inversion(bool inverted);
void set_left_stick_y_inversion(bool inverted);
void set_right_stick_x_inversion(bool inverted);
void set_right_stick_y_inversion(bool inverted);

} // namespace dwg::app
