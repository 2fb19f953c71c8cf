#include "re64/frame/workload_pacing.hpp"

#include <algorithm>
#include <stdexcept>

namespace RE64 {

WorkloadPacing::Weights WorkloadPacing::stillWeights(bool paused, float pauseWeight) {
    if (paused) {
        return Weights{pauseWeight, 1.0f - pauseWeight};
    }
    return Weights{1.0f, 0.0f};
}

void WorkloadPacing::restartIfChanged(uint32_t interpolationRate, uint32_t targetRate, bool always) {
    if (always || interpolationRate != lastInterpolationRate || targetRate != lastTargetRate) {
        a = 0;
        b = 0;
        lastInterpolationRate = interpolationRate;
        lastTargetRate = targetRate;
    }
}

WorkloadPacing::Batch WorkloadPacing::beginGameFrame(bool matchMode, uint32_t viRate, uint32_t targetRate,
                                                     bool paused) {
    Batch batch;
    batch.maxFrames = maxFramesFor(targetRate);
    if (matchMode) {
        if (viRate == 0 || targetRate <= viRate || paused) {
            restartIfChanged(viRate, targetRate, true);
        } else {
            const uint32_t spread = (targetRate + batch.maxFrames - 1) / batch.maxFrames;
            batch.generating = true;
            batch.interpolationRate = std::max(viRate, spread);
            restartIfChanged(batch.interpolationRate, targetRate, false);
        }
    }
    if (!batch.generating) {
        batch.interpolationRate = viRate;
        batch.displayFrames = 1;
        batch.frameDelta = viRate == 0 ? 1.0f / 30.0f : 1.0f / static_cast<float>(viRate);
        return batch;
    }
    a += targetRate;
    batch.displayFrames = (a - b) / static_cast<int64_t>(batch.interpolationRate);
    if (batch.displayFrames > static_cast<int64_t>(batch.maxFrames)) {
        throw std::runtime_error("Interpolation output capacity exceeded");
    }
    batch.frameDelta = 1.0f / static_cast<float>(targetRate);
    return batch;
}

WorkloadPacing::Weights WorkloadPacing::nextGeneratedFrame(const Batch& batch, uint32_t targetRate) {
    const float rate = static_cast<float>(targetRate);
    auto weightAt = [&](int64_t ticks) {
        return std::clamp(static_cast<float>(static_cast<int64_t>(targetRate) + ticks - a) / rate, 0.0f, 1.0f);
    };
    Weights weights;
    weights.previous = weightAt(b);
    b += batch.interpolationRate;
    weights.current = weightAt(b);
    return weights;
}

} // namespace RE64
