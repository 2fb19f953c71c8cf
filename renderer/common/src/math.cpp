#include "re64/common/math.hpp"

#include <glm/gtc/quaternion.hpp>

namespace RE64 {

namespace {

// The 2x2 minors of rows 0-1 (s) and rows 2-3 (c), shared by the determinant and the inverse.
struct Minors {
    float s0, s1, s2, s3, s4, s5;
    float c0, c1, c2, c3, c4, c5;
};

Minors minorsOf(const float4x4& m) {
    Minors n;
    n.s0 = m[0].x * m[1].y - m[1].x * m[0].y;
    n.s1 = m[0].x * m[1].z - m[1].x * m[0].z;
    n.s2 = m[0].x * m[1].w - m[1].x * m[0].w;
    n.s3 = m[0].y * m[1].z - m[1].y * m[0].z;
    n.s4 = m[0].y * m[1].w - m[1].y * m[0].w;
    n.s5 = m[0].z * m[1].w - m[1].z * m[0].w;
    n.c5 = m[2].z * m[3].w - m[3].z * m[2].w;
    n.c4 = m[2].y * m[3].w - m[3].y * m[2].w;
    n.c3 = m[2].y * m[3].z - m[3].y * m[2].z;
    n.c2 = m[2].x * m[3].w - m[3].x * m[2].w;
    n.c1 = m[2].x * m[3].z - m[3].x * m[2].z;
    n.c0 = m[2].x * m[3].y - m[3].x * m[2].y;
    return n;
}

float determinantOf(const Minors& n) {
    return n.s0 * n.c5 - n.s1 * n.c4 + n.s2 * n.c3 + n.s3 * n.c2 - n.s4 * n.c1 + n.s5 * n.c0;
}

glm::quat toGlm(const quaternion& q) { return glm::quat(q.w, q.x, q.y, q.z); }

quaternion fromGlm(const glm::quat& q) { return {q.x, q.y, q.z, q.w}; }

} // namespace

float determinant(const float4x4& m) { return determinantOf(minorsOf(m)); }

float4x4 inverse(const float4x4& m) {
    const Minors n = minorsOf(m);
    const float inv = 1.0f / determinantOf(n);
    float4x4 r;
    r[0].x = (m[1].y * n.c5 - m[1].z * n.c4 + m[1].w * n.c3) * inv;
    r[0].y = (-m[0].y * n.c5 + m[0].z * n.c4 - m[0].w * n.c3) * inv;
    r[0].z = (m[3].y * n.s5 - m[3].z * n.s4 + m[3].w * n.s3) * inv;
    r[0].w = (-m[2].y * n.s5 + m[2].z * n.s4 - m[2].w * n.s3) * inv;
    r[1].x = (-m[1].x * n.c5 + m[1].z * n.c2 - m[1].w * n.c1) * inv;
    r[1].y = (m[0].x * n.c5 - m[0].z * n.c2 + m[0].w * n.c1) * inv;
    r[1].z = (-m[3].x * n.s5 + m[3].z * n.s2 - m[3].w * n.s1) * inv;
    r[1].w = (m[2].x * n.s5 - m[2].z * n.s2 + m[2].w * n.s1) * inv;
    r[2].x = (m[1].x * n.c4 - m[1].y * n.c2 + m[1].w * n.c0) * inv;
    r[2].y = (-m[0].x * n.c4 + m[0].y * n.c2 - m[0].w * n.c0) * inv;
    r[2].z = (m[3].x * n.s4 - m[3].y * n.s2 + m[3].w * n.s0) * inv;
    r[2].w = (-m[2].x * n.s4 + m[2].y * n.s2 - m[2].w * n.s0) * inv;
    r[3].x = (-m[1].x * n.c3 + m[1].y * n.c1 - m[1].z * n.c0) * inv;
    r[3].y = (m[0].x * n.c3 - m[0].y * n.c1 + m[0].z * n.c0) * inv;
    r[3].z = (-m[3].x * n.s3 + m[3].y * n.s1 - m[3].z * n.s0) * inv;
    r[3].w = (m[2].x * n.s3 - m[2].y * n.s1 + m[2].z * n.s0) * inv;
    return r;
}

quaternion quaternion::fromAxisAngle(const float3& axis, float radians) {
    const float s = std::sin(radians * 0.5f);
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(radians * 0.5f)};
}

quaternion mul(const quaternion& a, const quaternion& b) {
    // Applying a then b is the Hamilton product b * a.
    return {b.w * a.x + b.x * a.w + b.y * a.z - b.z * a.y,
            b.w * a.y - b.x * a.z + b.y * a.w + b.z * a.x,
            b.w * a.z + b.x * a.y - b.y * a.x + b.z * a.w,
            b.w * a.w - b.x * a.x - b.y * a.y - b.z * a.z};
}

