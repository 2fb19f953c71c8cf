#pragma once

// Flies the render debugger's free camera with the mouse: a middle-button drag pans it, with Left
// Ctrl held it moves forward and back, with Left Alt held it looks around. The state editor calls
// moveCursor once per overlay frame while the camera is on.

#include "re64/frame/debugger_records.hpp"
#include "re64/common/math.hpp"

#include <cstdint>

namespace RE64 {

class CameraController {
public:
    // A position or size in window pixels.
    struct Point {
        int32_t x = 0;
        int32_t y = 0;
    };

    // Reads the overlay's mouse button, keys and whether the overlay holds the mouse; moves the
    // camera by the drag since the last call. The position is remembered on every call.
    void moveCursor(DebuggerCamera& camera, Point cursor, Point windowSize);

    // Shifts the scene by `delta` in camera space; the camera moves by -delta along its own axes.
    void movePerspective(DebuggerCamera& camera, const float3& delta);
    // Pitch about the camera's own first axis, yaw about the world's up axis; the position stays.
    void rotatePerspective(DebuggerCamera& camera, float yaw, float pitch);
    void lookAtPerspective(DebuggerCamera& camera, const float3& eye, const float3& target);

    Point prevCursorPos;
};

} // namespace RE64
