#pragma once

// The developer inspector as the present thread sees it: something that draws its overlay into
// each presented frame. The present thread calls draw with the queue's inspectorMutex held, on the
// command list of the frame, already pointed at the swap-chain framebuffer.

namespace rhi {
class RenderCommandList;
}

namespace RE64 {

class Inspector {
public:
    virtual ~Inspector() = default;
    // Records the overlay's draw data into the list.
    virtual void draw(rhi::RenderCommandList* commandList) = 0;
};

} // namespace RE64
