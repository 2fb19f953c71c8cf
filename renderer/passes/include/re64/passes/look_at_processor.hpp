#pragma once

// Drawn look-at vectors: a copy of each matched workload's look-ats with the matched ones moved
// back along their change from the previous frame by (1 - current weight); `upload` sends them into
// the workload's look-at pair. Used by the render thread.

#include "re64/passes/frame_process_params.hpp"
#include "re64/frame/processor_uploads.hpp"

namespace RE64 {

class LookAtProcessor : public UploadingProcessor {
public:
    using ProcessParams = FrameProcessParams;

    void process(const ProcessParams& params);
    // Submits only when there is something to send.
    void upload(const ProcessParams& params);
};

} // namespace RE64
