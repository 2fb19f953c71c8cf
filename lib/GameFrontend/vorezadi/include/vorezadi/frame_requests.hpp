#pragma once

// Whether the UI needs another frame. Before a game runs, the UI is all the window shows, so a
// picture is made only when something may have changed: input or a window event queued for the UI,
// a queued UI action, a context changed or shown from outside the frame, or a frame that left work
// for the next one (an element update queued again by an animation, a held direction repeating).
// Between those the whole chain down to the GPU rests.

namespace vorezadi {

// Any thread, lock-free.
void request_frame();
// Any thread: whether a frame was asked for and no frame has started since.
bool frame_requested();
// The frame's own thread, as a UI frame starts: clears the request, which that frame answers;
// requests made from then on ask for the next one.
void take_frame_request();

// Marks the calling thread as running a UI frame for its scope. Contexts the frame opens and closes
// ask for nothing: the frame lays out and draws what they changed itself.
class FrameScope {
public:
    FrameScope();
    ~FrameScope();
    FrameScope(const FrameScope&) = delete;
    FrameScope& operator=(const FrameScope&) = delete;
};
bool inside_frame();

} // namespace vorezadi
