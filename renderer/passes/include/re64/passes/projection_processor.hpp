#pragma once

// Drawn projections: for each workload of the game frame and each view-projection index, the view,
// projection and view-projection of the frame being drawn and of the frame drawn before it. Scenes
// are walked in order, so a view-projection index two projections share ends with the last one's
// values. Each projection gets its horizontal aspect correction, the debugger's free camera where it
// applies, and, when matched against the previous game frame, interpolated cameras. `upload` sends
// the drawn view-projections to each workload's view-projection pair. Used by the render thread.

#include "re64/frame/game_frame.hpp"
#include "re64/frame/processor_uploads.hpp"

namespace RE64 {

class RenderWorker;

class ProjectionProcessor : public UploadingProcessor {
public:
    struct ProcessParams {
        RenderWorker* worker = nullptr;
        WorkloadRecords workloads;
        const GameFrame* gameFrame = nullptr;
        const GameFrame* previousFrame = nullptr; // given only when the two frames were matched
        float curFrameWeight = 1.0f;
        float prevFrameWeight = 0.0f;
        float aspectRatioScale = 1.0f; // target aspect ratio over the game's; not positive: no correction
    };

    // A viewport origin of this value means the game set none.
    static constexpr uint16_t NoViewportOrigin = 2048;

    void process(const ProcessParams& params);
    // Always submits, an empty batch too.
    void upload(const ProcessParams& params);

private:
    void processScene(const ProcessParams& params, const GameScene& scene, uint32_t sceneIndex);
};

} // namespace RE64
