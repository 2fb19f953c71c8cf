#pragma once

// The world transforms of a drawn frame. For each workload of the game frame `process` writes the
// drawn, previous-drawn and inverse-transpose world transforms: matched transforms are interpolated
// from the previous game frame's (rigidly when their group decomposes, element by element
// otherwise) at the current and previous weights, the rest keep their current value and do not
// move. With modern lighting it also fills the second set from the world-space transforms (the
// model matrix where one was recorded). `upload` sends the sets to the workload's transform pairs
// through the processor's own uploader. Used by the render thread alone.

#include "re64/frame/game_frame.hpp"
#include "re64/frame/processor_uploads.hpp"

namespace RE64 {

class RenderWorker;

class TransformProcessor : public UploadingProcessor {
public:
    struct ProcessParams {
        RenderWorker* worker = nullptr;
        WorkloadRecords workloads;
        const GameFrame* gameFrame = nullptr;
        const GameFrame* previousFrame = nullptr; // none without a matched previous frame
        float curFrameWeight = 1.0f;
        float prevFrameWeight = 0.0f;
        bool previousFrameMatched = false;
        bool modernLit = false; // fill and upload the second transform set too
    };

    void process(const ProcessParams& params);
    void upload(const ProcessParams& params);
};

// transpose(inverse(m)), which carries normals; the identity when m is singular (a transform
// scaled to nothing draws nothing, and its normals must still be finite).
float4x4 inverseTransposeOrIdentity(const float4x4& m);

} // namespace RE64
