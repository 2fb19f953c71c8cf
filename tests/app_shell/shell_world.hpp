#pragma once

// The headless game world (recomp::start with a host C++ game, each scenario in a child process)
// driven by the shell's own event and thread tables: the shell's VI callback starts the game that
// the start-up recorded in startup_game, counts its ticks and acts on the diagnostic values; the
// recording links answer the shell's calls to the subsystems above it.

#include "game_world.hpp"
#include "recording_links.hpp"

namespace shell_world {

// Options whose before_start puts every diagnostic value off, installs the recording links and names
// the world's game in startup_game, and whose after_start prints their log as "neighbour <entry>"
// lines. A scenario that adds its own before_start or after_start calls these first.
game_world::Options options();

// The child's recording links.
dwg::test::RecordingLinks& links();

} // namespace shell_world
