#pragma once

// The one way a hook ends the program on a check that cannot be answered by an exception: one line
// on stderr, a last flush of what must not be lost, and a quick exit with status 1 (no destructors,
// no atexit handlers: other guest threads are still running game code).

#include <chrono>

namespace dwg::game_hooks {

// Prints the formatted line (the format carries its own newline) on stderr and flushes it, runs the
// registered last flush for at most its bound, then leaves with _Exit(1). A fatal exit reached from
// inside the last flush, or while another one runs it, does not run it again.
[[noreturn]] void fatal_exit(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Registers the last flush (replacing an earlier one; nullptr removes it). It runs on a thread of its
// own, so a flush that blocks past `bound` is abandoned and the exit goes ahead.
void set_fatal_exit_flush(void (*flush)(), std::chrono::milliseconds bound);

} // namespace dwg::game_hooks
