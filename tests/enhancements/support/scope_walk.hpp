#pragma once

// Random interleavings of every begin and end hook of the layout and UI alpha scopes, all writing one
// stream at the game's global cursor (each cursor pointer the hooks take points at its word, and the
// starfield's register is handed the cursor and gives it back). The walk keeps only the nesting the
// game's own routines keep: the pickup message inside an open HUD layout, a HUD layout's end not
// inside the pickup message, UI alpha leaves after their enters (at most 16 deep). A UI alpha block
// that finds no room throws and writes nothing; the walk notes it and goes on.

#include "guest_memory.hpp"
#include "stream_checker.hpp"

#include <cstdint>
#include <vector>

namespace hook_harness {

struct ScopeWalk {
    std::vector<StreamCommand> stream; // from the start to where the cursor ended
    uint32_t end = 0;                  // the cursor at the end
    bool cursor_moved_back = false;    // a refused UI alpha block moved the cursor (it must not)
};

// Clears `memory` and the calling thread's layout scopes, sets the game words the hooks read (HUD
// viewport 1, video mode 2 of 240 lines, the fade's halfword set) and, with `arena`, bank 0's arena
// at 0x80300000 of 512 commands; puts the cursor at `start` and walks `steps` hooks from `seed`.
ScopeWalk walk_scope_hooks(GuestMemory& memory, uint32_t start, bool arena, uint32_t seed, int steps);

// The starts the tests walk from: every 8-byte place of the last 128 bytes of memory and of the
// arena above (with the arena set), and one with room to spare.
struct WalkStart {
    uint32_t start;
    bool arena;
};
std::vector<WalkStart> scope_walk_starts();

} // namespace hook_harness
