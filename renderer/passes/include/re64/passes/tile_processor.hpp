#pragma once

// Drawn RDP tiles: a copy of each matched workload's tiles whose matched texture-coordinate
// rectangles (scrolling textures) move from the previous frame's to the current one's with the
// current weight; `upload` sends them into the workload's RDP tile pair. Used by the render thread.

#include "re64/passes/frame_process_params.hpp"
#include "re64/frame/processor_uploads.hpp"

namespace RE64 {

class TileProcessor : public UploadingProcessor {
public:
    using ProcessParams = FrameProcessParams;

    void process(const ProcessParams& params);
    // Submits only when there is something to send.
    void upload(const ProcessParams& params);
};

} // namespace RE64
