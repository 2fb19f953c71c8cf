#include "re64/frame/transform_processor.hpp"

#include "re64/frame/draw_data_lists.hpp"
#include "re64/frame/workload.hpp"

#include <cmath>

namespace RE64 {

namespace {

using Matrices = std::vector<interop::float4x4>;

// World space for modern lighting: the model matrix where the workload recorded one, else the
// world transform as it stands.
interop::float4x4 modernSource(const DrawData& drawData, size_t t) {
    if (t < drawData.modelTransforms.size() && t < drawData.modelTransformFlags.size() &&
        drawData.modelTransformFlags[t] != 0) {
        return drawData.modelTransforms[t];
    }
    return drawData.worldTransforms[t];
}

// The three drawn lists of one transform set.
struct DrawnSet {
    Matrices& world;
    Matrices& previousWorld;
    Matrices& inverseTransposeWorld;
};

void resizeSet(const DrawnSet& set, size_t count) {
    set.world.resize(count);
    set.previousWorld.resize(count);
    set.inverseTransposeWorld.resize(count);
}

void writeTransform(const DrawnSet& set, size_t t, const float4x4& drawn, const float4x4& previousDrawn) {
    set.world[t] = toInterop(drawn);
    set.previousWorld[t] = toInterop(previousDrawn);
    set.inverseTransposeWorld[t] = toInterop(inverseTransposeOrIdentity(drawn));
}

void processWorkload(const TransformProcessor::ProcessParams& params, Workload& workload,
                     const GameFrameMap::WorkloadMatch* entry, const Workload* previous) {
    DrawData& d = workload.drawData;
    const size_t count = d.worldTransforms.size();
    const DrawnSet first{d.drawnWorldTransforms, d.drawnPrevWorldTransforms, d.drawnInvTWorldTransforms};
    const DrawnSet second{d.drawnModernWorldTransforms, d.drawnModernPrevWorldTransforms,
                          d.drawnModernInvTWorldTransforms};
    resizeSet(first, count);
    if (params.modernLit) {
        d.modernWorldTransforms.resize(count);
        resizeSet(second, count);
    }
    const RigidBody body;
    for (size_t t = 0; t < count; t++) {
        const float4x4 current = fromInterop(d.worldTransforms[t]);
        const float4x4 currentModern = params.modernLit ? fromInterop(modernSource(d, t)) : float4x4();
        bool interpolate = false;
        uint32_t p = 0;
        if (previous != nullptr && t < entry->transforms.size() && entry->transforms[t].matched) {
            p = entry->transforms[t].previousIndex;
            interpolate = p < previous->drawData.worldTransforms.size();
        }
        if (!interpolate) {
            writeTransform(first, t, current, current);
            if (params.modernLit) {
                d.modernWorldTransforms[t] = toInterop(currentModern);
                writeTransform(second, t, currentModern, currentModern);
            }
            continue;
        }
        const TransformGroup* group = worldTransformGroup(d, uint32_t(t));
        const bool rigid = group == nullptr || group->decompose != 0;
        const float4x4 before = fromInterop(previous->drawData.worldTransforms[p]);
        float4x4 drawn;
        float4x4 previousDrawn;
        body.lerp2(params.curFrameWeight, params.prevFrameWeight, before, current, rigid, drawn, previousDrawn);
        writeTransform(first, t, drawn, previousDrawn);
        if (params.modernLit) {
            // The previous workload's second set may predate this frame, so its source is taken afresh.
            const float4x4 beforeModern = fromInterop(modernSource(previous->drawData, p));
            d.modernWorldTransforms[t] = toInterop(currentModern);
            body.lerp2(params.curFrameWeight, params.prevFrameWeight, beforeModern, currentModern, rigid, drawn,
                       previousDrawn);
            writeTransform(second, t, drawn, previousDrawn);
        }
    }
}

} // namespace

float4x4 inverseTransposeOrIdentity(const float4x4& m) {
    const float4x4 r = transpose(inverse(m));
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            if (!std::isfinite(r[row][col])) {
                return float4x4::identity();
            }
        }
    }
    return r;
}

void TransformProcessor::process(const ProcessParams& params) {
    const bool withPrevious = params.previousFrame != nullptr && params.previousFrameMatched;
    for (uint32_t index : params.gameFrame->workloadIndices) {
        Workload& workload = workloadAt(params.workloads, index);
        const GameFrameMap::WorkloadMatch* entry = withPrevious ? params.gameFrame->frameMap.find(index) : nullptr;
        const Workload* previous =
            entry != nullptr ? &workloadAt(params.workloads, entry->previousWorkloadIndex) : nullptr;
        processWorkload(params, workload, entry, previous);
    }
}

void TransformProcessor::upload(const ProcessParams& params) {
    struct Target {
        std::vector<interop::float4x4> DrawData::*list;
        uint32_t pair;
    };
    // The first set always, the second only for modern lighting.
    static constexpr Target Targets[] = {
        {&DrawData::drawnWorldTransforms, DrawBufferPair::WorldTransforms},
        {&DrawData::drawnPrevWorldTransforms, DrawBufferPair::PrevWorldTransforms},
        {&DrawData::drawnInvTWorldTransforms, DrawBufferPair::InvTWorldTransforms},
        {&DrawData::drawnModernWorldTransforms, DrawBufferPair::ModernWorldTransforms},
        {&DrawData::drawnModernPrevWorldTransforms, DrawBufferPair::ModernPrevWorldTransforms},
        {&DrawData::drawnModernInvTWorldTransforms, DrawBufferPair::ModernInvTWorldTransforms},
    };
    const size_t targetCount = params.modernLit ? 6 : 3;
    uploads.clear();
    for (uint32_t index : params.gameFrame->workloadIndices) {
        Workload& workload = workloadAt(params.workloads, index);
        for (size_t i = 0; i < targetCount; i++) {
            const auto& list = workload.drawData.*Targets[i].list;
            uploads.add(list.data(), list.size(), sizeof(interop::float4x4),
                        &workload.drawBuffers.pairs[Targets[i].pair]);
        }
    }
    if (!uploads.list().empty()) {
        uploads.submit(params.worker);
    }
}

} // namespace RE64
