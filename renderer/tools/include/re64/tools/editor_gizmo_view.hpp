#pragma once

// The 3D view of the overlay's gizmo kit: which camera the preset editors draw and pick with, the
// one place where the renderer's row-vector matrices become the kit's column-major ones, and the
// drawing of the kit's closed lists over the game picture.

#include "re64/common/math.hpp"

#include <optional>

struct ImDrawList;

namespace gizmo {
class Context;
struct FrameData;
} // namespace gizmo

namespace RE64 {

struct DebuggerCamera;
struct Workload;

struct EditorGizmoView {
    float4x4 view;       // world to view, row vectors on the left
    float4x4 projection; // view to clip, right-handed, clip depth -w..w
};

// The free camera's view when it is on; else that of the workload's first perspective projection;
// none when the workload has none.
std::optional<EditorGizmoView> editorGizmoView(const Workload& workload, const DebuggerCamera& camera);

// The picture's rectangle in the overlay's pixels and the mouse in the same pixels.
struct EditorGizmoScreen {
    float2 viewportOrigin;
    float2 viewportSize;
    float2 mouse;
};

// Fills the kit's view data for the next frame: viewport, view origin and direction, the scale of
// the projection, the view-projection and the cursor ray through the mouse. Without a view, with a
// view or projection that cannot be inverted, or with a mouse that is not a number, the cursor ray is
// NaN (no pick, no drag); without a usable view nothing is drawn either.
void setEditorGizmoView(gizmo::FrameData& data, const std::optional<EditorGizmoView>& view,
                        const EditorGizmoScreen& screen);

// Projects the closed lists of the kit onto the draw list, clipped to the kit's viewport. Lines and
// triangles with a corner behind the eye are left out.
void drawEditorGizmoLists(const gizmo::Context& gizmos, ImDrawList& drawList);

} // namespace RE64
