#include "re64/common/math.hpp"

#include "kit_glm.hpp"

#include <gtest/gtest.h>

#define GLM_ENABLE_EXPERIMENTAL
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/intersect.hpp>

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

// One table drives every helper: a perspective projection (glm's, in this kit's row-vector layout),
// a turn, a translation and a triangle with a point inside it.
TEST(MathKit, CameraHelpersMatchGlm) {
    struct Row {
        float fovy, aspect, nearPlane, farPlane, angle;
        float3 t;
        float2 a, b, c, p;
    };
    const Row rows[] = {
        {0.75f, 4.0f / 3.0f, 1.0f, 1000.0f, 0.0f, {0, 0, 0}, {0, 0}, {1, 0}, {0, 1}, {0.25f, 0.25f}},
        {1.2f, 16.0f / 9.0f, 0.1f, 50.0f, 0.6f, {1, -2, 3}, {10, 10}, {30, 12}, {14, 40}, {18, 20}},
        {0.3f, 1.0f, 16.0f, 12800.0f, -2.4f, {-7.5f, 0.25f, 100}, {-5, -5}, {-5, 5}, {5, -5}, {-1, -2}},
        {2.0f, 0.5f, 5.0f, 6.0f, 3.1f, {0, 9, -9}, {100, 0}, {0, 0}, {50, 80}, {50, 30}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "fovy " << row.fovy);
        const float4x4 proj = fromGlm(glm::transpose(glm::perspective(row.fovy, row.aspect, row.nearPlane, row.farPlane)));
        EXPECT_NEAR(nearPlaneFromProj(proj), row.nearPlane, row.nearPlane * 1e-3f);
        EXPECT_NEAR(farPlaneFromProj(proj), row.farPlane, row.farPlane * 1e-3f);
        EXPECT_NEAR(fovFromProj(proj), row.fovy, 1e-5f);

        // glm keeps columns: element (r, c) is g[c][r].
        const glm::mat3 upper(toGlm(proj));
        const float3x3 extracted = extract3x3(proj);
        const glm::mat4 yaw = glm::rotate(glm::mat4(1.0f), row.angle, glm::vec3(0, 1, 0));
        const glm::mat4 pitch = glm::rotate(glm::mat4(1.0f), row.angle, glm::vec3(1, 0, 0));
        const float3x3 y = matrixRotationY(row.angle);
        const float3x3 z = matrixRotationZ(row.angle);
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                EXPECT_EQ(extracted[r][c], upper[c][r]);
                EXPECT_NEAR(y[r][c], yaw[c][r], 1e-6f);
                EXPECT_NEAR(z[r][c], pitch[c][r], 1e-6f);
            }
        }
        expectNear(matrixTranslation(row.t),
                   fromGlm(glm::transpose(glm::translate(glm::mat4(1.0f), glm::vec3(row.t.x, row.t.y, row.t.z)))), 0.0f);

        // glm's ray-triangle test reports the weights of the second and third corners.
        glm::vec2 weights;
        float distance = 0.0f;
        ASSERT_TRUE(glm::intersectRayTriangle(glm::vec3(row.p.x, row.p.y, 1), glm::vec3(0, 0, -1),
                                              glm::vec3(row.a.x, row.a.y, 0), glm::vec3(row.b.x, row.b.y, 0),
                                              glm::vec3(row.c.x, row.c.y, 0), weights, distance));
        const float2 uw = barycentricCoordinates(row.p, row.a, row.b, row.c);
        EXPECT_NEAR(uw.x, weights.x, 1e-5f);
        EXPECT_NEAR(uw.y, weights.y, 1e-5f);
    }
}

TEST(MathKit, PseudoRandomIsTheLinearCongruentialStep) {
    uint32_t seed = 1;
    uint64_t hand = 1;
    for (int i = 0; i < 4; ++i) {
        hand = (hand * 1664525u + 1013904223u) % (uint64_t(1) << 32);
        const float value = pseudoRandom(seed);
        EXPECT_EQ(seed, uint32_t(hand));
        EXPECT_EQ(value, float(hand % (1u << 24)) / 16777216.0f);
        EXPECT_GE(value, 0.0f);
        EXPECT_LT(value, 1.0f);
    }
    uint32_t first = 1;
    EXPECT_EQ(pseudoRandom(first), 8935788.0f / 16777216.0f);
    // The largest 24-bit result stays below one.
    uint32_t top = uint32_t((0xFFFFFFu - 1013904223u) * 4276115653u); // 1664525's inverse mod 2^32
    EXPECT_EQ(pseudoRandom(top), 16777215.0f / 16777216.0f);
}

} // namespace
