#include "re64/frame/workload.hpp"

#include <cmath>
#include <stdexcept>

namespace RE64 {

namespace {

// Sum of the absolute element differences above which a retained transform no longer reproduces its
// camera (the single-precision value nearest 1e-5).
constexpr float RetainedTransformTolerance = 1e-5f;

double elementDifference(const float4x4& a, const float4x4& b) {
    double sum = 0.0;
    for (int row = 0; row < 4; row++) {
        for (int column = 0; column < 4; column++) {
            sum += std::fabs(double(a[row][column]) - double(b[row][column]));
        }
    }
    return sum;
}

} // namespace

void Workload::validateCameraTransforms() const {
    const DrawData& d = drawData;
    bool first = true;
    uint32_t previous = 0;
    for (const CameraAcquisition& acquisition : d.cameraAcquisitions) {
        const uint32_t t = acquisition.transformIndex;
        if (t >= d.worldTransforms.size() || t >= d.transformCameraIndices.size() ||
            d.transformCameraIndices[t] != t || (!first && t <= previous)) {
            throw std::runtime_error("F3DQRN: invalid camera acquisition owner or ordering");
        }
        first = false;
        previous = t;
    }

    for (size_t i = 0; i < d.transformCameraIndices.size(); i++) {
        const uint32_t c = d.transformCameraIndices[i];
        if (c == DrawData::NoCamera) {
            continue;
        }
        if (i >= d.worldTransforms.size() || i < c) {
            throw std::runtime_error("F3DQRN: invalid retained camera transform owner");
        }
        if (i == c) {
            continue;
        }
        if (i >= d.modelTransformFlags.size() || i >= d.modelTransforms.size()) {
            throw std::runtime_error("F3DQRN: incomplete acquired model transform");
        }
        const float4x4 model = d.modelTransformFlags[i] != 0 ? fromInterop(d.modelTransforms[i]) : float4x4::identity();
        const float4x4 expected = mul(model, fromInterop(d.worldTransforms[c]));
        // Written so that a NaN anywhere fails too.
        if (!(elementDifference(fromInterop(d.worldTransforms[i]), expected) <= double(RetainedTransformTolerance))) {
            throw std::runtime_error("F3DQRN: retained camera does not reproduce the acquired transform");
        }
    }
}

} // namespace RE64
