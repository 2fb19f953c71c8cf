// The gizmo kit's view: the camera, the kit's per-frame data and the drawing of its lists.
#include "re64/tools/editor_gizmo_view.hpp"

#include "gizmo/gizmo.hpp"
#include "re64/frame/debugger_records.hpp"
#include "re64/frame/workload.hpp"

#include <imgui.h>

#include <cmath>
#include <limits>

namespace RE64 {

namespace {

constexpr float GizmoNaN = std::numeric_limits<float>::quiet_NaN();

bool gizmoFiniteMatrix(const float4x4& m) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            if (!std::isfinite(m[r][c])) {
                return false;
            }
        }
    }
    return true;
}

// A matrix the kit can rely on: finite, with an inverse that is finite too.
bool invertibleMatrix(const float4x4& m, float4x4& inverted) {
    const float d = determinant(m);
    if (!gizmoFiniteMatrix(m) || !std::isfinite(d) || d == 0.0f) {
        return false;
    }
    inverted = inverse(m);
    return gizmoFiniteMatrix(inverted);
}

gizmo::Vec3 gizmoVector(const float3& v) { return {v.x, v.y, v.z}; }

// A point of normalised device coordinates back in the world.
bool unprojectPoint(const float4x4& inverseViewProjection, float x, float y, float z, float3& world) {
    const float4 p = mul(float4(x, y, z, 1.0f), inverseViewProjection);
    if (!(std::fabs(p.w) > 0.0f)) {
        return false;
    }
    world = p.xyz() / p.w;
    return std::isfinite(world.x) && std::isfinite(world.y) && std::isfinite(world.z);
}

ImVec2 gizmoImVec(const gizmo::Vec2& v) { return ImVec2(v.x, v.y); }

} // namespace

std::optional<EditorGizmoView> editorGizmoView(const Workload& workload, const DebuggerCamera& camera) {
    if (camera.enabled) {
        return EditorGizmoView{camera.viewMatrix, camera.projMatrix};
    }
    const DrawData& data = workload.drawData;
    for (uint32_t p = 0; p < workload.fbPairCount && p < workload.fbPairs.size(); ++p) {
        const FramebufferPair& pair = workload.fbPairs[p];
        for (uint32_t j = 0; j < pair.projectionCount && j < pair.projections.size(); ++j) {
            const Projection& projection = pair.projections[j];
            if (projection.type != Projection::Type::Perspective) {
                continue;
            }
            const uint32_t t = projection.transformIndex;
            if (t >= data.viewTransforms.size() || t >= data.projTransforms.size()) {
                return std::nullopt;
            }
            return EditorGizmoView{fromInterop(data.viewTransforms[t]), fromInterop(data.projTransforms[t])};
        }
    }
    return std::nullopt;
}

void setEditorGizmoView(gizmo::FrameData& data, const std::optional<EditorGizmoView>& view,
                        const EditorGizmoScreen& screen) {
    data.viewportOrigin = {screen.viewportOrigin.x, screen.viewportOrigin.y};
    data.viewportSize = {screen.viewportSize.x, screen.viewportSize.y};
    data.orthographic = false;
    data.viewValid = false;
    data.cursorRayOrigin = {GizmoNaN, GizmoNaN, GizmoNaN};
    data.cursorRayDirection = {GizmoNaN, GizmoNaN, GizmoNaN};

    float4x4 inverseView, inverseProjection, inverseViewProjection;
    if (!view.has_value() || !invertibleMatrix(view->view, inverseView) ||
        !invertibleMatrix(view->projection, inverseProjection)) {
        return;
    }
    const float4x4 viewProjection = mul(view->view, view->projection);
    if (!invertibleMatrix(viewProjection, inverseViewProjection)) {
        return;
    }
    // Row vectors on the left are column vectors on the right of the transpose, whose column-major
    // storage is this matrix's rows one after the other.
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            data.viewProjection[r * 4 + c] = viewProjection[r][c];
        }
    }
    data.viewValid = true;
    // The eye sits at the view's origin and looks down its -z axis.
    data.viewOrigin = gizmoVector(inverseView[3].xyz());
    data.viewDirection = gizmo::normalize(gizmoVector(-inverseView[2].xyz()));
    data.projectionScaleY = 1.0f / view->projection[1][1];

    const float2 local = screen.mouse - screen.viewportOrigin;
    const float x = local.x / screen.viewportSize.x * 2.0f - 1.0f;
    const float y = 1.0f - local.y / screen.viewportSize.y * 2.0f;
    float3 nearPoint, farPoint;
    if (!std::isfinite(x) || !std::isfinite(y) || !unprojectPoint(inverseViewProjection, x, y, -1.0f, nearPoint) ||
        !unprojectPoint(inverseViewProjection, x, y, 1.0f, farPoint)) {
        return;
    }
    data.cursorRayOrigin = gizmoVector(nearPoint);
    data.cursorRayDirection = gizmo::normalize(gizmoVector(farPoint - nearPoint));
}

void drawEditorGizmoLists(const gizmo::Context& gizmos, ImDrawList& drawList) {
    const gizmo::FrameData& data = gizmos.frameData();
    if (!data.viewValid || gizmos.drawLists().empty()) {
        return;
    }
    const ImVec2 clipMin = gizmoImVec(data.viewportOrigin);
    drawList.PushClipRect(clipMin, ImVec2(clipMin.x + data.viewportSize.x, clipMin.y + data.viewportSize.y), true);
    gizmo::Vec2 corners[3];
    float depth = 0.0f;
    for (const gizmo::DrawList& list : gizmos.drawLists()) {
        const size_t count = size_t(list.type) + 1;
        for (size_t first = 0; first + count <= list.vertices.size(); first += count) {
            bool visible = true;
            for (size_t v = 0; v < count && visible; ++v) {
                visible = gizmo::projectToViewport(data, list.vertices[first + v].position, corners[v], depth);
            }
            if (!visible) {
                continue;
            }
            const gizmo::Vertex& vertex = list.vertices[first];
            switch (list.type) {
            case gizmo::PrimitiveType::Points:
                drawList.AddCircleFilled(gizmoImVec(corners[0]), vertex.size * 0.5f, vertex.color);
                break;
            case gizmo::PrimitiveType::Lines:
                drawList.AddLine(gizmoImVec(corners[0]), gizmoImVec(corners[1]), vertex.color, vertex.size);
                break;
            case gizmo::PrimitiveType::Triangles:
                drawList.AddTriangleFilled(gizmoImVec(corners[0]), gizmoImVec(corners[1]), gizmoImVec(corners[2]),
                                           vertex.color);
                break;
            }
        }
    }
    drawList.PopClipRect();
}

} // namespace RE64
