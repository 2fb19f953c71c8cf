#pragma once

// What the render thread knows of the workload in hand between its steps. Render thread only.

#include "re64/frame/game_frame.hpp"
#include "re64/frame/workload_pacing.hpp"
#include "re64/state/workload_queue.hpp"
#include "re64/frame/workload_traces.hpp"

#include <cstdint>

namespace RE64 {

struct WorkloadQueue::LoopWorkload {
    int32_t slot = 0;
    Workload* workload = nullptr;
    PresentTarget target;
    GameFrame* currentFrame = nullptr;
    GameFrame* previousFrame = nullptr;
    GameFrame::MatchFlags flags;
    int32_t retainedIndex = -1; // the retained source W was copied into; -1 out of match mode
    uint32_t viRate = 0;
    uint32_t targetRate = 0;
    WorkloadPacing::Batch batch;
    OutputSlotChoice output;
    uint32_t framesDone = 0;
    uint32_t framesRendered = 0;
    SourceRecord source; // the times noted while the source trace is on
};

} // namespace RE64
