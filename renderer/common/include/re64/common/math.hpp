#pragma once

// The renderer's vector and matrix types. Matrices are rows of four floats and vectors are row
// vectors multiplied on the left, so mul(A, B) applies A first and a modelview-projection is
// mul(modelview, projection). m[r][c] is row r, column c; translation sits in row 3.
//
// mul() is the matrix product. There is deliberately no operator* between two matrices, so a
// component-wise product can never be mistaken for it.

#include <cmath>
#include <cstdint>

namespace RE64 {

struct float2 {
    float x = 0.0f;
    float y = 0.0f;

    constexpr float2() = default;
    constexpr float2(float x_, float y_) : x(x_), y(y_) {}
    constexpr float& operator[](int i) { return i == 0 ? x : y; }
    constexpr float operator[](int i) const { return i == 0 ? x : y; }
};

struct float3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr float3() = default;
    constexpr float3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    constexpr explicit float3(float s) : x(s), y(s), z(s) {}
    constexpr float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    constexpr float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
};

struct float4 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    constexpr float4() = default;
    constexpr float4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    constexpr float4(const float3& v, float w_) : x(v.x), y(v.y), z(v.z), w(w_) {}
    constexpr explicit float4(float s) : x(s), y(s), z(s), w(s) {}
    constexpr float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
    constexpr float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
    constexpr float3 xyz() const { return {x, y, z}; }
};

