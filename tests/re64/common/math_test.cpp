#include "re64/math.hpp"

#include "kit_glm.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace RE64;
using re64_test::expectNear;
using re64_test::fromGlm;
using re64_test::randomMatrix;
using re64_test::toGlm;

TEST(MathKit, ProductsAndInversesMatchGlm) {
    std::mt19937 rng(4401);
    for (int i = 0; i < 200; ++i) {
        SCOPED_TRACE(i);
        const float4x4 a = randomMatrix(rng);
        const float4x4 b = randomMatrix(rng);
        expectNear(mul(a, b), fromGlm(toGlm(a) * toGlm(b)), 1e-5f);

        const float4 v(0.5f, -1.25f, 2.0f, 1.0f);
        const glm::vec4 gv = glm::vec4(v.x, v.y, v.z, v.w) * toGlm(a);
        const float4 kv = mul(v, a);
        EXPECT_NEAR(kv.x, gv.x, 1e-5f);
        EXPECT_NEAR(kv.y, gv.y, 1e-5f);
        EXPECT_NEAR(kv.z, gv.z, 1e-5f);
        EXPECT_NEAR(kv.w, gv.w, 1e-5f);

        const float det = determinant(a);
        EXPECT_NEAR(det, glm::determinant(toGlm(a)), 1e-4f);
        if (std::fabs(det) > 0.05f) {
            const float tolerance = 2e-4f / std::fabs(det) + 1e-4f;
            expectNear(inverse(a), fromGlm(glm::inverse(toGlm(a))), tolerance);
            expectNear(mul(a, inverse(a)), float4x4::identity(), tolerance);
        }
    }
}

TEST(MathKit, ModelViewTimesProjectionAppliesModelViewFirst) {
    const float4x4 modelView(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1);
    const float4x4 projection(1.5f, 0, 0, 0, 0, 2, 0, 0, 0, 0, -1.25f, -1, 0, 0, -0.5f, 0);
    const float4x4 expected(3, 0, 0, 0, 0, 4, 0, 0, 0, 0, -2.5f, -2, 1.5f, 4, -4.25f, -3);
    EXPECT_EQ(mul(modelView, projection), expected);
    EXPECT_FALSE(mul(projection, modelView) == expected);
    // The point (1, 1, 1) lands at (3, 4, 5) in view space and (4.5, 8, -6.75, -5) in clip space.
    EXPECT_EQ(mul(float4(1, 1, 1, 1), modelView), float4(3, 4, 5, 1));
    EXPECT_EQ(mul(float4(1, 1, 1, 1), expected), float4(4.5f, 8, -6.75f, -5));
}

TEST(MathKit, SingularInverseIsNotFinite) {
    float4x4 m = float4x4::identity();
    m[2] = m[1];
    const float4x4 inv = inverse(m);
    EXPECT_FALSE(std::isfinite(inv[0][0]));
}

TEST(MathKit, QuaternionRotationsMatchGlm) {
    std::mt19937 rng(4402);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    for (int i = 0; i < 100; ++i) {
        SCOPED_TRACE(i);
        const float3 axis = normalize(float3(d(rng), d(rng), d(rng)));
        const float angle = d(rng) * 3.0f;
        const quaternion q = quaternion::fromAxisAngle(axis, angle);
        const glm::quat g = glm::angleAxis(angle, glm::vec3(axis.x, axis.y, axis.z));

        // The kit's matrix is glm's column-vector rotation transposed.
        expectNear(rotationMatrix(q), fromGlm(glm::transpose(glm::mat4_cast(g))), 1e-5f);

        const float3 v(d(rng), d(rng), d(rng));
        const float3 rv = rotate(v, q);
        const glm::vec3 gvr = g * glm::vec3(v.x, v.y, v.z);
        EXPECT_NEAR(rv.x, gvr.x, 1e-5f);
        EXPECT_NEAR(rv.y, gvr.y, 1e-5f);
        EXPECT_NEAR(rv.z, gvr.z, 1e-5f);
        const float4 mv = mul(float4(v, 1.0f), rotationMatrix(q));
        EXPECT_NEAR(mv.x, rv.x, 1e-5f);
        EXPECT_NEAR(mv.y, rv.y, 1e-5f);
        EXPECT_NEAR(mv.z, rv.z, 1e-5f);

        // Back from the matrix, up to the sign of the whole quaternion.
        const quaternion back = rotationQuaternion(rotationMatrix(q));
        const float sign = (back.w * q.w + back.x * q.x + back.y * q.y + back.z * q.z) < 0 ? -1.0f : 1.0f;
        EXPECT_NEAR(back.x * sign, q.x, 1e-5f);
        EXPECT_NEAR(back.y * sign, q.y, 1e-5f);
        EXPECT_NEAR(back.z * sign, q.z, 1e-5f);
        EXPECT_NEAR(back.w * sign, q.w, 1e-5f);

        // Composition applies the first argument first.
        const quaternion p = quaternion::fromAxisAngle(float3(0, 0, 1), 0.7f);
        const float3 twice = rotate(v, mul(q, p));
        const float3 stepwise = rotate(rotate(v, q), p);
        EXPECT_NEAR(twice.x, stepwise.x, 1e-5f);
        EXPECT_NEAR(twice.y, stepwise.y, 1e-5f);
        EXPECT_NEAR(twice.z, stepwise.z, 1e-5f);
    }
}

TEST(MathKit, SlerpTakesTheShorterArc) {
    const quaternion a = quaternion::fromAxisAngle(float3(0, 1, 0), 0.2f);
    const quaternion b = quaternion::fromAxisAngle(float3(0, 1, 0), 1.0f);
    const quaternion negB(-b.x, -b.y, -b.z, -b.w);
    for (const quaternion& target : {b, negB}) {
        const quaternion h = slerp(a, target, 0.5f);
        const float3 x = rotate(float3(1, 0, 0), h);
        const float3 want = rotate(float3(1, 0, 0), quaternion::fromAxisAngle(float3(0, 1, 0), 0.6f));
        EXPECT_NEAR(x.x, want.x, 1e-5f);
        EXPECT_NEAR(x.z, want.z, 1e-5f);
    }
}

TEST(MathKit, InteropIsRowByRow) {
    float4x4 m;
    for (int i = 0; i < 16; ++i) {
        m[i / 4][i % 4] = static_cast<float>(i) + 0.5f;
    }
    const interop::float4x4 flat = toInterop(m);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(flat.m[i], static_cast<float>(i) + 0.5f);
    }
    EXPECT_EQ(fromInterop(flat), m);
}

} // namespace
