#pragma once

#include <chrono>

// The one clock the UI's animations read: the console OS layer's time since start, behind a seam
// that tests replace.
namespace vorezadi::clock {

using Source = std::chrono::nanoseconds (*)();

std::chrono::nanoseconds time_since_start();

// Null restores the console OS layer's clock. Safe to call while other threads read the clock.
void set_source(Source source);

} // namespace vorezadi::clock
