#include "re64/tools/camera_controller.hpp"

#include <SDL2/SDL_scancode.h>
#include <imgui.h>

#include <cmath>

namespace RE64 {

namespace {

bool cameraIsFinite(const float4x4& m) {
    for (int row = 0; row < 4; ++row) {
        const float4& r = m[row];
        if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.z) || !std::isfinite(r.w)) {
            return false;
        }
    }
    return true;
}

float3x3 cameraMul(const float3x3& a, const float3x3& b) {
    float3x3 r;
    for (int row = 0; row < 3; ++row) {
        r[row] = b[0] * a[row].x + b[1] * a[row].y + b[2] * a[row].z;
    }
    return r;
}

// Both matrices change together or not at all: a singular matrix (its inverse is not finite) leaves
// the camera where it was.
void setCameraMatrices(DebuggerCamera& camera, const float4x4& view, const float4x4& invView) {
    if (!cameraIsFinite(view) || !cameraIsFinite(invView)) {
        return;
    }
    camera.viewMatrix = view;
    camera.invViewMatrix = invView;
}

} // namespace

void CameraController::moveCursor(DebuggerCamera& camera, Point cursor, Point windowSize) {
    const ImGuiIO& io = ImGui::GetIO();
    const bool middleDown = ImGui::IsMouseDown(ImGuiMouseButton_Middle);
    if (camera.enabled && !io.WantCaptureMouse) {
        const float speed = (camera.farPlane - camera.nearPlane) / 5.0f;
        const bool altDown = io.KeysDown[SDL_SCANCODE_LALT];
        const bool ctrlDown = io.KeysDown[SDL_SCANCODE_LCTRL];
        if (middleDown) {
            // In 64 bits: positions far apart must not overflow before they become floats.
            const float dx = float(int64_t(cursor.x) - prevCursorPos.x) / float(windowSize.x);
            const float dy = float(int64_t(cursor.y) - prevCursorPos.y) / float(windowSize.y);
            if (ctrlDown) {
                movePerspective(camera, float3(0.0f, 0.0f, (dx + dy) * speed));
            } else if (altDown) {
                rotatePerspective(camera, dx * 5.0f, dy * 5.0f);
            } else {
                movePerspective(camera, float3(dx * speed, -dy * speed, 0.0f));
            }
        }
    }
    // Also while nothing moves, so the next drag starts from where the mouse is now.
    prevCursorPos = cursor;
}

void CameraController::movePerspective(DebuggerCamera& camera, const float3& delta) {
    // An empty window gives no finite delta, nor do broken planes.
    if (!std::isfinite(delta.x) || !std::isfinite(delta.y) || !std::isfinite(delta.z)) {
        return;
    }
    const float4x4 view = mul(camera.viewMatrix, matrixTranslation(delta));
    setCameraMatrices(camera, view, inverse(view));
}

void CameraController::rotatePerspective(DebuggerCamera& camera, float yaw, float pitch) {
    if (!std::isfinite(yaw) || !std::isfinite(pitch)) {
        return;
    }
    const float3x3 rotation =
        cameraMul(cameraMul(matrixRotationZ(pitch), extract3x3(camera.invViewMatrix)), matrixRotationY(yaw));
    float4x4 invView = camera.invViewMatrix;
    for (int row = 0; row < 3; ++row) {
        invView[row] = float4(rotation[row], invView[row].w);
    }
    setCameraMatrices(camera, inverse(invView), invView);
}

void CameraController::lookAtPerspective(DebuggerCamera& camera, const float3& eye, const float3& target) {
    const float3 toEye = eye - target;
    const float3 side(toEye.z, 0.0f, -toEye.x);
    // The same eye and target give no direction, and a target straight above or below no right
    // axis: the camera stays as it was.
    if (!(dot(toEye, toEye) > 0.0f) || !(dot(side, side) > 0.0f)) {
        return;
    }
    const float3 back = normalize(toEye);
    const float3 right = normalize(float3(back.z, 0.0f, -back.x));
    const float3 up = normalize(cross(back, right));
    const float4x4 invView(float4(right, 0.0f), float4(up, 0.0f), float4(back, 0.0f), float4(eye, 1.0f));
    setCameraMatrices(camera, inverse(invView), invView);
}

} // namespace RE64
