#pragma once

// The phases of a game start, from the start request to the game's first picture: each phase that
// ends writes "DWG_START phase=<name> ms=<milliseconds>" to standard error, and the first picture
// ends the start with "DWG_START phase=total ms=<milliseconds since the request>". The game-start
// thread moves through the phases; the Gfx thread ends the last one; the start's progress prompt
// reads the current one. Any thread; every call takes one short lock and calls out to nothing.
//
// The phases, in their order: "module" (the native game code found or built), "pipelines" (the
// renderer's drawing pipelines ready), "effect_shader" (the locally built effect shader installed),
// "game_init" (the game's memory, mods and heap set up), "first_frame" (the game running until its
// first display list has been drawn and handed to the screen).

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace recomp::start_phases {

// A start request: the clock of the total starts, no phase runs yet.
void request();
// Ends the current phase (its line) and starts `phase`. Without a request first, starts one.
void begin(std::string_view phase);
// Ends the current phase and the start (the total line). Nothing when no start is under way.
void finish();
// Ends the current phase and drops the start without a total: it failed or was cancelled.
void abandon();

struct Current {
    std::string phase;
    std::chrono::steady_clock::duration elapsed; // in the phase
};
// The phase under way; none between starts.
std::optional<Current> current();

} // namespace recomp::start_phases
