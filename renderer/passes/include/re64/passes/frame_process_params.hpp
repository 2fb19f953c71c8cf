#pragma once

// What the tile and look-at processors take for one drawn frame, and the walk they share: the
// workloads of the game frame, in order, that have a valid match entry against a previous frame.

#include "re64/frame/game_frame.hpp"
#include "re64/frame/processor_uploads.hpp"
#include "re64/frame/workload.hpp"

namespace RE64 {

class RenderWorker;

struct FrameProcessParams {
    RenderWorker* worker = nullptr; // carries the uploader's submission
    WorkloadRecords workloads;
    const GameFrame* gameFrame = nullptr;
    const GameFrame* previousFrame = nullptr; // none: nothing is copied, interpolated or uploaded
    float curFrameWeight = 1.0f;
    float prevFrameWeight = 0.0f;
};

// Calls fn(workload, entry) for each matched workload; nothing without a previous frame.
template <typename Fn> void forEachMatchedWorkload(const FrameProcessParams& params, Fn&& fn) {
    if (params.previousFrame == nullptr) {
        return;
    }
    for (uint32_t index : params.gameFrame->workloadIndices) {
        const GameFrameMap::WorkloadMatch* entry = params.gameFrame->frameMap.find(index);
        if (entry != nullptr) {
            fn(workloadAt(params.workloads, index), *entry);
        }
    }
}

// Rebuilds `uploads` with the drawn list `Member` of each matched workload into its pair `pair`,
// and submits when there is something to send.
template <auto Member>
void uploadMatchedLists(const FrameProcessParams& params, ProcessorUploads& uploads, uint32_t pair) {
    uploads.clear();
    forEachMatchedWorkload(params, [&](Workload& workload, const GameFrameMap::WorkloadMatch&) {
        const auto& list = workload.drawData.*Member;
        uploads.add(list.data(), list.size(), sizeof(list[0]), &workload.drawBuffers.pairs[pair]);
    });
    if (!uploads.list().empty()) {
        uploads.submit(params.worker);
    }
}

} // namespace RE64
