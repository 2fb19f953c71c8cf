#pragma once

#include "app_shell/scripted_input.hpp"

#include <atomic>
#include <cstdint>
#include <vector>

// State the shell's parts share across threads.
namespace dwg::app {

// The VI count: incremented by the VI callback, read atomically by the controller reads.
extern std::atomic<std::uint64_t> vi_number;

// Player 0's input script, sorted and non-overlapping; empty for live input. Written on the main
// thread during start-up before the console OS layer runs, then only read (guest and VI threads).
extern std::vector<scripted_input::Event> scripted_inputs;

} // namespace dwg::app
