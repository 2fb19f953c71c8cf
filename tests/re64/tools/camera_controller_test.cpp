// The free camera's controller in headless overlay frames, its moves checked against glm. glm works
// with column vectors, so a matrix of the renderer's row-vector layout read into glm as it lies in
// memory is its transpose: the renderer's a x b is glm's b * a.

#include "imgui_frames.hpp"

#include "re64/tools/camera_controller.hpp"

#include <SDL2/SDL_scancode.h>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace camera_controller_test {

using namespace RE64;
using Point = CameraController::Point;

glm::mat4 toGlm(const float4x4& m) { return glm::make_mat4(&m[0].x); }

float4x4 fromGlm(const glm::mat4& m) {
    float4x4 r;
    for (int row = 0; row < 4; ++row) {
        r[row] = float4(m[row].x, m[row].y, m[row].z, m[row].w);
    }
    return r;
}

void expectNear(const float4x4& actual, const glm::mat4& expected, const std::string& what) {
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            EXPECT_NEAR(actual[row][column], expected[row][column], 1e-4f)
                << what << " [" << row << "][" << column << "]";
        }
    }
}

// A camera at (3, 2, 5) looking at (0, 0.5, 0), planes 1 and 101: speed 20.
DebuggerCamera startCamera() {
    DebuggerCamera camera;
    camera.enabled = true;
    const glm::mat4 view = glm::lookAtRH(glm::vec3(3, 2, 5), glm::vec3(0, 0.5f, 0), glm::vec3(0, 1, 0));
    camera.viewMatrix = fromGlm(view);
    camera.invViewMatrix = fromGlm(glm::inverse(view));
    camera.nearPlane = 1.0f;
    camera.farPlane = 101.0f;
    return camera;
}

constexpr Point Window{800, 600};
constexpr Point DragStart{400, 300};

// The overlay's frames with the mouse over its window (the overlay holds the mouse) or off every
// window; the controller gets the cursor position from the caller, as from the state editor.
struct CameraRig {
    struct Input {
        bool middle = false;
        bool ctrl = false;
        bool alt = false;
        bool overlayHoldsMouse = false;
    };

    void step(Point cursor, Input input, Point window = Window) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = input.overlayHoldsMouse ? ImVec2(100, 100) : ImVec2(-100, -100);
        io.MouseDown[ImGuiMouseButton_Middle] = input.middle;
        io.KeysDown[SDL_SCANCODE_LCTRL] = input.ctrl;
        io.KeysDown[SDL_SCANCODE_LALT] = input.alt;
        frames.frame([&] { controller.moveCursor(camera, cursor, window); });
    }

    re64_test::ImGuiFrames frames;
    CameraController controller;
    DebuggerCamera camera = startCamera();
};

enum class Expect { Pan, Dolly, Turn, Stay };

struct DragCase {
    const char* name;
    Point to;
    CameraRig::Input input;
    Expect expect;
    bool enabled = true;
    float nearPlane = 1.0f;
    float farPlane = 101.0f;
};

TEST(CameraController, DragsMoveTheCameraAsGlmDoes) {
    const DragCase cases[] = {
        {"pan", {480, 330}, {.middle = true}, Expect::Pan},
        {"ctrl dollies", {480, 330}, {.middle = true, .ctrl = true}, Expect::Dolly},
        {"ctrl dollies a vertical drag", {400, 360}, {.middle = true, .ctrl = true}, Expect::Dolly},
        {"ctrl dollies backwards", {320, 270}, {.middle = true, .ctrl = true}, Expect::Dolly},
        {"alt turns", {480, 330}, {.middle = true, .alt = true}, Expect::Turn},
        {"alt turns the other way", {350, 240}, {.middle = true, .alt = true}, Expect::Turn},
        {"ctrl and alt dolly", {480, 330}, {.middle = true, .ctrl = true, .alt = true}, Expect::Dolly},
        {"equal planes do not move", {480, 330}, {.middle = true}, Expect::Stay, true, 50.0f, 50.0f},
        {"equal planes do not dolly", {480, 330}, {.middle = true, .ctrl = true}, Expect::Stay, true, 50.0f, 50.0f},
        {"button up", {480, 330}, {.ctrl = true}, Expect::Stay},
        {"overlay holds the mouse", {480, 330}, {.middle = true, .overlayHoldsMouse = true}, Expect::Stay},
        {"camera off", {480, 330}, {.middle = true}, Expect::Stay, false},
    };
    for (const DragCase& c : cases) {
        SCOPED_TRACE(c.name);
        CameraRig rig;
        rig.camera.enabled = c.enabled;
        rig.camera.nearPlane = c.nearPlane;
        rig.camera.farPlane = c.farPlane;
        // Overlay frames first, so that the overlay's window is there to hover.
        rig.step({7, 9}, {.overlayHoldsMouse = c.input.overlayHoldsMouse});
        rig.step(DragStart, {.overlayHoldsMouse = c.input.overlayHoldsMouse});
        EXPECT_EQ(rig.controller.prevCursorPos.x, DragStart.x);
        EXPECT_EQ(rig.controller.prevCursorPos.y, DragStart.y);
        const glm::mat4 view = toGlm(rig.camera.viewMatrix);
        const glm::mat4 invView = toGlm(rig.camera.invViewMatrix);
        rig.step(c.to, c.input);
        EXPECT_EQ(rig.controller.prevCursorPos.x, c.to.x) << "follows the mouse on every call";
        EXPECT_EQ(rig.controller.prevCursorPos.y, c.to.y);

        const float dx = float(c.to.x - DragStart.x) / float(Window.x);
        const float dy = float(c.to.y - DragStart.y) / float(Window.y);
        const float speed = (c.farPlane - c.nearPlane) / 5.0f;
        glm::mat4 expected = view;
        switch (c.expect) {
        case Expect::Pan:
            expected = glm::translate(glm::mat4(1.0f), glm::vec3(dx * speed, -dy * speed, 0.0f)) * view;
            break;
        case Expect::Dolly:
            expected = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.0f, (dx + dy) * speed)) * view;
            break;
        case Expect::Turn: {
            // R' = X R Y, transposed: Y^T R^T X^T, where Y^T and X^T turn by minus the angles.
            const glm::mat3 turned = glm::mat3(glm::rotate(glm::mat4(1.0f), -dx * 5.0f, glm::vec3(0, 1, 0))) *
                                     glm::mat3(invView) *
                                     glm::mat3(glm::rotate(glm::mat4(1.0f), -dy * 5.0f, glm::vec3(1, 0, 0)));
            glm::mat4 expectedInv = invView;
            for (int i = 0; i < 3; ++i) {
                expectedInv[i] = glm::vec4(turned[i], invView[i].w);
            }
            expected = glm::inverse(expectedInv);
            expectNear(rig.camera.invViewMatrix, expectedInv, "inverse view");
            EXPECT_EQ(rig.camera.invViewMatrix[3], fromGlm(invView)[3]) << "the position stays";
            break;
        }
        case Expect::Stay:
            EXPECT_EQ(rig.camera.viewMatrix, fromGlm(view));
            EXPECT_EQ(rig.camera.invViewMatrix, fromGlm(invView));
            break;
        }
        expectNear(rig.camera.viewMatrix, expected, "view");
        expectNear(rig.camera.invViewMatrix, glm::inverse(expected), "inverse view");
    }
}

