// The gizmo kit's view in the overlay: the camera the editors use, the kit's per-frame data from the
// renderer's row-vector matrices (glm's column-vector ones as the reference), bad views and mice,
// and the kit's lists drawn over the picture.
#include "debugger_workload.hpp"
#include "imgui_frames.hpp"

#include "gizmo/gizmo.hpp"
#include "re64/frame/debugger_records.hpp"
#include "re64/tools/editor_gizmo_view.hpp"

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace editor_gizmo_view_test {

using namespace RE64;

constexpr float ViewNaN = std::numeric_limits<float>::quiet_NaN();

// glm's matrices act on column vectors; their transposes act on row vectors, and glm's m[i][j]
// (column i, row j) is the transpose's row i, column j.
float4x4 rowVectorMatrix(const glm::mat4& m) {
    float4x4 out;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            out[i][j] = m[i][j];
        }
    }
    return out;
}

const glm::vec3 Eye(10.0f, 20.0f, 30.0f);
const glm::mat4 GlmView = glm::lookAt(Eye, glm::vec3(0.0f), glm::vec3(0.0f, 1.0f, 0.0f));
const glm::mat4 GlmProjection = glm::perspective(0.8f, 4.0f / 3.0f, 1.0f, 1000.0f);

EditorGizmoView glmView() { return EditorGizmoView{rowVectorMatrix(GlmView), rowVectorMatrix(GlmProjection)}; }

TEST(EditorGizmoView, TheFreeCameraElseTheFirstPerspectiveProjection) {
    re64_test::DebuggerWorkload w;
    DrawData& d = w.data();
    d.viewTransforms.resize(4);
    d.projTransforms.resize(4);
    for (uint32_t t = 0; t < 4; ++t) {
        d.viewTransforms[t] = toInterop(matrixTranslation({float(t), 0.0f, 0.0f}));
        d.projTransforms[t] = toInterop(matrixTranslation({0.0f, float(t), 0.0f}));
    }
    DebuggerCamera camera;
    EXPECT_FALSE(editorGizmoView(w.workload, camera).has_value());
    w.pair(0x100000, 0);
    w.projection(Projection::Type::Orthographic, 1);
    EXPECT_FALSE(editorGizmoView(w.workload, camera).has_value());
    w.pair(0x200000, 0);
    w.projection(Projection::Type::Rectangle, 0);
    w.projection(Projection::Type::Perspective, 2);
    w.pair(0x300000, 0);
    w.projection(Projection::Type::Perspective, 3);
    std::optional<EditorGizmoView> view = editorGizmoView(w.workload, camera);
    ASSERT_TRUE(view.has_value());
    EXPECT_EQ(view->view, matrixTranslation({2.0f, 0.0f, 0.0f}));
    EXPECT_EQ(view->projection, matrixTranslation({0.0f, 2.0f, 0.0f}));

    camera.enabled = true;
    camera.viewMatrix = matrixTranslation({7.0f, 7.0f, 7.0f});
    camera.projMatrix = float4x4::identity();
    view = editorGizmoView(w.workload, camera);
    ASSERT_TRUE(view.has_value());
    EXPECT_EQ(view->view, camera.viewMatrix);
    EXPECT_EQ(view->projection, camera.projMatrix);

    // A transform the workload does not hold gives no view.
    camera.enabled = false;
    d.viewTransforms.resize(2);
    EXPECT_FALSE(editorGizmoView(w.workload, camera).has_value());
}

