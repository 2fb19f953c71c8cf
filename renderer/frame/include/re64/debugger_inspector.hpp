#pragma once

// What the frame state reads of the developer tools' debugger: the per-frame snapshot each workload
// carries to the render side, the framebuffer chosen for presenting, and whether the debugger holds
// the game. The developer tools own the window that edits it; the frame state only copies from it.

#include <cstdint>

namespace RE64 {

struct DebuggerInspector {
    // Copied into every workload that is closed.
    struct Snapshot {
        bool selectionActive = false;
        int32_t selectionIndex = -1; // the draw call under inspection; -1 when none
        bool highlight = false;      // the selected call is drawn highlighted
        bool cameraOverride = false; // the developer camera replaces the game's
        bool operator==(const Snapshot&) const = default;
    };

    Snapshot snapshot;
    // The framebuffer to present instead of the VI's: valid when the index is not negative.
    int32_t framebufferIndex = -1;
    uint32_t framebufferAddress = 0;
    // The debugger holds the game; the renderer state capture refuses to run meanwhile.
    bool paused = false;
};

} // namespace RE64
