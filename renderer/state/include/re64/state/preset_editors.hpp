#pragma once

// Where the preset editors are drawn: the draw-call editor in a window of its own, its list and
// bottom bar on the left and the selected preset's panel on the right, titled with its windowName
// ("Draw call library"), which promptForNew uncollapses and focuses; the material, lights and scene
// editors in one window, "Preset libraries", a tab each laid out the same way. A change the material
// panel reports replaces the draw-call library's cached copy of that material. The state editor
// calls this once per overlay frame, on the thread that drives the frame state, after it has given
// the gizmo kit its view.

struct SDL_Window;

namespace RE64 {

struct State;

void inspectPresetEditors(State& state, SDL_Window* window);

} // namespace RE64
