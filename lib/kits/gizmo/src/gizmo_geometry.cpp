// Vectors, colours, ids and the geometry the kit picks and measures with.
#include "gizmo/gizmo.hpp"

#include <algorithm>
#include <cmath>

namespace gizmo {

namespace {

bool finiteVec(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

uint32_t colorByte(float value) {
    // NaN fails both comparisons and lands on 0.
    const float clamped = value >= 0.0f ? std::min(value, 1.0f) : 0.0f;
    return uint32_t(std::lround(clamped * 255.0f));
}

} // namespace

Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float length(const Vec3& a) { return std::sqrt(dot(a, a)); }

Vec3 normalize(const Vec3& a) {
    const float l = length(a);
    return l > 0.0f ? a * (1.0f / l) : Vec3();
}

uint32_t packColor(const Color& color) {
    return colorByte(color.r) | colorByte(color.g) << 8 | colorByte(color.b) << 16 | colorByte(color.a) << 24;
}

bool intersect(const Ray& ray, const Sphere& sphere, float& t0, float& t1) {
    const Vec3 toCentre = sphere.origin - ray.origin;
    const float along = dot(toCentre, ray.direction);
    const float missSquared = dot(toCentre, toCentre) - along * along;
    const float radiusSquared = sphere.radius * sphere.radius;
    // Written so that NaN anywhere misses.
    if (!(missSquared <= radiusSquared)) {
        return false;
    }
    const float half = std::sqrt(radiusSquared - missSquared);
    if (!(along + half >= 0.0f)) {
        return false; // wholly behind the origin
    }
    t0 = along - half;
    t1 = along + half;
    return true;
}

bool intersects(const Ray& ray, const Sphere& sphere) {
    float t0 = 0.0f, t1 = 0.0f;
    return intersect(ray, sphere, t0, t1);
}

Id makeId(std::string_view text) {
    uint32_t hash = 2166136261u;
    for (const char c : text) {
        hash = (hash ^ uint8_t(c)) * 16777619u;
    }
    return hash != InvalidId ? hash : 1u;
}

bool Context::cursorRay(Ray& ray) const {
    if (!finiteVec(data.cursorRayOrigin) || !finiteVec(data.cursorRayDirection)) {
        return false;
    }
    const Vec3 direction = normalize(data.cursorRayDirection);
    // A ray along the view plane would meet the scene at infinity: no pick is better than a wild one.
    if (!(std::fabs(dot(direction, normalize(data.viewDirection))) > 1e-4f)) {
        return false;
    }
    ray = {data.cursorRayOrigin, direction};
    return true;
}

float Context::pixelsToWorldSize(const Vec3& position, float pixels) const {
    if (!(data.viewportSize.y > 0.0f)) {
        return 0.0f;
    }
    const float share = pixels / data.viewportSize.y;
    const float size = data.orthographic ? data.projectionScaleY * share
                                         : 2.0f * data.projectionScaleY * length(position - data.viewOrigin) * share;
    return std::isfinite(size) ? size : 0.0f;
}

int Context::autoDetail(const Vec3& origin, float radius) const {
    const float pixel = pixelsToWorldSize(origin, 1.0f);
    const float onScreen = pixel > 0.0f ? radius / pixel : 0.0f;
    if (!std::isfinite(onScreen)) {
        return 16;
    }
    const int detail = std::clamp(int(onScreen / 2.0f), 8, 48);
    return detail + (detail & 1);
}

bool projectToViewport(const FrameData& data, const Vec3& position, Vec2& pixel, float& depth) {
    if (!data.viewValid) {
        return false;
    }
    const float* m = data.viewProjection;
    const float v[4] = {position.x, position.y, position.z, 1.0f};
    float clip[4] = {};
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            clip[row] += m[column * 4 + row] * v[column];
        }
    }
    if (!(clip[3] > 1e-6f)) {
        return false;
    }
    const float x = clip[0] / clip[3], y = clip[1] / clip[3], z = clip[2] / clip[3];
    pixel = {data.viewportOrigin.x + (x * 0.5f + 0.5f) * data.viewportSize.x,
             data.viewportOrigin.y + (0.5f - y * 0.5f) * data.viewportSize.y};
    depth = z;
    return std::isfinite(pixel.x) && std::isfinite(pixel.y) && std::isfinite(depth);
}

bool closestPointsRayLine(const Ray& ray, const Vec3& lineOrigin, const Vec3& lineDirection, float& rayT,
                          float& lineT) {
    const Vec3 w = ray.origin - lineOrigin;
    const float a = dot(ray.direction, ray.direction);
    const float b = dot(ray.direction, lineDirection);
    const float c = dot(lineDirection, lineDirection);
    const float d = dot(ray.direction, w);
    const float e = dot(lineDirection, w);
    const float denominator = a * c - b * b;
    if (!(std::fabs(denominator) > 1e-6f * a * c)) {
        return false;
    }
    rayT = (b * e - c * d) / denominator;
    lineT = (a * e - b * d) / denominator;
    return std::isfinite(rayT) && std::isfinite(lineT);
}

} // namespace gizmo
