#pragma once

#include <cstdint>

struct SDL_Window;

namespace recomp::detail {

// The body of the game-start thread: brings up the console OS layer, then serves start requests
// until a game has run, the program quits or a stop of the shutdown token was requested.
void game_start_thread(uint8_t* rdram, SDL_Window* window);

} // namespace recomp::detail
