#pragma once

// The game's own sample of a camera it rendered with, and what the renderer derives from it when the
// F3DQRN microcode loads that camera's matrix: records of the draw data's camera list.

#include "re64/common/math.hpp"
#include "re64/common/matrix_transform.hpp"

#include <cstdint>

namespace RE64 {

struct NativeCameraSample {
    uint32_t matrixAddress = 0; // RDRAM address of the camera's combined matrix
    uint32_t sampleTag = 0;
    uint64_t sampleIdentity = 0;
    float4x4 view;
    float4x4 projection;
    float billboardLens = 0.0f;

    bool operator==(const NativeCameraSample&) const = default;
};

struct CameraAcquisition {
    static constexpr uint32_t NoIndex = 0xFFFFFFFFu;

    uint32_t matrixAddress = 0;
    uint32_t sampleTag = 0;
    uint64_t sampleIdentity = 0;
    float4x4 view;
    float4x4 projection;
    float billboardLens = 0.0f;
    DecomposedTransform pose; // of the camera-to-world transform
    float4x4 nativeViewProj;
    float4x4 localViewProj;
    float4x4 residual;
    uint32_t transformIndex = 0; // the camera's world transform in the draw data
    // Set by the record's creator for the readers of the camera list.
    uint32_t ownerIndices[2] = {NoIndex, NoIndex};

    // Checks that the sample reproduces the matrix the display list loaded (nativeMatrix) and
    // derives the camera's rigid pose R, its projection in its own frame
    // (localViewProj = R x view x projection x extendedViewProj) and what R and that projection
    // leave over (residual = nativeMatrix x extendedViewProj - inverse(R) x localViewProj), which
    // frame interpolation blends separately. Every mismatch throws std::runtime_error: a camera
    // that does not match its matrix would make in-between frames jump. Fields written before a
    // failure stay written; ownerIndices are never touched.
    void initialize(const NativeCameraSample& sample, const float4x4& nativeMatrix, const float4x4& extendedViewProj,
                    uint32_t transformIndex);
};

} // namespace RE64
