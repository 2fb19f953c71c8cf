#pragma once

// The state editor's tabs, each drawn inside the "Game editor" window's tab bar.

namespace RE64 {

struct State;
class EditorOverlay;

// What the Configuration tab changed in this frame; frame closing hands these over.
struct EditorChanges {
    bool user = false;
    bool resolution = false;
    bool enhancement = false;
    bool emulator = false;
};

void inspectConfigurationTab(State& state, const EditorOverlay& overlay, EditorChanges& changes);
void inspectTexturesTab(State& state);
void inspectRenderTab(State& state, const EditorOverlay& overlay);

} // namespace RE64
