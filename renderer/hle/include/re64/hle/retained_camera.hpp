#pragma once

// The camera of one F3DQRN matrix slot as the RSP keeps it across the commands of a workload: the
// matrix a camera load brought, the game's own sample of that camera, and the world transform
// recorded for it in the workload it was last used in, so that later vertex loads of the same
// workload reuse that transform.

#include "re64/hle/camera_acquisition.hpp"
#include "re64/common/math.hpp"

#include <cstdint>

namespace RE64 {

struct RetainedCamera {
    static constexpr uint32_t NoTransform = 0xFFFFFFFFu;
    static constexpr uint64_t NoWorkload = 0xFFFFFFFFFFFFFFFFull;

    float4x4 matrix;
    uint32_t address = 0;
    uint32_t id = 0;
    uint32_t transformIndex = NoTransform;
    uint64_t workload = NoWorkload; // the workload transformIndex belongs to
    uint8_t valid = 0;
    NativeCameraSample nativeSample;
    uint8_t hasNativeSample = 0;

    bool operator==(const RetainedCamera&) const = default;
};

} // namespace RE64
