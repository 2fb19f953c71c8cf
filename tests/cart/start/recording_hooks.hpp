#pragma once

// Stand-ins for game hooks whose own providers are not built yet, so the cartridge's hook texts of
// every form can be run: each records its arguments and answers what the test set. They replace
// the host table's weak stubs in the programs that link them: dwg_should_protect_tribal_object. Called on the thread that runs the game's code; read and set
// between calls.

#include <cstdint>
#include <string>
#include <vector>

namespace cart_test {

// One line per call: the hook's name and its arguments in decimal, space-separated.
std::vector<std::string>& recorded_hook_calls();

// What every stand-in answers (0 to begin with).
void set_recording_hook_answer(int32_t answer);

} // namespace cart_test
