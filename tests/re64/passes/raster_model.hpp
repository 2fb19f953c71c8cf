#pragma once

// A CPU evaluator of the RDP's colour combiner, blender and alpha compare, written from the
// console's published equations for the raster tests to check the GPU against. It shares no source
// with the shaders: it works on whole 8-bit values for the combiner and on real numbers, with the
// memory colour known, for the blender.

#include <array>
#include <cstdint>

namespace raster_model {

using Rgba = std::array<int, 4>; // 0..255 each

// The combiner's inputs as 8-bit values.
struct CombinerInputs {
    Rgba texel0{};
    Rgba texel1{};
    Rgba prim{};
    Rgba shade{};
    Rgba env{};
    std::array<int, 3> keyCenter{};
    std::array<int, 3> keyScale{};
    int primLodFraction = 0;
    int k4 = 0;
    int k5 = 0;
};

// Selectors of one cycle, in the order a, b, c, d for colour, then for alpha.
struct Cycle {
    uint32_t rgbA = 0, rgbB = 0, rgbC = 0, rgbD = 0;
    uint32_t alphaA = 0, alphaB = 0, alphaC = 0, alphaD = 0;
};

// The two combine words of a set-combine command holding these cycles (first = cycle 0).
void packCombine(const Cycle& first, const Cycle& second, uint32_t& ccL, uint32_t& ccH);

// One cycle on the inputs and the previous cycle's result. `noise` is the value NOISE selects.
Rgba combineCycle(const Cycle& cycle, const CombinerInputs& inputs, const Rgba& combined, int noise = 0);
// One-cycle mode runs the second cycle alone; two-cycle mode runs both, the second seeing the texels
// swapped.
Rgba combine(const Cycle& first, const Cycle& second, bool twoCycle, const CombinerInputs& inputs);

struct Color {
    double r = 0, g = 0, b = 0;
};

// Blender selectors of one cycle: P and M 0 pixel, 1 memory, 2 blend colour, 3 fog colour; A 0 pixel
// alpha, 1 fog alpha, 2 shade alpha, 3 zero; B 0 one minus A, 1 memory alpha, 2 one, 3 zero.
struct BlendCycle {
    uint32_t p = 0, a = 0, m = 0, b = 0;
};
// The blender fields of the low other-mode word (bits 16 to 31) for the two cycles.
uint32_t packBlender(const BlendCycle& first, const BlendCycle& second);

struct BlenderInputs {
    Color pixel;
    double pixelAlpha = 0; // 0..1
    double shadeAlpha = 0;
    Color memory;
    double memoryAlpha = 1.0;
    Color blendColor;
    Color fogColor;
    double fogAlpha = 0;
};
// The colour written, 0..1: cycle 0 alone in one-cycle mode, then cycle 1 in two-cycle mode; the
// last cycle passes its P through unless the blend-always bit is set.
Color blend(const BlendCycle& first, const BlendCycle& second, bool twoCycle, bool blendAlways,
            const BlenderInputs& inputs);

// Alpha compare against a threshold: the pixel is kept when alpha is not below it.
bool alphaCompareKeeps(int alpha, int threshold);

} // namespace raster_model
