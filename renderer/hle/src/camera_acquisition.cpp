#include "re64/hle/camera_acquisition.hpp"

#include <cmath>
#include <stdexcept>

namespace RE64 {

namespace {

// Tolerance of the sample's product against the loaded matrix: relative to the magnitude of the
// product's terms, plus an absolute floor for elements whose terms are near zero.
constexpr float RelativeTolerance = 0x1p-20f;
constexpr float AbsoluteTolerance = 0x1p-16f;
// The view's last column may differ from (0, 0, 0, 1) by this much.
constexpr float AffineTolerance = 1e-6f;

bool finite(const float4x4& m) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            if (!std::isfinite(m[r][c])) {
                return false;
            }
        }
    }
    return true;
}

void requireFinite(const float4x4& m) {
    if (!finite(m)) {
        throw std::runtime_error("Non-finite native camera factor");
    }
}

float4x4 difference(const float4x4& a, const float4x4& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2], a[3] - b[3]};
}

void checkReproduces(const float4x4& view, const float4x4& projection, const float4x4& native) {
    const float4x4 product = mul(view, projection);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            float scale = 0.0f;
            for (int k = 0; k < 4; ++k) {
                scale += std::fabs(view[i][k] * projection[k][j]);
            }
            const float p = product[i][j];
            // Written so that a NaN anywhere fails.
            if (!std::isfinite(p) || !std::isfinite(scale) ||
                !(std::fabs(p - native[i][j]) <= scale * RelativeTolerance + AbsoluteTolerance)) {
                throw std::runtime_error("Camera sample does not reproduce native matrix DMA");
            }
        }
    }
}

void checkAffine(const float4x4& view) {
    if (!(std::fabs(view[0][3]) <= AffineTolerance && std::fabs(view[1][3]) <= AffineTolerance &&
          std::fabs(view[2][3]) <= AffineTolerance && std::fabs(view[3][3] - 1.0f) <= AffineTolerance)) {
        throw std::runtime_error("Native camera view is not affine");
    }
}

} // namespace

void CameraAcquisition::initialize(const NativeCameraSample& sample, const float4x4& nativeMatrix,
                                   const float4x4& extendedViewProj, uint32_t transformIndex_) {
    requireFinite(sample.view);
    requireFinite(sample.projection);
    requireFinite(nativeMatrix);
    requireFinite(extendedViewProj);
    if (!std::isfinite(sample.billboardLens) || sample.billboardLens < 0.0f) {
        throw std::runtime_error("Invalid native camera billboard lens");
    }
    matrixAddress = sample.matrixAddress;
    sampleTag = sample.sampleTag;
    sampleIdentity = sample.sampleIdentity;
    view = sample.view;
    projection = sample.projection;
    billboardLens = sample.billboardLens;
    transformIndex = transformIndex_;

    checkReproduces(view, projection, nativeMatrix);
    checkAffine(view);
    const float4x4 cameraToWorld = inverse(view);
    requireFinite(cameraToWorld);
    pose = DecomposedTransform(cameraToWorld);
    if (pose.success == 0 || pose.mirrored != 0) {
        throw std::runtime_error("Native camera pose is invalid");
    }
    // No test for a zero quaternion: its NaNs fail the finiteness check of the rigid pose.
    pose.rotation = normalize(pose.rotation);

    // The rigid pose: rotation and translation only, the view's scale stays in localViewProj.
    const float4x4 rigid = recomposeMatrix(pose.rotation, float3(1.0f), float3(), pose.translation, float4(0.0f, 0.0f, 0.0f, 1.0f));
    requireFinite(rigid);
    localViewProj = mul(mul(rigid, view), mul(projection, extendedViewProj));
    nativeViewProj = mul(nativeMatrix, extendedViewProj);
    requireFinite(localViewProj);
    requireFinite(nativeViewProj);
    residual = difference(nativeViewProj, mul(inverse(rigid), localViewProj));
    requireFinite(residual);
}

} // namespace RE64
