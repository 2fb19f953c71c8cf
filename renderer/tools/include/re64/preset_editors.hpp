#pragma once

// Where the preset editors are drawn: one window per library, the list and bottom bar on the left,
// the selected preset's panel on the right. The draw-call editor's window is titled with its
// windowName, "Draw call library", which promptForNew uncollapses and focuses. The state editor
// calls this once per overlay frame, on the thread that drives the frame state.

struct SDL_Window;

namespace RE64 {

struct State;

void inspectPresetEditors(State& state, SDL_Window* window);

} // namespace RE64
