// The four passes of a CPU geometry capture: the modification list, every vertex four ways with its
// material, the index list in pairs, and the draws (material events for all, records for the
// depth-tested ones).
#include "geometry_capture.hpp"

#include "re64/frame/game_frame.hpp"
#include "re64/frame/geometry_rebuild.hpp"
#include "re64/frame/workload.hpp"

#include <bit>

namespace RE64 {

namespace {

uint64_t pairOf(uint64_t high, uint64_t low) { return high << 32 | (low & 0xFFFFFFFFu); }
uint64_t floatsOf(float high, float low) { return pairOf(std::bit_cast<uint32_t>(high), std::bit_cast<uint32_t>(low)); }

constexpr uint32_t GeometryVertexOutOfLists = 1;
constexpr uint32_t GeometryVertexOutOfTransforms = 2;
constexpr uint32_t GeometryOtherModeDepthCompare = 1u << 4;
constexpr uint32_t GeometryOtherModeDepthUpdate = 1u << 5;

// The screen position after the modification list's overrides of the vertex.
float4 applyOverrides(float4 position, const GeometryScratch& scratch, uint32_t v) {
    if ((scratch.flags[v] & 1) != 0) {
        position.x = float(int16_t(scratch.screenXY[v] >> 16)) * 0.25f;
        position.y = float(int16_t(scratch.screenXY[v] & 0xFFFFu)) * 0.25f;
    }
    if ((scratch.flags[v] & 2) != 0) {
        position.z = float(scratch.depth[v]) * (1.0f / 65536.0f);
    }
    return position;
}

bool transformMatched(const GameFrameMap::WorkloadMatch* match, uint32_t world) {
    return match != nullptr && world < match->transforms.size() && match->transforms[world].matched;
}

void captureVertexMaterial(GeometryCapture& capture, uint32_t v) {
    const DrawData& d = capture.workload.drawData;
    GeometryRecords& out = capture.records;
    const uint64_t key = capture.key(v);
    if (4 * size_t(v) + 3 >= d.colors.size() || 2 * size_t(v) + 1 >= d.texcoords.size() || v >= d.fogIndices.size()) {
        out.event("Material.Invalid", key, UINT64_MAX);
        return;
    }
    const uint8_t* color = &d.colors[4 * size_t(v)];
    out.event("Material.VertexColor", key,
              uint32_t(color[0]) << 24 | uint32_t(color[1]) << 16 | uint32_t(color[2]) << 8 | color[3]);
    out.event("Material.VertexUV", key, floatsOf(d.texcoords[2 * size_t(v)], d.texcoords[2 * size_t(v) + 1]));
    const uint32_t fog = d.fogIndices[v];
    if (fog == 0) {
        out.event("Material.VertexFog", key, 0);
    } else if (fog > d.rspFogs.size()) {
        out.event("Material.Invalid", key, fog);
    } else {
        const interop::RSPFog& record = d.rspFogs[fog - 1];
        out.event("Material.VertexFog", key, floatsOf(record.mul, record.offset));
    }
}

void captureVertex(GeometryCapture& capture, const GameFrameMap::WorkloadMatch* match, uint32_t v) {
    const DrawData& d = capture.workload.drawData;
    GeometryRecords& out = capture.records;
    const uint64_t key = capture.key(v);
    if (v >= d.viewProjIndices.size() || v >= d.worldIndices.size()) {
        out.event("Geometry.InvalidVertex", key, GeometryVertexOutOfLists);
        return;
    }
    const uint32_t V = d.viewProjIndices[v];
    const uint32_t W = d.worldIndices[v];
    const bool inRange = 3 * size_t(v) + 2 < d.positions.size() && v < d.screenPositions.size() &&
                         v < d.clipPositions.size() && W < d.worldTransforms.size() &&
                         V < d.viewProjTransforms.size() && V < d.viewports.size() &&
                         (!capture.worldInterpolated || W < d.drawnWorldTransforms.size()) &&
                         (!capture.viewProjectionInterpolated || V < d.drawnViewProjTransforms.size());
    if (!inRange) {
        out.event("Geometry.InvalidVertex", key, GeometryVertexOutOfTransforms);
        return;
    }
    const float3 p{d.positions[3 * size_t(v)], d.positions[3 * size_t(v) + 1], d.positions[3 * size_t(v) + 2]};
    const interop::RSPViewport& viewport = d.viewports[V];
    const float4 rebuilt = applyOverrides(
        rebuildScreenPosition(p, d.worldTransforms[W], d.viewProjTransforms[V], viewport), capture.scratch, v);

    float3 drawn = p;
    if (3 * size_t(v) + 2 < d.velocities.size()) {
        const float3 velocity{d.velocities[3 * size_t(v)], d.velocities[3 * size_t(v) + 1],
                              d.velocities[3 * size_t(v) + 2]};
        drawn = positionAtWeight(p, velocity, capture.currentWeight);
    }
    const interop::float4x4& world = capture.worldInterpolated ? d.drawnWorldTransforms[W] : d.worldTransforms[W];
    const interop::float4x4& viewProjection =
        capture.viewProjectionInterpolated ? d.drawnViewProjTransforms[V] : d.viewProjTransforms[V];
    const float4 render =
        applyOverrides(rebuildScreenPosition(drawn, world, viewProjection, viewport), capture.scratch, v);

    const float3& native = d.screenPositions[v];
    // No source address is kept for a vertex: the high half says so.
    out.event("Geometry.VertexOwner", key, pairOf(0xFFFFFFFFu, W << 16 | V));
    out.event("Geometry.SourceXY", key, floatsOf(p.x, p.y));
    out.event("Geometry.SourceZW", key, floatsOf(p.z, 1.0f));
    out.event("Geometry.NativeXY", key, floatsOf(native.x, native.y));
    out.event("Geometry.NativeZW", key, floatsOf(native.z, d.clipPositions[v].w));
    out.event("Geometry.RebuiltXY", key, floatsOf(rebuilt.x, rebuilt.y));
    out.event("Geometry.RebuiltZW", key, floatsOf(rebuilt.z, rebuilt.w));
    out.event("Geometry.RenderXY", key, floatsOf(render.x, render.y));
    out.event("Geometry.RenderZW", key, floatsOf(render.z, render.w));
    const uint64_t state = uint64_t(capture.scratch.flags[v]) << 2 | (transformMatched(match, W) ? 1 : 0);
    out.event("Geometry.VertexState", key, state);
}

} // namespace

void captureModifications(GeometryCapture& capture) {
    const std::vector<uint32_t>& list = capture.workload.drawData.positionOverrides;
    const size_t vertexCount = capture.workload.drawData.worldIndices.size();
    GeometryScratch& scratch = capture.scratch;
    for (size_t i = 0; i + 3 < list.size(); i += 4) {
        const uint32_t vertex = list[i];
        const uint8_t flags = uint8_t(list[i + 1] & 0xFFu);
        if ((flags != 1 && flags != 2 && flags != 3) || vertex >= vertexCount) {
            capture.records.event("Geometry.InvalidModify", capture.key(i), vertex);
            continue;
        }
        if ((scratch.flags[vertex] & flags) != 0) {
            capture.records.event("Geometry.RepeatedModify", capture.key(vertex), flags);
        }
        scratch.flags[vertex] |= flags;
        if ((flags & 1) != 0) {
            scratch.screenXY[vertex] = list[i + 2];
        }
        if ((flags & 2) != 0) {
            scratch.depth[vertex] = list[i + 3];
        }
    }
    if (list.size() % 4 != 0) {
        capture.records.event("Geometry.InvalidModify", capture.key(0xFFFFFFFFu), list.size());
    }
}

void captureVertices(GeometryCapture& capture) {
    const uint32_t vertexCount = uint32_t(capture.workload.drawData.worldIndices.size());
    const GameFrameMap::WorkloadMatch* match = capture.frameMap.find(capture.workloadIndex);
    for (uint32_t v = 0; v < vertexCount; v++) {
        captureVertex(capture, match, v);
        captureVertexMaterial(capture, v);
    }
}

void captureIndices(GeometryCapture& capture) {
    const std::vector<uint32_t>& indices = capture.workload.drawData.faceIndices;
    for (size_t j = 0; j < indices.size(); j += 2) {
        const uint32_t second = j + 1 < indices.size() ? indices[j + 1] : 0xFFFFFFFFu;
        capture.records.event("Geometry.IndexPair", capture.key(j), pairOf(indices[j], second));
    }
}

uint32_t captureDraws(GeometryCapture& capture) {
    GeometryRecords& out = capture.records;
    const Workload& workload = capture.workload;
    uint32_t depthDraws = 0;
    const uint32_t pairCount = std::min<uint32_t>(workload.fbPairCount, uint32_t(workload.fbPairs.size()));
    for (uint32_t pairIndex = 0; pairIndex < pairCount; pairIndex++) {
        const FramebufferPair& pair = workload.fbPairs[pairIndex];
        const uint32_t projectionCount = std::min<uint32_t>(pair.projectionCount, uint32_t(pair.projections.size()));
        for (uint32_t p = 0; p < projectionCount; p++) {
            const Projection& projection = pair.projections[p];
            const uint32_t callCount =
                std::min<uint32_t>(projection.gameCallCount, uint32_t(projection.gameCalls.size()));
            if (projection.type == Projection::Type::Rectangle || callCount == 0) {
                continue;
            }
            for (uint32_t c = 0; c < callCount; c++) {
                const GameCall& call = projection.gameCalls[c];
                const DrawCall& draw = call.callDesc;
                const interop::RDPParams& rdp = draw.rdpParams;
                const uint64_t range = pairOf(call.faceIndicesStart, uint64_t(draw.triangleCount) * 3);
                const uint64_t mode = pairOf(draw.otherMode.H, draw.otherMode.L);
                // The command's first word is H.
                const uint64_t combiner = pairOf(draw.colorCombiner.H, draw.colorCombiner.L);
                const uint64_t key = capture.key(draw.callIndex);
                out.event("Material.Range", key, range);
                out.event("Material.Owner", key, pairOf(pairIndex, projection.transformIndex));
                out.event("Material.Mode", key, mode);
                out.event("Material.Combiner", key, combiner);
                out.event("Material.Texture", key, pairOf(draw.textureOn, draw.tileIndex));
                out.event("Material.Geometry", key, pairOf(draw.geometryMode, draw.NoN));
                out.event("Material.PrimRG", key, floatsOf(rdp.primColor.x, rdp.primColor.y));
                out.event("Material.PrimBA", key, floatsOf(rdp.primColor.z, rdp.primColor.w));
                out.event("Material.EnvRG", key, floatsOf(rdp.envColor.x, rdp.envColor.y));
                out.event("Material.EnvBA", key, floatsOf(rdp.envColor.z, rdp.envColor.w));
                if ((draw.otherMode.L & (GeometryOtherModeDepthCompare | GeometryOtherModeDepthUpdate)) == 0) {
                    continue;
                }
                const uint64_t depthKey = capture.key(depthDraws++);
                out.event("Geometry.DrawRange", depthKey, range);
                out.event("Geometry.DrawOwner", depthKey, pairOf(pair.colorAddress, projection.transformIndex));
                out.event("Geometry.DrawMode", depthKey, mode);
                out.event("Geometry.DrawIdentity", depthKey, pairOf(draw.callIndex, pairIndex));
                out.event("Geometry.DrawCombiner", depthKey, combiner);
                out.event("Geometry.DrawAlpha", depthKey, floatsOf(rdp.primColor.w, rdp.envColor.w));
                out.event("Geometry.DrawAlphaCompare", depthKey, floatsOf(rdp.blendColor.w, rdp.primLOD.x));
            }
        }
    }
    return depthDraws;
}

} // namespace RE64
