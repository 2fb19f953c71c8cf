#pragma once

// What the state editor asks of the renderer application it runs in: the multisampling rebuild after
// the antialiasing setting changed, and the flag that the developer overlay was just opened (set on
// the event thread by the F1 shortcut, taken on the graphics thread by the editor's next frame).

namespace RE64 {

class EditorHost {
public:
    // Waits for the queues to drain and rebuilds what depends on the sample count.
    virtual void updateMultisampling() = 0;
    // Whether an overlay was opened since the last call; clears the flag.
    virtual bool takeInspectorOpened() = 0;

protected:
    ~EditorHost() = default;
};

} // namespace RE64
