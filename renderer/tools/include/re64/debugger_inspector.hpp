#pragma once

// What the frame state reads of the developer tools' debugger: the settings each closed workload
// carries to the render side, the framebuffer chosen for presenting, and whether the debugger holds
// the game. The developer tools own the window that edits it; the frame state only copies from it.

#include "re64/debugger_records.hpp"

#include <cstdint>

namespace RE64 {

struct DebuggerInspector {
    // The selection and highlight, and the free camera: copied into every workload that is closed.
    DebuggerRenderer renderer;
    DebuggerCamera camera;
    // The framebuffer to present instead of the VI's: valid when the index is not negative.
    int32_t framebufferIndex = -1;
    uint32_t framebufferAddress = 0;
    // The debugger holds the game; the renderer state capture refuses to run meanwhile.
    bool paused = false;
};

} // namespace RE64