quaternion normalize(const quaternion& q) {
    const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return {q.x / n, q.y / n, q.z / n, q.w / n};
}

quaternion conjugate(const quaternion& q) { return {-q.x, -q.y, -q.z, q.w}; }

quaternion slerp(const quaternion& a, const quaternion& b, float t) {
    return fromGlm(glm::slerp(toGlm(a), toGlm(b), t));
}

float3 rotate(const float3& v, const quaternion& q) {
    const float3 u(q.x, q.y, q.z);
    const float3 t = cross(u, v) * 2.0f;
    return v + t * q.w + cross(u, t);
}

float4x4 rotationMatrix(const quaternion& q) {
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    return {1.0f - 2.0f * (yy + zz), 2.0f * (xy + wz),        2.0f * (xz - wy),        0.0f,
            2.0f * (xy - wz),        1.0f - 2.0f * (xx + zz), 2.0f * (yz + wx),        0.0f,
            2.0f * (xz + wy),        2.0f * (yz - wx),        1.0f - 2.0f * (xx + yy), 0.0f,
            0.0f,                    0.0f,                    0.0f,                    1.0f};
}

quaternion rotationQuaternion(const float4x4& m) {
    // Row i is the image of unit vector i, so the column-vector matrix element (r, c) is m[c][r].
    // The largest of the four squared components is taken from the diagonal for precision.
    const float trace = m[0].x + m[1].y + m[2].z;
    quaternion q;
    if (trace > 0.0f) {
        const float s = std::sqrt(trace + 1.0f) * 2.0f;
        q = {(m[1].z - m[2].y) / s, (m[2].x - m[0].z) / s, (m[0].y - m[1].x) / s, 0.25f * s};
    } else if (m[0].x > m[1].y && m[0].x > m[2].z) {
        const float s = std::sqrt(1.0f + m[0].x - m[1].y - m[2].z) * 2.0f;
        q = {0.25f * s, (m[1].x + m[0].y) / s, (m[2].x + m[0].z) / s, (m[1].z - m[2].y) / s};
    } else if (m[1].y > m[2].z) {
        const float s = std::sqrt(1.0f + m[1].y - m[0].x - m[2].z) * 2.0f;
        q = {(m[1].x + m[0].y) / s, 0.25f * s, (m[2].y + m[1].z) / s, (m[2].x - m[0].z) / s};
    } else {
        const float s = std::sqrt(1.0f + m[2].z - m[0].x - m[1].y) * 2.0f;
        q = {(m[2].x + m[0].z) / s, (m[2].y + m[1].z) / s, 0.25f * s, (m[0].y - m[1].x) / s};
    }
    return normalize(q);
}

float2 barycentricCoordinates(const float2& p, const float2& a, const float2& b, const float2& c) {
    const float2 v0 = b - a;
    const float2 v1 = c - a;
    const float2 v2 = p - a;
    const float d = v0.x * v1.y - v1.x * v0.y;
    return {(v2.x * v1.y - v1.x * v2.y) / d, (v0.x * v2.y - v2.x * v0.y) / d};
}

float3x3 extract3x3(const float4x4& m) { return {m[0].xyz(), m[1].xyz(), m[2].xyz()}; }

float3x3 matrixRotationY(float radians) {
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    return {{c, 0.0f, s}, {0.0f, 1.0f, 0.0f}, {-s, 0.0f, c}};
}

float3x3 matrixRotationZ(float radians) {
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    return {{1.0f, 0.0f, 0.0f}, {0.0f, c, -s}, {0.0f, s, c}};
}

float4x4 matrixTranslation(const float3& t) {
    float4x4 m = float4x4::identity();
    m[3] = float4(t, 1.0f);
    return m;
}

// With a = -(f + n) / (f - n) at [2][2] and b = -2fn / (f - n) at [3][2]: n = b / (a - 1) and
// f = b / (a + 1).
float nearPlaneFromProj(const float4x4& proj) { return proj[3].z / (proj[2].z - 1.0f); }

float farPlaneFromProj(const float4x4& proj) { return proj[3].z / (proj[2].z + 1.0f); }

float fovFromProj(const float4x4& proj) { return 2.0f * std::atan(1.0f / proj[1].y); }

float pseudoRandom(uint32_t& seed) {
    seed = seed * 1664525u + 1013904223u;
    return float(seed & 0xFFFFFFu) / float(1u << 24);
}

interop::float4x4 toInterop(const float4x4& m) {
    interop::float4x4 r;
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            r.m[row * 4 + col] = m[row][col];
        }
    }
    return r;
}

float4x4 fromInterop(const interop::float4x4& m) {
    float4x4 r;
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            r[row][col] = m.m[row * 4 + col];
        }
    }
    return r;
}

} // namespace RE64
