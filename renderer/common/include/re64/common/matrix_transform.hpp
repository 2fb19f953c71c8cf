#pragma once

// Matrix tests and the decomposition of a transform into rotation, scale, skew, translation and
// perspective, as frame interpolation and camera acquisition use them.
//
// A decomposed transform recomposes (row vectors, applied left to right) as
//   scale x skew x rotation x translation x perspective
// where skew is the lower-triangular shear (row 1 += xy * row 0, row 2 += xz * row 0 + yz * row 1)
// and perspective is the identity whose last column is `perspective`. The decomposition works on
// m / m[3][3], so that is what recomposition gives back.

#include "re64/common/math.hpp"

#include <cstdint>

namespace RE64 {

// Element [3][3] differs from both 0 and 1 by at least 0.000001: a combined view-projection.
bool isMatrixViewProj(const float4x4& m);

// Splits m into an affine view (last column 0, 0, 0, 1) and a projection (the identity with m's
// perspective column solved into its last column) such that mul(view, projection) is m. When the
// upper 3x3 of m cannot be inverted the view is the identity and the projection m itself.
void matrixDecomposeViewProj(const float4x4& m, float4x4& view, float4x4& projection);

// Elements [0][3], [1][3], [2][3] are exactly 0 and [3][3] exactly 1.
bool isMatrixAffine(const float4x4& m);

bool isMatrixIdentity(const float4x4& m);

// a + (b - a) x t, element by element: t 0 gives a, 1 gives b.
float4x4 lerpMatrix(const float4x4& a, const float4x4& b, float t);

// The sum of the absolute differences of the sixteen elements.
float matrixDifference(const float4x4& a, const float4x4& b);

struct DecomposedTransform {
    quaternion rotation;
    float3 scale{1.0f, 1.0f, 1.0f};
    // Shear factors xy, xz, yz.
    float3 skew;
    float3 translation;
    float4 perspective{0.0f, 0.0f, 0.0f, 1.0f};
    // The basis had a negative determinant; scale and basis rows were negated.
    uint8_t mirrored = 0;
    uint8_t success = 0;

    DecomposedTransform() = default;
    explicit DecomposedTransform(const float4x4& m);
};

// Fails (success 0) when |m[3][3]| < 2^-23 or the matrix without its perspective column is
// singular; the other fields are then unspecified.
DecomposedTransform decomposeMatrix(const float4x4& m);

float4x4 recomposeMatrix(const quaternion& rotation, const float3& scale, const float3& skew, const float3& translation,
                         const float4& perspective);

} // namespace RE64
