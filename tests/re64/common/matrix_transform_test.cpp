#include "re64/common/matrix_transform.hpp"

#include "kit_glm.hpp"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

namespace {

using namespace RE64;
using re64_test::expectNear;
using re64_test::fromGlm;
using re64_test::randomMatrix;
using re64_test::toGlm;

void expectNear(const float3& got, const float3& want, float tolerance) {
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}

// Elementary row-vector matrices, built independently of the decomposition code.
float4x4 scaleMatrix(const float3& s) { return {s.x, 0, 0, 0, 0, s.y, 0, 0, 0, 0, s.z, 0, 0, 0, 0, 1}; }
float4x4 shearMatrix(const float3& k) { return {1, 0, 0, 0, k.x, 1, 0, 0, k.y, k.z, 1, 0, 0, 0, 0, 1}; }
float4x4 translationMatrix(const float3& t) { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, t.x, t.y, t.z, 1}; }
float4x4 perspectiveMatrix(const float4& p) { return {1, 0, 0, p.x, 0, 1, 0, p.y, 0, 0, 1, p.z, 0, 0, 0, p.w}; }
// glm's column-vector rotation, transposed into the kit's row-vector form.
float4x4 glmRotation(float angle, const glm::vec3& axis) {
    return fromGlm(glm::transpose(glm::mat4_cast(glm::angleAxis(angle, glm::normalize(axis)))));
}

