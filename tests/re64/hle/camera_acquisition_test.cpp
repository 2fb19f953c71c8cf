// Camera acquisition: a camera sample against the matrix the display list loaded. glm builds the
// cameras (lookAt, perspective) and gives the reference pose: the camera's position and the
// rotation of the inverse view.

#include "kit_glm.hpp"

#include "re64/hle/camera_acquisition.hpp"
#include "re64/common/matrix_transform.hpp"

#include <glm/gtc/matrix_transform.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

namespace camera_acquisition_test {

using namespace RE64;
using re64_test::expectNear;

// glm's column-vector transform as the kit's row-vector matrix.
float4x4 kitOf(const glm::mat4& g) { return re64_test::fromGlm(glm::transpose(g)); }

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();
const glm::vec3 Eye(3.0f, 4.0f, -6.0f);
const glm::vec3 Target(0.0f, 1.0f, 0.5f);
const char* const Reproduce = "Camera sample does not reproduce native matrix DMA";
const char* const Factor = "Non-finite native camera factor";
const char* const Affine = "Native camera view is not affine";
const char* const Pose = "Native camera pose is invalid";
const char* const Lens = "Invalid native camera billboard lens";

float4x4 lookAtView() { return kitOf(glm::lookAt(Eye, Target, glm::vec3(0.0f, 1.0f, 0.0f))); }
float4x4 perspective() { return kitOf(glm::perspective(glm::radians(60.0f), 4.0f / 3.0f, 1.0f, 1000.0f)); }
// The extended view-projection: a small shift and a stretch of the output.
const float4x4 Extended(1.25f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, -0.25f, 0, 1);

NativeCameraSample sampleOf(const float4x4& view, const float4x4& projection, float lens = 0.75f) {
    NativeCameraSample sample;
    sample.matrixAddress = 0x1F2F38;
    sample.sampleTag = 3;
    sample.sampleIdentity = 0x1122334455667788ull;
    sample.view = view;
    sample.projection = projection;
    sample.billboardLens = lens;
    return sample;
}

// The message initialize throws, or "" when it accepts the sample.
std::string outcome(const NativeCameraSample& sample, const float4x4& native, const float4x4& extended = Extended) {
    CameraAcquisition acquisition;
    try {
        acquisition.initialize(sample, native, extended, 5);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "";
}

TEST(CameraAcquisition, AnExactSampleGivesThePoseOfTheCamera) {
    const float4x4 view = lookAtView();
    const float4x4 projection = perspective();
    const float4x4 native = mul(view, projection);
    CameraAcquisition a;
    a.ownerIndices[0] = 7;
    a.ownerIndices[1] = 8;
    a.initialize(sampleOf(view, projection), native, Extended, 42);

    EXPECT_EQ(a.matrixAddress, 0x1F2F38u);
    EXPECT_EQ(a.sampleTag, 3u);
    EXPECT_EQ(a.sampleIdentity, 0x1122334455667788ull);
    EXPECT_EQ(a.view, view);
    EXPECT_EQ(a.projection, projection);
    EXPECT_EQ(a.billboardLens, 0.75f);
    EXPECT_EQ(a.transformIndex, 42u);
    EXPECT_EQ(a.ownerIndices[0], 7u);
    EXPECT_EQ(a.ownerIndices[1], 8u);

    // glm's pose: the camera sits at the eye, rotated as the inverse view.
    const glm::mat4 cameraToWorld = glm::inverse(glm::lookAt(Eye, Target, glm::vec3(0.0f, 1.0f, 0.0f)));
    EXPECT_EQ(a.pose.success, 1);
    EXPECT_EQ(a.pose.mirrored, 0);
    EXPECT_NEAR(a.pose.translation.x, Eye.x, 1e-5);
    EXPECT_NEAR(a.pose.translation.y, Eye.y, 1e-5);
    EXPECT_NEAR(a.pose.translation.z, Eye.z, 1e-5);
    const glm::quat q = glm::quat_cast(glm::mat3(cameraToWorld));
    const float sign = q.w * a.pose.rotation.w >= 0.0f ? 1.0f : -1.0f;
    EXPECT_NEAR(a.pose.rotation.x, sign * q.x, 1e-5);
    EXPECT_NEAR(a.pose.rotation.y, sign * q.y, 1e-5);
    EXPECT_NEAR(a.pose.rotation.z, sign * q.z, 1e-5);
    EXPECT_NEAR(a.pose.rotation.w, sign * q.w, 1e-5);
    const quaternion& r = a.pose.rotation;
    EXPECT_NEAR(r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w, 1.0f, 1e-6);

    EXPECT_EQ(a.nativeViewProj, mul(native, Extended));
    // The rigid pose undoes the view, leaving the projection in the camera's own frame, and
    // nothing is left over.
    expectNear(a.localViewProj, mul(projection, Extended), 1e-4f);
    expectNear(a.residual, float4x4(), 1e-4f);
    const float4x4 rigid = kitOf(cameraToWorld);
    const float4x4 rebuilt = mul(inverse(rigid), a.localViewProj);
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            EXPECT_NEAR(rebuilt[row][col] + a.residual[row][col], a.nativeViewProj[row][col], 1e-4f);
        }
    }
}

