#include "re64/passes/look_at_processor.hpp"

#include "re64/frame/draw_data_lists.hpp"

#include <algorithm>

namespace RE64 {

void LookAtProcessor::process(const ProcessParams& params) {
    forEachMatchedWorkload(params, [&](Workload& workload, const GameFrameMap::WorkloadMatch& entry) {
        DrawData& d = workload.drawData;
        d.drawnRspLookAts.assign(d.rspLookAts.begin(), d.rspLookAts.end());
        const float back = 1.0f - params.curFrameWeight;
        const size_t count = std::min(d.drawnRspLookAts.size(), entry.lookAts.size());
        for (size_t i = 0; i < count; i++) {
            const GameFrameMap::LookAtMatch& m = entry.lookAts[i];
            if (m.matched) {
                interop::RSPLookAt& lookAt = d.drawnRspLookAts[i];
                lookAt.x = lookAt.x - m.deltaX * back;
                lookAt.y = lookAt.y - m.deltaY * back;
            }
        }
    });
}

void LookAtProcessor::upload(const ProcessParams& params) {
    uploadMatchedLists<&DrawData::drawnRspLookAts>(params, uploads, DrawBufferPair::RSPLookAts);
}

} // namespace RE64