TEST(EditorGizmoView, TheKitsDataAgreesWithGlm) {
    gizmo::FrameData data;
    const EditorGizmoScreen screen{float2(100.0f, 50.0f), float2(800.0f, 600.0f), float2(300.0f, 200.0f)};
    setEditorGizmoView(data, glmView(), screen);
    ASSERT_TRUE(data.viewValid);
    const glm::mat4 viewProjection = GlmProjection * GlmView;
    const float* expected = glm::value_ptr(viewProjection);
    for (int k = 0; k < 16; ++k) {
        EXPECT_NEAR(data.viewProjection[k], expected[k], 1e-4f) << k;
    }
    EXPECT_NEAR(data.viewOrigin.x, Eye.x, 1e-3f);
    EXPECT_NEAR(data.viewOrigin.y, Eye.y, 1e-3f);
    EXPECT_NEAR(data.viewOrigin.z, Eye.z, 1e-3f);
    const glm::vec3 forward = glm::normalize(-Eye);
    EXPECT_NEAR(data.viewDirection.x, forward.x, 1e-5f);
    EXPECT_NEAR(data.viewDirection.y, forward.y, 1e-5f);
    EXPECT_NEAR(data.viewDirection.z, forward.z, 1e-5f);
    EXPECT_NEAR(data.projectionScaleY, std::tan(0.4f), 1e-5f);
    EXPECT_EQ(data.viewportOrigin.x, 100.0f);
    EXPECT_EQ(data.viewportSize.y, 600.0f);

    // The cursor ray runs from the near plane through the far plane under the mouse; glm's window
    // y runs up from the viewport's bottom.
    const glm::vec4 viewport(0.0f, 0.0f, 800.0f, 600.0f);
    const glm::vec3 nearPoint = glm::unProject(glm::vec3(200.0f, 600.0f - 150.0f, 0.0f), GlmView, GlmProjection, viewport);
    const glm::vec3 farPoint = glm::unProject(glm::vec3(200.0f, 600.0f - 150.0f, 1.0f), GlmView, GlmProjection, viewport);
    const glm::vec3 direction = glm::normalize(farPoint - nearPoint);
    EXPECT_NEAR(data.cursorRayOrigin.x, nearPoint.x, 1e-2f);
    EXPECT_NEAR(data.cursorRayOrigin.y, nearPoint.y, 1e-2f);
    EXPECT_NEAR(data.cursorRayOrigin.z, nearPoint.z, 1e-2f);
    EXPECT_NEAR(data.cursorRayDirection.x, direction.x, 1e-4f);
    EXPECT_NEAR(data.cursorRayDirection.y, direction.y, 1e-4f);
    EXPECT_NEAR(data.cursorRayDirection.z, direction.z, 1e-4f);

    // A point along the ray lands back under the mouse.
    const glm::vec3 along = nearPoint + direction * 50.0f;
    gizmo::Vec2 pixel;
    float depth = 0.0f;
    ASSERT_TRUE(gizmo::projectToViewport(data, {along.x, along.y, along.z}, pixel, depth));
    EXPECT_NEAR(pixel.x, 300.0f, 0.05f);
    EXPECT_NEAR(pixel.y, 200.0f, 0.05f);
}

TEST(EditorGizmoView, BadViewsAndMiceGiveNoRay) {
    float4x4 singular = rowVectorMatrix(GlmView);
    singular[1] = float4(0.0f);
    float4x4 broken = rowVectorMatrix(GlmProjection);
    broken[2].z = ViewNaN;
    struct Case {
        const char* name;
        std::optional<EditorGizmoView> view;
        float2 mouse;
        bool viewValid;
    };
    const Case cases[] = {
        {"no view", std::nullopt, float2(300.0f, 200.0f), false},
        {"singular view", EditorGizmoView{singular, rowVectorMatrix(GlmProjection)}, float2(300.0f, 200.0f), false},
        {"zero projection", EditorGizmoView{rowVectorMatrix(GlmView), float4x4()}, float2(300.0f, 200.0f), false},
        {"NaN projection", EditorGizmoView{rowVectorMatrix(GlmView), broken}, float2(300.0f, 200.0f), false},
        {"NaN mouse", glmView(), float2(ViewNaN, 200.0f), true},
    };
    for (const Case& c : cases) {
        gizmo::Context context;
        setEditorGizmoView(context.frameData(), glmView(), {float2(0, 0), float2(800, 600), float2(400, 300)});
        gizmo::Ray ray;
        ASSERT_TRUE(context.cursorRay(ray));
        setEditorGizmoView(context.frameData(), c.view, {float2(0, 0), float2(800, 600), c.mouse});
        EXPECT_FALSE(context.cursorRay(ray)) << c.name;
        EXPECT_EQ(context.frameData().viewValid, c.viewValid) << c.name;
    }
}

TEST(EditorGizmoView, TheListsAreDrawnOverThePictureWithoutWhatLiesBehindTheEye) {
    re64_test::ImGuiFrames frames;
    gizmo::Context context;
    setEditorGizmoView(context.frameData(), glmView(), {float2(0, 0), float2(800, 600), float2(400, 300)});
    const auto drawnVertices = [&](bool behind, bool valid) {
        int vertices = 0;
        frames.frame([&] {
            context.frameData().viewValid = valid;
            context.reset();
            context.line({0, 0, 0}, {1, 1, 1}, 2.0f, 0xff0000ffu);
            context.triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0xff00ff00u);
            context.point({0, 0, 0}, 6.0f, 0xffffffffu);
            if (behind) {
                // Past the eye, away from the view.
                context.line({0, 0, 0}, {20.0f, 40.0f, 60.0f}, 2.0f, 0xff0000ffu);
                context.triangle({20, 40, 60}, {21, 40, 60}, {20, 41, 60}, 0xff00ff00u);
            }
            context.endFrame();
            ImDrawList& list = *ImGui::GetForegroundDrawList();
            const int before = list.VtxBuffer.Size;
            drawEditorGizmoLists(context, list);
            vertices = list.VtxBuffer.Size - before;
        });
        return vertices;
    };
    const int front = drawnVertices(false, true);
    EXPECT_GT(front, 0);
    EXPECT_EQ(drawnVertices(true, true), front);
    EXPECT_EQ(drawnVertices(false, false), 0);
}

} // namespace editor_gizmo_view_test