TEST(CameraController, AVerticalDollyGoesAsFarAsAHorizontalOne) {
    // One overlay context at a time: the rig's inputs go to the current one.
    const auto dollyTo = [](Point to) {
        CameraRig rig;
        rig.step(DragStart, {});
        rig.step(to, {.middle = true, .ctrl = true});
        return rig.camera.viewMatrix;
    };
    const float4x4 across = dollyTo({DragStart.x + 80, DragStart.y});
    EXPECT_NE(across, startCamera().viewMatrix);
    expectNear(across, toGlm(dollyTo({DragStart.x, DragStart.y + 60})), "view");
}

TEST(CameraController, LookAtAsGlm) {
    CameraController controller;
    DebuggerCamera camera;
    const glm::vec3 eyes[] = {{3, 2, 5}, {-4, 1, 0.5f}, {0, 10, 0.01f}};
    for (const glm::vec3& eye : eyes) {
        const glm::vec3 target(1, -1, 2);
        controller.lookAtPerspective(camera, float3(eye.x, eye.y, eye.z), float3(target.x, target.y, target.z));
        const glm::mat4 view = glm::lookAtRH(eye, target, glm::vec3(0, 1, 0));
        expectNear(camera.viewMatrix, view, "view");
        expectNear(camera.invViewMatrix, glm::inverse(view), "inverse view");
    }
}

// Input that gives no camera leaves the camera as it was.
TEST(CameraController, BadInputLeavesTheCamera) {
    CameraController controller;
    const DebuggerCamera start = startCamera();
    const auto unchanged = [&](const DebuggerCamera& camera) {
        return camera.viewMatrix == start.viewMatrix && camera.invViewMatrix == start.invViewMatrix;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();

    DebuggerCamera camera = start;
    controller.lookAtPerspective(camera, float3(1, 5, 2), float3(1, -3, 2));
    EXPECT_TRUE(unchanged(camera)) << "target straight below";
    controller.lookAtPerspective(camera, float3(1, 5, 2), float3(1, 5, 2));
    EXPECT_TRUE(unchanged(camera)) << "target at the eye";
    controller.movePerspective(camera, float3(nan, 0, 0));
    controller.rotatePerspective(camera, 0.1f, nan);
    controller.rotatePerspective(camera, INFINITY, 0.1f);
    EXPECT_TRUE(unchanged(camera)) << "not a number";

    DebuggerCamera singular = start;
    singular.viewMatrix = float4x4();
    singular.invViewMatrix = float4x4();
    controller.movePerspective(singular, float3(1, 2, 3));
    controller.rotatePerspective(singular, 0.5f, 0.25f);
    EXPECT_EQ(singular.viewMatrix, float4x4());
    EXPECT_EQ(singular.invViewMatrix, float4x4());

    // A display of no size gives deltas that are not numbers; the mouse is still followed.
    CameraRig rig;
    rig.step(DragStart, {}, {0, 0});
    rig.step({500, 400}, {.middle = true}, {0, 0});
    rig.step({600, 500}, {.middle = true, .alt = true}, {0, 0});
    rig.step({700, 600}, {.middle = true, .ctrl = true}, {0, 0});
    EXPECT_TRUE(unchanged(rig.camera));
    EXPECT_EQ(rig.controller.prevCursorPos.x, 700);
    // Positions at the ends of the integer range do not overflow the difference.
    rig.step({INT32_MIN, INT32_MIN}, {});
    rig.step({INT32_MAX, INT32_MAX}, {.middle = true});
    EXPECT_EQ(rig.controller.prevCursorPos.x, INT32_MAX);
    EXPECT_TRUE(std::isfinite(rig.camera.viewMatrix[3].x));
}

} // namespace camera_controller_test
