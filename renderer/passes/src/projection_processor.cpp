#include "re64/passes/projection_processor.hpp"

#include "re64/frame/draw_data_lists.hpp"
#include "re64/common/matrix_transform.hpp"
#include "re64/frame/workload.hpp"

#include <algorithm>
#include <cmath>

namespace RE64 {

namespace {

// Transform-group aspect modes; any value but these two never adjusts.
constexpr uint8_t AspectAutomatic = 0;
constexpr uint8_t AspectAlways = 2;

void scaleFirstColumn(float4x4& m, float g) {
    for (int row = 0; row < 4; ++row) {
        m[row].x *= g;
    }
}

// The rectangle the viewport and its clip ratios cover, in quarter pixels.
FixedRect viewportRect(const interop::RSPViewport& viewport, const std::array<int16_t, 4>& clip) {
    const float3& s = viewport.scale;
    const float3& t = viewport.translate;
    const int32_t x0 = int32_t(std::lround(4.0f * (t.x - clip[0] * s.x)));
    const int32_t x1 = int32_t(std::lround(4.0f * (t.x - clip[2] * s.x)));
    const int32_t y0 = int32_t(std::lround(4.0f * (t.y - clip[1] * s.y)));
    const int32_t y1 = int32_t(std::lround(4.0f * (t.y - clip[3] * s.y)));
    return {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
}

// The horizontal scale of view-projection u drawn by projection P of `pair`.
float horizontalScale(const DrawData& d, const FramebufferPair& pair, const Projection& projection, uint32_t u,
                      float aspectRatioScale) {
    // A ratio that is not a positive number would turn the projection into infinities.
    if (!(aspectRatioScale > 0.0f) || !std::isfinite(aspectRatioScale)) {
        return 1.0f;
    }
    const TransformGroup* group = projectionTransformGroup(d, u);
    const uint8_t mode = group != nullptr ? group->aspect : AspectAutomatic;
    if (mode == AspectAlways) {
        return 1.0f / aspectRatioScale;
    }
    if (mode != AspectAutomatic) {
        return 1.0f;
    }
    FixedRect r = projection.rect;
    if (projection.usesViewport() && u < d.viewports.size() && u < d.clipRatios.size()) {
        r = r.intersection(viewportRect(d.viewports[u], d.clipRatios[u]));
    }
    if (r.isEmpty()) {
        return 1.0f;
    }
    const FixedRect& first = pair.scissorRect;
    bool covers = r.ulx <= first.ulx && r.lrx >= first.lrx;
    if (!covers) {
        covers = r.ulx <= 0 && pair.colorWidth != 0 && r.lrx >= 4 * int32_t(pair.colorWidth);
    }
    const uint16_t origin = u < d.viewportOrigins.size() ? d.viewportOrigins[u] : ProjectionProcessor::NoViewportOrigin;
    const bool wide = r.width(true, true) > r.height(true, true);
    return covers && origin == ProjectionProcessor::NoViewportOrigin && wide ? 1.0f / aspectRatioScale : 1.0f;
}

void copyList(std::vector<interop::float4x4>& target, const std::vector<interop::float4x4>& source) {
    target.assign(source.begin(), source.end());
}

} // namespace

void ProjectionProcessor::process(const ProcessParams& params) {
    for (uint32_t index : params.gameFrame->workloadIndices) {
        DrawData& d = workloadAt(params.workloads, index).drawData;
        copyList(d.drawnViewTransforms, d.viewTransforms);
        copyList(d.drawnProjTransforms, d.projTransforms);
        copyList(d.drawnViewProjTransforms, d.viewProjTransforms);
        d.projectionScales.assign(d.viewProjTransforms.size(), 1.0f);
        copyList(d.prevDrawnViewTransforms, d.viewTransforms);
        copyList(d.prevDrawnProjTransforms, d.projTransforms);
        copyList(d.prevDrawnViewProjTransforms, d.viewProjTransforms);
    }
    for (const std::vector<GameScene>& list : params.gameFrame->sceneLists) {
        for (uint32_t s = 0; s < list.size(); s++) {
            processScene(params, list[s], s);
        }
    }
}

void ProjectionProcessor::processScene(const ProcessParams& params, const GameScene& scene, uint32_t sceneIndex) {
    for (const ProjectionReference& reference : scene) {
        Workload& workload = workloadAt(params.workloads, reference.workloadIndex);
        DrawData& d = workload.drawData;
        if (reference.fbPairIndex >= workload.fbPairCount || reference.fbPairIndex >= workload.fbPairs.size()) {
            continue;
        }
        const FramebufferPair& pair = workload.fbPairs[reference.fbPairIndex];
        if (reference.projectionIndex >= pair.projectionCount || reference.projectionIndex >= pair.projections.size()) {
            continue;
        }
        const Projection& projection = pair.projections[reference.projectionIndex];
        const uint32_t u = projection.transformIndex;
        if (projection.rect.isNull() || u >= d.viewTransforms.size() || u >= d.projTransforms.size() ||
            u >= d.viewProjTransforms.size()) {
            continue;
        }

        const DebuggerCamera& camera = workload.debuggerCamera;
        const GameFrameMap::ViewProjectionMatch* match = nullptr;
        float4x4 previousView;
        float4x4 previousProjection;
        if (params.previousFrame != nullptr && !camera.enabled) {
            const GameFrameMap::WorkloadMatch* entry = params.gameFrame->frameMap.find(reference.workloadIndex);
            if (entry != nullptr && u < entry->viewProjections.size() && entry->viewProjections[u].matched) {
                const DrawData& before = workloadAt(params.workloads, entry->previousWorkloadIndex).drawData;
                const uint32_t p = entry->viewProjections[u].previousIndex;
                if (p < before.viewTransforms.size() && p < before.projTransforms.size()) {
                    match = &entry->viewProjections[u];
                    previousView = fromInterop(before.viewTransforms[p]);
                    previousProjection = fromInterop(before.projTransforms[p]);
                }
            }
        }

        const float g = horizontalScale(d, pair, projection, u, params.aspectRatioScale);
        d.projectionScales[u] = g;
        float4x4 view = fromInterop(d.viewTransforms[u]);
        float4x4 proj = fromInterop(d.projTransforms[u]);
        if (camera.enabled && projection.type == Projection::Type::Perspective && camera.sceneIndex == sceneIndex) {
            view = camera.viewMatrix;
            proj = camera.projMatrix;
        }
        scaleFirstColumn(proj, g);

        float4x4 prevView = view;
        float4x4 prevProj = proj;
        if (match != nullptr) {
            prevView = match->rigidBody.lerp(params.prevFrameWeight, previousView, view, true);
            view = match->rigidBody.lerp(params.curFrameWeight, previousView, view, true);
            if (match->interpolateScale || match->interpolateOffset) {
                scaleFirstColumn(previousProjection, g);
                prevProj = lerpMatrix(previousProjection, proj, params.prevFrameWeight);
                proj = lerpMatrix(previousProjection, proj, params.curFrameWeight);
            } else {
                prevProj = proj;
            }
        }
        d.drawnViewTransforms[u] = toInterop(view);
        d.drawnProjTransforms[u] = toInterop(proj);
        d.drawnViewProjTransforms[u] = toInterop(mul(view, proj));
        d.prevDrawnViewTransforms[u] = toInterop(prevView);
        d.prevDrawnProjTransforms[u] = toInterop(prevProj);
        d.prevDrawnViewProjTransforms[u] = toInterop(mul(prevView, prevProj));
    }
}

void ProjectionProcessor::upload(const ProcessParams& params) {
    uploads.clear();
    for (uint32_t index : params.gameFrame->workloadIndices) {
        Workload& workload = workloadAt(params.workloads, index);
        const auto& drawn = workload.drawData.drawnViewProjTransforms;
        uploads.add(drawn.data(), drawn.size(), sizeof(interop::float4x4),
                    &workload.drawBuffers.pairs[DrawBufferPair::ViewProjTransforms]);
    }
    uploads.submit(params.worker);
}

} // namespace RE64
