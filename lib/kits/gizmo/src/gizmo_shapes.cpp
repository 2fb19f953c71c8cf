// Shapes in the current colour, and the translation gizmo.
#include "gizmo/gizmo.hpp"

#include <cmath>
#include <numbers>

namespace gizmo {

namespace {

// Circles and wire spheres are drawn with lines this wide, in pixels.
constexpr float ShapeLineWidth = 2.0f;
// The gizmo's axes: their length and the distance from them that still grabs, in pixels.
constexpr float AxisLengthPixels = 64.0f;
constexpr float AxisGrabPixels = 8.0f;
constexpr float AxisLineWidth = 4.0f;

const Vec3 WorldAxes[3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
const Color AxisColors[3] = {{1.0f, 0.2f, 0.2f, 1.0f}, {0.2f, 1.0f, 0.2f, 1.0f}, {0.3f, 0.3f, 1.0f, 1.0f}};
const Color AxisHighlight{1.0f, 0.85f, 0.1f, 1.0f};

bool finitePoint(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A unit vector at right angles to `normal`, from the world axis least along it.
Vec3 perpendicularTo(const Vec3& normal) {
    const Vec3 helper = std::fabs(normal.x) < 0.9f ? Vec3{1.0f, 0.0f, 0.0f} : Vec3{0.0f, 1.0f, 0.0f};
    return normalize(cross(normal, helper));
}

} // namespace

void Context::drawLine(const Vec3& from, const Vec3& to, float width, const Color& color) {
    Color blended = color;
    blended.a *= alphas.back();
    line(from, to, width, packColor(blended));
}

void Context::drawCircle(const Vec3& origin, const Vec3& normal, float radius, int detail) {
    requireFrame("drawCircle");
    const int segments = detail >= 3 ? detail : autoDetail(origin, radius);
    const Vec3 axis = normalize(normal);
    const Vec3 u = perpendicularTo(axis);
    const Vec3 v = cross(axis, u);
    const uint32_t color = currentColor();
    const float step = 2.0f * std::numbers::pi_v<float> / float(segments);
    Vec3 previous = origin + u * radius;
    for (int k = 1; k <= segments; ++k) {
        const float angle = step * float(k);
        const Vec3 next = origin + (u * std::cos(angle) + v * std::sin(angle)) * radius;
        line(previous, next, ShapeLineWidth, color);
        previous = next;
    }
}

void Context::drawSphere(const Vec3& origin, float radius, int detail) {
    requireFrame("drawSphere");
    const int segments = detail >= 3 ? detail : autoDetail(origin, radius);
    for (const Vec3& axis : WorldAxes) {
        drawCircle(origin, axis, radius, segments);
    }
}

void Context::drawSphereFilled(const Vec3& origin, float radius, int detail) {
    requireFrame("drawSphereFilled");
    const int slices = detail >= 3 ? detail : autoDetail(origin, radius);
    const int stacks = (slices + 1) / 2;
    const uint32_t color = currentColor();
    const float pi = std::numbers::pi_v<float>;
    auto at = [&](int slice, int stack) {
        const float theta = pi * float(stack) / float(stacks);
        const float phi = 2.0f * pi * float(slice) / float(slices);
        const Vec3 unit{std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)};
        return origin + unit * radius;
    };
    for (int stack = 0; stack < stacks; ++stack) {
        for (int slice = 0; slice < slices; ++slice) {
            const Vec3 a = at(slice, stack), b = at(slice + 1, stack);
            const Vec3 c = at(slice + 1, stack + 1), d = at(slice, stack + 1);
            triangle(a, b, c, color);
            triangle(a, c, d, color);
        }
    }
}

bool Context::gizmoTranslation(Id id, float position[3], bool) {
    requireFrame("gizmoTranslation");
    const Vec3 start{position[0], position[1], position[2]};
    const float axisLength = pixelsToWorldSize(start, AxisLengthPixels);
    if (!finitePoint(start) || !(axisLength > 0.0f)) {
        return false;
    }
    Ray ray;
    const bool hasRay = cursorRay(ray);
    bool changed = false;
    Vec3 shown = start;

    if (active == id && activeAxis >= 0) {
        float rayT = 0.0f, lineT = 0.0f;
        if (hasRay && data.keyDown[uint32_t(Key::Mouse)] &&
            closestPointsRayLine(ray, grabPosition, WorldAxes[activeAxis], rayT, lineT)) {
            const Vec3 moved = grabPosition + WorldAxes[activeAxis] * (lineT - grabOffset);
            if (finitePoint(moved) && (moved.x != start.x || moved.y != start.y || moved.z != start.z)) {
                position[0] = moved.x;
                position[1] = moved.y;
                position[2] = moved.z;
                shown = moved;
                changed = true;
            }
        }
    } else if (active == InvalidId && hasRay) {
        // The axis the cursor ray passes nearest to, within reach and ahead of the eye.
        const float reach = pixelsToWorldSize(start, AxisGrabPixels);
        int nearest = -1;
        float nearestDistance = reach;
        float nearestT = 0.0f;
        for (int axis = 0; axis < 3; ++axis) {
            float rayT = 0.0f, lineT = 0.0f;
            if (!closestPointsRayLine(ray, start, WorldAxes[axis], rayT, lineT) || rayT < 0.0f || lineT < 0.0f ||
                lineT > axisLength) {
                continue;
            }
            const float distance = length((ray.origin + ray.direction * rayT) - (start + WorldAxes[axis] * lineT));
            if (distance < nearestDistance) {
                nearest = axis;
                nearestDistance = distance;
                nearestT = lineT;
            }
        }
        if (nearest >= 0) {
            hot = id;
            hotAxis = nearest;
            if (pressed[uint32_t(Key::Mouse)]) {
                active = id;
                activeAxis = nearest;
                grabPosition = start;
                grabOffset = nearestT;
            }
        }
    }

    for (int axis = 0; axis < 3; ++axis) {
        const bool lit = (active == id && activeAxis == axis) || (active == InvalidId && hot == id && hotAxis == axis);
        Color color = lit ? AxisHighlight : AxisColors[axis];
        color.a *= alphas.back();
        const Vec3 tip = shown + WorldAxes[axis] * axisLength;
        line(shown, tip, AxisLineWidth, packColor(color));
        point(tip, AxisLineWidth * 2.5f, packColor(color));
    }
    return changed;
}

} // namespace gizmo