TEST(MatrixTransform, DecomposeAndRecomposeRoundTrip) {
    struct Case {
        const char* name;
        float angle;
        glm::vec3 axis;
        float3 scale;
        float3 skew;
        float3 translation;
        float4 perspective;
    };
    const Case cases[] = {
        {"rigid", 0.9f, {0.3f, 1.0f, -0.2f}, {1, 1, 1}, {0, 0, 0}, {4, -2, 7.5f}, {0, 0, 0, 1}},
        {"scaled", -2.1f, {1, 0, 0.5f}, {2.5f, 0.5f, 3}, {0, 0, 0}, {-1, 0, 2}, {0, 0, 0, 1}},
        {"skewed", 0.4f, {0, 0, 1}, {1.5f, 2, 0.75f}, {0.3f, -0.2f, 0.6f}, {0, 3, -3}, {0, 0, 0, 1}},
        // [3][3] = 1 (translation . perspective + w): the decomposition works on normalised matrices.
        {"perspective", 1.3f, {1, 1, 1}, {1, 1.25f, 0.8f}, {0.1f, 0, -0.1f}, {1, 2, 3}, {0.05f, -0.1f, 0.2f, 0.55f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const float4x4 rotation = glmRotation(c.angle, c.axis);
        const float4x4 m = mul(mul(mul(mul(scaleMatrix(c.scale), shearMatrix(c.skew)), rotation),
                                   translationMatrix(c.translation)),
                               perspectiveMatrix(c.perspective));

        const DecomposedTransform d(m);
        ASSERT_TRUE(d.success);
        EXPECT_EQ(d.mirrored, 0);
        expectNear(d.scale, c.scale, 1e-4f);
        expectNear(d.skew, c.skew, 1e-4f);
        expectNear(d.translation, c.translation, 1e-4f);
        EXPECT_NEAR(d.perspective.x, c.perspective.x, 1e-4f);
        EXPECT_NEAR(d.perspective.y, c.perspective.y, 1e-4f);
        EXPECT_NEAR(d.perspective.z, c.perspective.z, 1e-4f);
        EXPECT_NEAR(d.perspective.w, c.perspective.w, 1e-4f);
        expectNear(rotationMatrix(d.rotation), rotation, 1e-4f);

        expectNear(recomposeMatrix(d.rotation, d.scale, d.skew, d.translation, d.perspective), m, 1e-4f);
    }
}

TEST(MatrixTransform, RecomposeOfPlainRotationAndTranslationIsRigid) {
    const quaternion q = quaternion::fromAxisAngle(normalize(float3(1, 2, 3)), 0.8f);
    const float4x4 m = recomposeMatrix(q, float3(1.0f), float3(), float3(5, 6, 7), float4(0, 0, 0, 1));
    expectNear(m, mul(rotationMatrix(q), translationMatrix(float3(5, 6, 7))), 1e-6f);
}

TEST(MatrixTransform, NegativeDeterminantSetsTheMirrorFlag) {
    const float4x4 rotation = glmRotation(0.5f, {0, 1, 0});
    const float4x4 m = mul(mul(scaleMatrix(float3(-2, 1, 3)), rotation), translationMatrix(float3(1, 1, 1)));
    const DecomposedTransform d(m);
    ASSERT_TRUE(d.success);
    EXPECT_EQ(d.mirrored, 1);
    EXPECT_LT(d.scale.x * d.scale.y * d.scale.z, 0.0f);
    EXPECT_NEAR(determinant(rotationMatrix(d.rotation)), 1.0f, 1e-5f);
    expectNear(recomposeMatrix(d.rotation, d.scale, d.skew, d.translation, d.perspective), m, 1e-4f);

    const DecomposedTransform plain(mul(scaleMatrix(float3(2, 1, 3)), rotation));
    EXPECT_EQ(plain.mirrored, 0);
}

TEST(MatrixTransform, DecompositionFailures) {
    // A pure perspective projection has [3][3] = 0.
    const float4x4 projection = fromGlm(glm::transpose(glm::perspective(1.0f, 1.5f, 0.1f, 100.0f)));
    EXPECT_FALSE(DecomposedTransform(projection).success);

    float4x4 tiny = float4x4::identity();
    tiny[3][3] = 1.0f / 16777216.0f; // 2^-24
    EXPECT_FALSE(DecomposedTransform(tiny).success);
    tiny[3][3] = 1.0f / 4194304.0f; // 2^-22
    EXPECT_TRUE(DecomposedTransform(tiny).success);

    float4x4 flat = float4x4::identity();
    flat[2] = float4(0, 0, 0, 0);
    EXPECT_FALSE(DecomposedTransform(flat).success);
}

TEST(MatrixTransform, MatrixTests) {
    struct Case {
        float m33;
        bool viewProj;
    };
    const Case cases[] = {{0.0f, false}, {1.0f, false}, {1.0000005f, false}, {1.00001f, true}, {0.5f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m33);
        float4x4 m = float4x4::identity();
        m[3][3] = c.m33;
        EXPECT_EQ(isMatrixViewProj(m), c.viewProj);
    }

    float4x4 m = float4x4::identity();
    EXPECT_TRUE(isMatrixIdentity(m));
    EXPECT_TRUE(isMatrixAffine(m));
    m[3] = float4(4, 5, 6, 1);
    EXPECT_FALSE(isMatrixIdentity(m));
    EXPECT_TRUE(isMatrixAffine(m));
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        float4x4 n = float4x4::identity();
        n[row].w += 1e-7f;
        EXPECT_FALSE(isMatrixAffine(n));
        EXPECT_FALSE(isMatrixIdentity(n));
    }
}

TEST(MatrixTransform, ViewProjectionSplitMultipliesBack) {
    std::mt19937 rng(4403);
    for (int i = 0; i < 50; ++i) {
        SCOPED_TRACE(i);
        const float4x4 view = mul(glmRotation(0.1f * static_cast<float>(i), {1, 2, 3}),
                                  translationMatrix(float3(0.5f * static_cast<float>(i), -3, 10)));
        const float4x4 projection = fromGlm(glm::transpose(glm::perspective(0.9f, 1.33f, 0.5f, 400.0f)));
        const float4x4 m = mul(view, projection);

        float4x4 v, p;
        matrixDecomposeViewProj(m, v, p);
        expectNear(mul(v, p), m, 1e-3f);
        EXPECT_TRUE(isMatrixAffine(v));
        for (int row = 0; row < 4; ++row) {
            for (int col = 0; col < 3; ++col) {
                EXPECT_EQ(p[row][col], row == col ? 1.0f : 0.0f);
            }
        }
    }
    // Random matrices too, including ones with a singular upper block.
    for (int i = 0; i < 50; ++i) {
        SCOPED_TRACE(i);
        float4x4 m = randomMatrix(rng);
        if (i % 10 == 0) {
            m[1] = m[0];
        }
        float4x4 v, p;
        matrixDecomposeViewProj(m, v, p);
        expectNear(mul(v, p), m, 1e-3f);
    }
}

} // namespace