TEST(CameraAcquisition, TheSampleMayDifferByItsTermsTimesTwoToTheMinus20PlusTwoToTheMinus16) {
    // Element [0][0] has the single term 1000 (an ulp of 2^-14 there), element [0][1] no term.
    float4x4 wide = float4x4::identity();
    wide[0][0] = 1000.0f;
    // A quarter turn less: terms 600 and -400 add up to 200 (ulp 2^-16), their magnitudes to 1000.
    const float4x4 turned(0.6f, 0.8f, 0, 0, -0.8f, 0.6f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    float4x4 mixed = float4x4::identity();
    mixed[0][0] = 1000.0f;
    mixed[1][0] = -500.0f;
    struct Case {
        const char* name;
        float4x4 view;
        float4x4 projection;
        int row, col;
        float delta;
        bool passes;
    };
    const float allowed = 1016 * 0x1p-20f; // 1000 x 2^-20 + 2^-16
    const Case cases[] = {
        {"exact", float4x4::identity(), wide, 0, 0, 0.0f, true},
        {"1000, 15 ulps over", float4x4::identity(), wide, 0, 0, 960 * 0x1p-20f, true},
        {"1000, 16 ulps over", float4x4::identity(), wide, 0, 0, 1024 * 0x1p-20f, false},
        {"1000, 16 ulps under", float4x4::identity(), wide, 0, 0, -1024 * 0x1p-20f, false},
        {"no terms, 2^-16 off", float4x4::identity(), wide, 0, 1, 0x1p-16f, true},
        {"no terms, 2^-15 off", float4x4::identity(), wide, 0, 1, 0x1p-15f, false},
        {"no terms, -2^-15 off", float4x4::identity(), wide, 3, 2, -0x1p-15f, false},
        {"cancelling terms, within", turned, mixed, 0, 0, 960 * 0x1p-20f, true},
        {"cancelling terms, beyond", turned, mixed, 0, 0, 1056 * 0x1p-20f, false},
    };
    ASSERT_GT(1024 * 0x1p-20f, allowed);
    ASSERT_LT(960 * 0x1p-20f, allowed);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float4x4 native = mul(c.view, c.projection);
        native[c.row][c.col] += c.delta;
        ASSERT_EQ(native[c.row][c.col] - mul(c.view, c.projection)[c.row][c.col], c.delta) << "the offset is exact";
        EXPECT_EQ(outcome(sampleOf(c.view, c.projection), native), c.passes ? "" : Reproduce);
    }
}