constexpr bool operator==(const float2& a, const float2& b) { return a.x == b.x && a.y == b.y; }
constexpr bool operator==(const float3& a, const float3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
constexpr bool operator==(const float4& a, const float4& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

constexpr float2 operator+(const float2& a, const float2& b) { return {a.x + b.x, a.y + b.y}; }
constexpr float2 operator-(const float2& a, const float2& b) { return {a.x - b.x, a.y - b.y}; }
constexpr float2 operator*(const float2& a, float s) { return {a.x * s, a.y * s}; }
constexpr float3 operator+(const float3& a, const float3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
constexpr float3 operator-(const float3& a, const float3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
constexpr float3 operator-(const float3& a) { return {-a.x, -a.y, -a.z}; }
constexpr float3 operator*(const float3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
constexpr float3 operator*(float s, const float3& a) { return a * s; }
constexpr float3 operator/(const float3& a, float s) { return {a.x / s, a.y / s, a.z / s}; }
constexpr float4 operator+(const float4& a, const float4& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}
constexpr float4 operator-(const float4& a, const float4& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
}
constexpr float4 operator*(const float4& a, float s) { return {a.x * s, a.y * s, a.z * s, a.w * s}; }
constexpr float4 operator*(float s, const float4& a) { return a * s; }

constexpr float dot(const float3& a, const float3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
constexpr float dot(const float4& a, const float4& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
constexpr float3 cross(const float3& a, const float3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float length(const float3& a) { return std::sqrt(dot(a, a)); }
inline float3 normalize(const float3& a) { return a / length(a); }

struct float4x4 {
    float4 rows[4];

    // All zero; identity() is the unit matrix.
    constexpr float4x4() = default;
    constexpr float4x4(const float4& r0, const float4& r1, const float4& r2, const float4& r3) : rows{r0, r1, r2, r3} {}
    constexpr float4x4(float m00, float m01, float m02, float m03, float m10, float m11, float m12, float m13,
                       float m20, float m21, float m22, float m23, float m30, float m31, float m32, float m33)
        : rows{{m00, m01, m02, m03}, {m10, m11, m12, m13}, {m20, m21, m22, m23}, {m30, m31, m32, m33}} {}

    static constexpr float4x4 identity() {
        return {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    }

    constexpr float4& operator[](int row) { return rows[row]; }
    constexpr const float4& operator[](int row) const { return rows[row]; }
};

constexpr bool operator==(const float4x4& a, const float4x4& b) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3];
}

// Row vector times matrix.
constexpr float4 mul(const float4& v, const float4x4& m) {
    return m[0] * v.x + m[1] * v.y + m[2] * v.z + m[3] * v.w;
}

// The matrix product: the result applies a first, then b.
constexpr float4x4 mul(const float4x4& a, const float4x4& b) {
    return {mul(a[0], b), mul(a[1], b), mul(a[2], b), mul(a[3], b)};
}

constexpr float4x4 transpose(const float4x4& m) {
    return {m[0].x, m[1].x, m[2].x, m[3].x, m[0].y, m[1].y, m[2].y, m[3].y,
            m[0].z, m[1].z, m[2].z, m[3].z, m[0].w, m[1].w, m[2].w, m[3].w};
}

float determinant(const float4x4& m);

// The inverse by cofactors over the determinant. There is no test for a zero determinant: a
// singular matrix gives infinities or NaNs, which callers that can meet one check themselves.
float4x4 inverse(const float4x4& m);

// A 3x3 matrix of rows, for rotations of the developer tools' free camera.
struct float3x3 {
    float3 rows[3];

    // All zero.
    constexpr float3x3() = default;
    constexpr float3x3(const float3& r0, const float3& r1, const float3& r2) : rows{r0, r1, r2} {}

    constexpr float3& operator[](int row) { return rows[row]; }
    constexpr const float3& operator[](int row) const { return rows[row]; }
};

constexpr bool operator==(const float3x3& a, const float3x3& b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

// The weights (u, w) of b and c for point p: p = a + u (b - a) + w (c - a). A degenerate triangle
// gives infinities or NaNs.
float2 barycentricCoordinates(const float2& p, const float2& a, const float2& b, const float2& c);
// The upper-left 3x3 part.
float3x3 extract3x3(const float4x4& m);
// [[cos, 0, sin], [0, 1, 0], [-sin, 0, cos]]: the camera's yaw.
float3x3 matrixRotationY(float radians);
// [[1, 0, 0], [0, cos, -sin], [0, sin, cos]]: the camera's pitch, a turn about the X axis despite
// the name its callers know it by.
float3x3 matrixRotationZ(float radians);
// The identity with t in the translation row.
float4x4 matrixTranslation(const float3& t);
// The near and far plane distances and the vertical field of view (radians) of a perspective
// projection matrix in this kit's row-vector layout (right-handed, clip depth -w..w).
float nearPlaneFromProj(const float4x4& proj);
float farPlaneFromProj(const float4x4& proj);
float fovFromProj(const float4x4& proj);
// A linear congruential step: seed = seed * 1664525 + 1013904223 (mod 2^32); returns the low 24
// bits of the new seed over 2^24, in [0, 1). The same seed always gives the same sequence.
float pseudoRandom(uint32_t& seed);

// A rotation as a unit quaternion (x, y, z vector part, w scalar part).
struct quaternion {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    constexpr quaternion() = default;
    constexpr quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    // Rotation by angle radians about a unit axis.
    static quaternion fromAxisAngle(const float3& axis, float radians);
};

// The rotation that applies a first, then b.
quaternion mul(const quaternion& a, const quaternion& b);
quaternion normalize(const quaternion& q);
quaternion conjugate(const quaternion& q);
// Spherical interpolation along the shorter arc; t 0 gives a, 1 gives b.
quaternion slerp(const quaternion& a, const quaternion& b, float t);
float3 rotate(const float3& v, const quaternion& q);
// The rotation matrix whose row i is the image of unit vector i (so mul(float4(v, 1), m) rotates v).
float4x4 rotationMatrix(const quaternion& q);
// The quaternion of an orthonormal rotation matrix with a positive determinant (upper 3x3 read).
quaternion rotationQuaternion(const float4x4& m);

namespace interop {

// A matrix as plain data for records shared with shaders and files: 16 floats, row by row.
struct float4x4 {
    float m[16] = {};
};

} // namespace interop

interop::float4x4 toInterop(const float4x4& m);
float4x4 fromInterop(const interop::float4x4& m);

} // namespace RE64
