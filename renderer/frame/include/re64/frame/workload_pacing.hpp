#pragma once

// How the render thread spreads one game frame over display frames when it generates frames above
// the game's rate: two tick accumulators, A (target ticks, + targetRate per game frame) and B
// (interpolation ticks, + interpolationRate per display frame). A game frame gives (A - B) /
// interpolationRate display frames, and each display frame's weights say where between the previous
// and the current game frame it lies. The arithmetic is signed: B may run ahead of A's previous
// value, and the weight below 0 must clamp to 0, not wrap.

#include <cstdint>

namespace RE64 {

class WorkloadPacing {
public:
    // The display frames of one game frame and their frame time.
    struct Batch {
        bool generating = false;
        uint32_t interpolationRate = 0;
        uint32_t maxFrames = 12;
        int64_t displayFrames = 1;
        float frameDelta = 1.0f / 30.0f; // seconds
    };
    // The blend of one display frame: the current game frame's weight and the previous one's.
    struct Weights {
        float current = 1.0f;
        float previous = 0.0f;
    };

    // 12 up to a target rate of 240, else 18.
    static uint32_t maxFramesFor(uint32_t targetRate) { return targetRate <= 240 ? 12u : 18u; }
    // The weights of a frame that is not generated: the game frame as drawn, or a paused frame's
    // own blend.
    static Weights stillWeights(bool paused, float pauseWeight);

    // One game frame. In match mode with a VI rate, a target rate above it and no pause, frames are
    // generated; any other case, or a change of either rate, restarts both accumulators. Throws
    // std::runtime_error "Interpolation output capacity exceeded" when the batch would need more
    // than maxFrames display frames.
    Batch beginGameFrame(bool matchMode, uint32_t viRate, uint32_t targetRate, bool paused);
    // The next generated display frame of the batch just begun (moves B on by one frame).
    Weights nextGeneratedFrame(const Batch& batch, uint32_t targetRate);

    int64_t targetTicks() const { return a; }
    int64_t interpolationTicks() const { return b; }

private:
    int64_t a = 0;
    int64_t b = 0;
    uint32_t lastInterpolationRate = 0;
    uint32_t lastTargetRate = 0;

    void restartIfChanged(uint32_t interpolationRate, uint32_t targetRate, bool always);
};

} // namespace RE64
