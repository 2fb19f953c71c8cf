#include "re64/common/matrix_transform.hpp"

#include <cmath>

namespace RE64 {

namespace {

constexpr float ViewProjEpsilon = 0.000001f;
// 2^-23, the float epsilon: a smaller [3][3] cannot normalise the matrix.
constexpr float NormaliseEpsilon = 1.0f / 8388608.0f;

// The inverse when every element of it is finite; an exactly or numerically singular matrix fails.
bool invertAffine(const float4x4& m, float4x4& inv) {
    inv = inverse(m);
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            if (!std::isfinite(inv[row][col])) {
                return false;
            }
        }
    }
    return true;
}

// m with its last column set to (0, 0, 0, 1).
float4x4 withoutPerspective(const float4x4& m) {
    float4x4 r = m;
    r[0].w = 0.0f;
    r[1].w = 0.0f;
    r[2].w = 0.0f;
    r[3].w = 1.0f;
    return r;
}

} // namespace

bool isMatrixViewProj(const float4x4& m) {
    const float v = m[3][3];
    return std::fabs(v) >= ViewProjEpsilon && std::fabs(v - 1.0f) >= ViewProjEpsilon;
}

void matrixDecomposeViewProj(const float4x4& m, float4x4& view, float4x4& projection) {
    const float4x4 affine = withoutPerspective(m);
    float4x4 inv;
    if (!invertAffine(affine, inv)) {
        view = float4x4::identity();
        projection = m;
        return;
    }
    // m = affine x P with P the identity but for its last column, which is inverse(affine) times
    // m's last column; the first three columns are the identity exactly.
    float4x4 p = float4x4::identity();
    for (int row = 0; row < 4; ++row) {
        p[row].w = dot(inv[row], float4(m[0].w, m[1].w, m[2].w, m[3].w));
    }
    view = affine;
    projection = p;
}

bool isMatrixAffine(const float4x4& m) {
    return m[0].w == 0.0f && m[1].w == 0.0f && m[2].w == 0.0f && m[3].w == 1.0f;
}

bool isMatrixIdentity(const float4x4& m) { return m == float4x4::identity(); }

float4x4 lerpMatrix(const float4x4& a, const float4x4& b, float t) {
    float4x4 r;
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            r[row][col] = a[row][col] + (b[row][col] - a[row][col]) * t;
        }
    }
    return r;
}

float matrixDifference(const float4x4& a, const float4x4& b) {
    float sum = 0.0f;
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            sum += std::fabs(a[row][col] - b[row][col]);
        }
    }
    return sum;
}

DecomposedTransform::DecomposedTransform(const float4x4& m) : DecomposedTransform(decomposeMatrix(m)) {}

DecomposedTransform decomposeMatrix(const float4x4& input) {
    DecomposedTransform out;
    if (std::fabs(input[3][3]) < NormaliseEpsilon) {
        return out;
    }
    float4x4 m = input;
    const float norm = 1.0f / m[3][3];
    for (int row = 0; row < 4; ++row) {
        m[row] = m[row] * norm;
    }

    const float4x4 affine = withoutPerspective(m);
    float4x4 inv;
    if (!invertAffine(affine, inv)) {
        return out;
    }

    // Perspective: m = affine x P, so P's last column is inverse(affine) times m's last column.
    if (m[0].w != 0.0f || m[1].w != 0.0f || m[2].w != 0.0f) {
        const float4 column(m[0].w, m[1].w, m[2].w, m[3].w);
        out.perspective = float4(dot(inv[0], column), dot(inv[1], column), dot(inv[2], column), dot(inv[3], column));
    } else {
        out.perspective = float4(0.0f, 0.0f, 0.0f, 1.0f);
    }

    out.translation = affine[3].xyz();

    // Gram-Schmidt over the basis rows: scale, shear and an orthonormal rotation.
    float3 rows[3] = {affine[0].xyz(), affine[1].xyz(), affine[2].xyz()};
    out.scale.x = length(rows[0]);
    if (out.scale.x == 0.0f) {
        return out;
    }
    rows[0] = rows[0] / out.scale.x;

    out.skew.x = dot(rows[0], rows[1]);
    rows[1] = rows[1] - rows[0] * out.skew.x;
    out.scale.y = length(rows[1]);
    if (out.scale.y == 0.0f) {
        return out;
    }
    rows[1] = rows[1] / out.scale.y;
    out.skew.x /= out.scale.y;

    out.skew.y = dot(rows[0], rows[2]);
    rows[2] = rows[2] - rows[0] * out.skew.y;
    out.skew.z = dot(rows[1], rows[2]);
    rows[2] = rows[2] - rows[1] * out.skew.z;
    out.scale.z = length(rows[2]);
    if (out.scale.z == 0.0f) {
        return out;
    }
    rows[2] = rows[2] / out.scale.z;
    out.skew.y /= out.scale.z;
    out.skew.z /= out.scale.z;

    if (dot(rows[0], cross(rows[1], rows[2])) < 0.0f) {
        out.mirrored = 1;
        out.scale = -out.scale;
        for (float3& row : rows) {
            row = -row;
        }
    }

    float4x4 rotation = float4x4::identity();
    for (int row = 0; row < 3; ++row) {
        rotation[row] = float4(rows[row], 0.0f);
    }
    out.rotation = rotationQuaternion(rotation);
    out.success = 1;
    return out;
}

float4x4 recomposeMatrix(const quaternion& rotation, const float3& scale, const float3& skew, const float3& translation,
                         const float4& perspective) {
    const float4x4 r = rotationMatrix(rotation);
    const float3 r0 = r[0].xyz();
    const float3 r1 = r[1].xyz();
    const float3 r2 = r[2].xyz();
    float4x4 affine = float4x4::identity();
    affine[0] = float4(r0 * scale.x, 0.0f);
    affine[1] = float4((r1 + r0 * skew.x) * scale.y, 0.0f);
    affine[2] = float4((r2 + r0 * skew.y + r1 * skew.z) * scale.z, 0.0f);
    affine[3] = float4(translation, 1.0f);

    float4x4 p = float4x4::identity();
    for (int row = 0; row < 4; ++row) {
        p[row].w = perspective[row];
    }
    return mul(affine, p);
}

} // namespace RE64
