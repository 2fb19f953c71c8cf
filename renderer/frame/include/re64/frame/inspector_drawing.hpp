#pragma once

// The developer overlay as the present thread sees it: something that draws itself into each
// presented frame. The present thread calls draw with the queue's inspectorMutex held, on the
// command list of the frame, already pointed at the swap-chain framebuffer.

namespace rhi {
class RenderCommandList;
}

namespace RE64 {

class InspectorDrawing {
public:
    virtual ~InspectorDrawing() = default;
    // Records the overlay's last closed frame into the list.
    virtual void draw(rhi::RenderCommandList* commandList) = 0;
};

} // namespace RE64
