// The matrix blends frame interpolation uses, against matrices worked out by hand.
#include "re64/common/matrix_transform.hpp"
#include "re64/common/rigid_body.hpp"

#include "kit_glm.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace RE64;
using re64_test::expectNear;

// A turn about z by 90 degrees, row-vector form: x goes to y, y to -x.
const float4x4 QuarterTurn{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

TEST(InterpolationMath, LerpMatrixAndDifferenceTable) {
    const float4x4 a{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    float4x4 b;
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) {
            b[r][c] = a[r][c] * 3.0f; // b - a = 2a
        }
    }
    struct Case {
        float t;
        float factor; // the expected element is a × factor
    };
    for (const Case& c : {Case{0.0f, 1.0f}, Case{0.5f, 2.0f}, Case{1.0f, 3.0f}}) {
        SCOPED_TRACE(c.t);
        float4x4 want;
        for (int r = 0; r < 4; r++) {
            for (int col = 0; col < 4; col++) {
                want[r][col] = a[r][col] * c.factor;
            }
        }
        EXPECT_EQ(lerpMatrix(a, b, c.t), want);
    }
    // Sum of |a - 3a| = 2 × (1 + ... + 16) = 272, in either order; equal matrices differ by 0.
    EXPECT_EQ(matrixDifference(a, b), 272.0f);
    EXPECT_EQ(matrixDifference(b, a), 272.0f);
    EXPECT_EQ(matrixDifference(a, a), 0.0f);
    EXPECT_EQ(matrixDifference(float4x4::identity(), QuarterTurn), 4.0f);
}

TEST(InterpolationMath, RigidLerpTable) {
    const float h = std::sqrt(0.5f);
    const float4x4 moved{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, -4, 6, 1};
    float4x4 turnedAndMoved = QuarterTurn;
    turnedAndMoved[3] = {10, -4, 6, 1};
    struct Case {
        const char* name;
        float4x4 from;
        float4x4 to;
        bool rigid;
        float weight;
        float4x4 want;
    };
    const Case cases[] = {
        {"translation at 0", float4x4::identity(), moved, true, 0.0f, float4x4::identity()},
        {"translation at 0.5", float4x4::identity(), moved, true, 0.5f,
         {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, -2, 3, 1}},
        {"translation at 1", float4x4::identity(), moved, true, 1.0f, moved},
        {"turn at 0", float4x4::identity(), QuarterTurn, true, 0.0f, float4x4::identity()},
        // Half of the turn is 45 degrees, not the element-wise midpoint.
        {"turn at 0.5", float4x4::identity(), QuarterTurn, true, 0.5f, {h, h, 0, 0, -h, h, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {"turn at 1", float4x4::identity(), QuarterTurn, true, 1.0f, QuarterTurn},
        {"turn and move at 0.5", float4x4::identity(), turnedAndMoved, true, 0.5f,
         {h, h, 0, 0, -h, h, 0, 0, 0, 0, 1, 0, 5, -2, 3, 1}},
        {"scale at 0.5", float4x4::identity(), {3, 0, 0, 0, 0, 5, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, true, 0.5f,
         {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        // Not rigid: the element-wise midpoint.
        {"turn, element-wise, at 0.5", float4x4::identity(), QuarterTurn, false, 0.5f,
         {0.5f, 0.5f, 0, 0, -0.5f, 0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        // A singular end cannot be decomposed: element-wise.
        {"singular end at 0.5", float4x4::identity(), float4x4{}, true, 0.5f,
         {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f}},
    };
    const RigidBody body;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectNear(body.lerp(c.weight, c.from, c.to, c.rigid), c.want, 1e-5f);
    }
}

TEST(InterpolationMath, RigidLerpOfAQuarterTurnKeepsAnOrthonormalBasis) {
    const RigidBody body;
    for (float w : {0.1f, 0.25f, 0.5f, 0.75f, 0.9f}) {
        SCOPED_TRACE(w);
        const float4x4 m = body.lerp(w, float4x4::identity(), QuarterTurn, true);
        for (int i = 0; i < 3; i++) {
            for (int j = 0; j < 3; j++) {
                EXPECT_NEAR(dot(m[i].xyz(), m[j].xyz()), i == j ? 1.0f : 0.0f, 1e-5f);
            }
        }
        EXPECT_NEAR(determinant(m), 1.0f, 1e-5f);
        // The turn angle grows with the weight.
        EXPECT_NEAR(std::atan2(m[0].y, m[0].x), w * float(M_PI) / 2.0f, 1e-5f);
    }
    // The element-wise lerp does not: half-way its rows have length sqrt(0.5).
    const float4x4 flat = lerpMatrix(float4x4::identity(), QuarterTurn, 0.5f);
    EXPECT_NEAR(dot(flat[0].xyz(), flat[0].xyz()), 0.5f, 1e-6f);
}

} // namespace