TEST(CameraAcquisition, TheViewMustBeAffineWithinOneMillionth) {
    struct Case {
        const char* name;
        int row, col;
        float value;
        bool passes;
    };
    const Case cases[] = {
        {"[3][3] 1.000001", 3, 3, 1.000001f, true},
        {"[3][3] 1.00001", 3, 3, 1.00001f, false},
        {"[3][3] 0.99999", 3, 3, 0.99999f, false},
        {"[2][3] -0.000001", 2, 3, -0.000001f, true},
        {"[0][3] 0.000002", 0, 3, 0.000002f, false},
        {"[1][3] NaN", 1, 3, NaN, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float4x4 view = lookAtView();
        view[c.row][c.col] = c.value;
        const float4x4 projection = perspective();
        const std::string failure = std::isnan(c.value) ? Factor : Affine;
        EXPECT_EQ(outcome(sampleOf(view, projection), mul(view, projection)), c.passes ? "" : failure);
    }
}

TEST(CameraAcquisition, AScaledViewPassesWithAnUnscaledPoseAndAReflectionFails) {
    const float4x4 projection = perspective();
    const float4x4 scaled = mul(lookAtView(), float4x4(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1));
    CameraAcquisition a;
    a.initialize(sampleOf(scaled, projection), mul(scaled, projection), Extended, 1);
    EXPECT_NEAR(a.pose.scale.x, 0.5f, 1e-6);
    EXPECT_NEAR(a.pose.scale.y, 0.5f, 1e-6);
    EXPECT_NEAR(a.pose.scale.z, 0.5f, 1e-6);
    // R has the rotation and translation of the camera and no scale: the view's scale moves into
    // the camera-relative projection.
    const float4x4 rigid = recomposeMatrix(a.pose.rotation, float3(1.0f), float3(), a.pose.translation,
                                           float4(0.0f, 0.0f, 0.0f, 1.0f));
    expectNear(rigid, kitOf(glm::inverse(glm::lookAt(Eye, Target, glm::vec3(0.0f, 1.0f, 0.0f)))), 1e-5f);
    expectNear(a.localViewProj, mul(float4x4(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1), mul(projection, Extended)),
               1e-4f);
    expectNear(a.residual, float4x4(), 1e-4f);

    const float4x4 mirrored = mul(lookAtView(), float4x4(-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1));
    EXPECT_EQ(outcome(sampleOf(mirrored, projection), mul(mirrored, projection)), Pose);
}

TEST(CameraAcquisition, TheLensMustBeFiniteAndNotNegative) {
    struct Case {
        float lens;
        bool passes;
    };
    const float4x4 view = lookAtView();
    const float4x4 projection = perspective();
    for (const Case& c : {Case{0.0f, true}, Case{3.4028235e38f, true}, Case{-0.5f, false}, Case{-0.0f, true},
                          Case{NaN, false}, Case{Inf, false}}) {
        SCOPED_TRACE(c.lens);
        EXPECT_EQ(outcome(sampleOf(view, projection, c.lens), mul(view, projection)), c.passes ? "" : Lens);
    }
}

TEST(CameraAcquisition, NonFiniteFactorsAreRefusedFirst) {
    struct Case {
        const char* name;
        std::function<void(NativeCameraSample&, float4x4& native, float4x4& extended)> change;
        const char* message;
    };
    const Case cases[] = {
        {"NaN in the view", [](NativeCameraSample& s, float4x4&, float4x4&) { s.view[2][1] = NaN; }, Factor},
        {"infinity in the projection", [](NativeCameraSample& s, float4x4&, float4x4&) { s.projection[0][3] = -Inf; },
         Factor},
        {"NaN in the native matrix", [](NativeCameraSample&, float4x4& n, float4x4&) { n[3][3] = NaN; }, Factor},
        {"infinity in the extended matrix", [](NativeCameraSample&, float4x4&, float4x4& e) { e[1][1] = Inf; }, Factor},
        {"factors before the lens",
         [](NativeCameraSample& s, float4x4& n, float4x4&) {
             s.billboardLens = -1.0f;
             n[0][0] = Inf;
         },
         Factor},
        {"lens before the product",
         [](NativeCameraSample& s, float4x4& n, float4x4&) {
             s.billboardLens = -1.0f;
             n[0][0] += 1.0f;
         },
         Lens},
        {"a product that overflows",
         [](NativeCameraSample& s, float4x4& n, float4x4&) {
             s.view[0][0] = 3e38f;
             s.projection[0][0] = 3e38f;
             n = float4x4::identity();
         },
         Reproduce},
        {"a singular view",
         [](NativeCameraSample& s, float4x4& n, float4x4&) {
             s.view = float4x4(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 1);
             n = mul(s.view, s.projection);
         },
         Factor},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NativeCameraSample sample = sampleOf(lookAtView(), perspective());
        float4x4 native = mul(sample.view, sample.projection);
        float4x4 extended = Extended;
        c.change(sample, native, extended);
        EXPECT_EQ(outcome(sample, native, extended), c.message);
    }
}

} // namespace camera_acquisition_test
