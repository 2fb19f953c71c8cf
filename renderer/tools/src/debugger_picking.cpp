// Picking draw calls under the cursor, and the popup that lists them.
#include "re64/tools/debugger_inspector.hpp"

#include "re64/frame/workload.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <utility>

namespace RE64 {

namespace {

constexpr const char* PickPopupId = "##popupCallindices";

using PickCandidate = std::pair<DebuggerInspector::CallIndices, float>;

// The depth of triangle (a, b, c) at p into `depth`, when p lies inside it or on an edge. A
// coordinate that is not finite makes an edge vector, and with it the determinant, infinite or NaN,
// so checking the determinant refuses those triangles and the ones with no area before any division.
bool pickTriangleDepth(const float2& p, const float3& a, const float3& b, const float3& c, float& depth) {
    const float determinant = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
    if (!std::isfinite(determinant) || determinant == 0.0f) {
        return false;
    }
    const float2 uw = barycentricCoordinates(p, {a.x, a.y}, {b.x, b.y}, {c.x, c.y});
    if (!(uw.x >= 0.0f && uw.y >= 0.0f && uw.x + uw.y <= 1.0f)) {
        return false;
    }
    depth = a.z + (b.z - a.z) * uw.x + (c.z - a.z) * uw.y;
    return true;
}

bool pickDepthInRange(float depth) { return depth >= 0.0f && depth <= 1.0f; }

// The triangles of the call that its list holds: a call whose count runs past the list's end (a
// workload out of step with itself) is cut there.
uint64_t pickTriangleCount(uint64_t first, uint64_t listVertices, uint32_t triangleCount) {
    return first < listVertices ? std::min<uint64_t>(triangleCount, (listVertices - first) / 3) : 0;
}

// The first triangle of the call under p whose depth lies in [0, 1]; false when none is.
bool pickCallDepth(const DrawData& data, const Projection& projection, const GameCall& call, const float2& p,
                   float& depth) {
    if (projection.usesViewport()) {
        // Face entries name vertices of the screen positions.
        const uint64_t first = call.faceIndicesStart;
        const uint64_t triangles = pickTriangleCount(first, data.faceIndices.size(), call.callDesc.triangleCount);
        const uint64_t vertexCount = data.screenPositions.size();
        for (uint64_t t = 0; t < triangles; ++t) {
            const uint32_t* face = &data.faceIndices[first + 3 * t];
            if (face[0] >= vertexCount || face[1] >= vertexCount || face[2] >= vertexCount) {
                continue;
            }
            if (pickTriangleDepth(p, data.screenPositions[face[0]], data.screenPositions[face[1]],
                                  data.screenPositions[face[2]], depth) &&
                pickDepthInRange(depth)) {
                return true;
            }
        }
        return false;
    }
    // Screen triangles: four floats (x, y, z, w) per vertex, three vertices per triangle.
    const uint64_t first = call.rdpVertexStart;
    const uint64_t triangles = pickTriangleCount(first, data.rdpPositions.size() / 4, call.callDesc.triangleCount);
    for (uint64_t t = 0; t < triangles; ++t) {
        const float* v = &data.rdpPositions[4 * (first + 3 * t)];
        float3 corners[3];
        for (int c = 0; c < 3; ++c) {
            corners[c] = {v[4 * c], v[4 * c + 1], v[4 * c + 2]};
        }
        if (pickTriangleDepth(p, corners[0], corners[1], corners[2], depth) && pickDepthInRange(depth)) {
            return true;
        }
    }
    return false;
}

// The point in quarter pixels, halves away from zero; false when it leaves the 32-bit range.
bool pickQuarterPixels(float value, int32_t& quarter) {
    const double rounded = std::round(4.0 * double(value));
    if (!(rounded >= double(std::numeric_limits<int32_t>::min()) &&
          rounded <= double(std::numeric_limits<int32_t>::max()))) {
        return false;
    }
    quarter = int32_t(rounded);
    return true;
}

} // namespace

std::vector<DebuggerInspector::CallIndices> pickDrawCalls(const Workload& workload, float2 point) {
    using CallIndices = DebuggerInspector::CallIndices;
    std::vector<PickCandidate> candidates;
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) {
        return {};
    }
    int32_t qx = 0;
    int32_t qy = 0;
    const bool rectanglesReachable = pickQuarterPixels(point.x, qx) && pickQuarterPixels(point.y, qy);
    const DrawData& data = workload.drawData;
    const float callCount = float(workload.drawCallCount);

    uint32_t g = 0; // game calls before the current one, across the workload
    for (uint32_t i = 0; i < workload.fbPairCount; ++i) {
        const FramebufferPair& pair = workload.fbPairs[i];
        for (uint32_t j = 0; j < pair.projectionCount; ++j) {
            const Projection& projection = pair.projections[j];
            for (uint32_t k = 0; k < projection.gameCallCount; ++k, ++g) {
                const GameCall& call = projection.gameCalls[k];
                if (projection.type == Projection::Type::Rectangle) {
                    // A count of 0 with calls present is a workload out of step with itself: no depth.
                    if (rectanglesReachable && workload.drawCallCount > 0 && call.callDesc.rect.contains(qx, qy)) {
                        candidates.emplace_back(CallIndices{i, j, k}, 1.0f - float(g) / callCount);
                    }
                    continue;
                }
                float depth = 0.0f;
                if (pickCallDepth(data, projection, call, point, depth)) {
                    candidates.emplace_back(CallIndices{i, j, k}, depth);
                }
            }
        }
    }

    std::sort(candidates.begin(), candidates.end(),
              [](const PickCandidate& a, const PickCandidate& b) { return a.second < b.second; });
    std::vector<CallIndices> picked;
    std::set<CallIndices> seen;
    for (const PickCandidate& candidate : candidates) {
        if (seen.insert(candidate.first).second) {
            picked.push_back(candidate.first);
        }
    }
    return picked;
}

void DebuggerInspector::rightClick(const Workload& workload, float2 point) {
    std::vector<CallIndices> picked = pickDrawCalls(workload, point);
    if (picked.empty()) {
        return;
    }
    popupCalls = std::move(picked);
    ImGui::OpenPopup(PickPopupId);
}

bool DebuggerInspector::checkPopup(Workload& workload) {
    hoveredCall.reset();
    if (!ImGui::BeginPopup(PickPopupId)) {
        popupCalls.clear();
        return jumpToSelection;
    }
    for (const CallIndices& entry : popupCalls) {
        // Entries picked in an older workload may name calls this one lacks.
        if (entry.fbPairIndex >= workload.fbPairCount) {
            continue;
        }
        const FramebufferPair& pair = workload.fbPairs[entry.fbPairIndex];
        if (entry.projectionIndex >= pair.projectionCount ||
            entry.callIndex >= pair.projections[entry.projectionIndex].gameCallCount) {
            continue;
        }
        const std::string label = framebufferPairName(workload, entry.fbPairIndex) + " - " +
                                  projectionName(workload, entry.fbPairIndex, entry.projectionIndex) + " - Call #" +
                                  std::to_string(entry.callIndex);
        const bool chosen = ImGui::Selectable(label.c_str());
        if (ImGui::IsItemHovered()) {
            highlightDrawCall(workload, entry);
            hoveredCall = entry;
        }
        if (chosen) {
            selectedCall = entry;
            selectedLoadIndex = -1;
            selectedTileIndex = -1;
            jumpToSelection = true;
            ImGui::CloseCurrentPopup();
            break;
        }
    }
    ImGui::EndPopup();
    return jumpToSelection;
}

} // namespace RE64
