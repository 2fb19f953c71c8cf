#include "raster_model.hpp"

#include <algorithm>

namespace raster_model {

namespace {

// The combiner's ONE: with it (1 - 0) x C + 0 gives C exactly.
constexpr int One = 256;

std::array<int, 3> rgbOf(const Rgba& c) {
    return {c[0], c[1], c[2]};
}
std::array<int, 3> splat(int v) {
    return {v, v, v};
}

// The colour selectors, from the RDP's published tables (the codes past each table read 0).
std::array<int, 3> colorInput(char field, uint32_t code, const CombinerInputs& in, const Rgba& combined, int noise) {
    // Codes 0 to 5 name the same six sources in every colour field.
    const Rgba* common[] = {&combined, &in.texel0, &in.texel1, &in.prim, &in.shade, &in.env};
    if (code <= 5) {
        return rgbOf(*common[code]);
    }
    switch (field) {
    case 'a':
        return code == 6 ? splat(One) : code == 7 ? splat(noise) : splat(0);
    case 'b':
        return code == 6 ? in.keyCenter : code == 7 ? splat(in.k4) : splat(0);
    case 'c': {
        const int alphas[] = {combined[3], in.texel0[3], in.texel1[3], in.prim[3], in.shade[3], in.env[3]};
        if (code == 6) {
            return in.keyScale;
        }
        if (code >= 7 && code <= 12) {
            return splat(alphas[code - 7]);
        }
        if (code == 13) {
            return splat(0); // LOD fraction: no per-pixel LOD
        }
        if (code == 14) {
            return splat(in.primLodFraction);
        }
        return code == 15 ? splat(in.k5) : splat(0);
    }
    default: // 'd'
        return code == 6 ? splat(One) : splat(0);
    }
}

int alphaInput(char field, uint32_t code, const CombinerInputs& in, const Rgba& combined) {
    const int sources[] = {combined[3], in.texel0[3], in.texel1[3], in.prim[3], in.shade[3], in.env[3]};
    if (field == 'c') {
        if (code == 0) {
            return 0; // LOD fraction
        }
        if (code == 6) {
            return in.primLodFraction;
        }
        return code == 7 ? 0 : sources[code];
    }
    if (code == 6) {
        return One;
    }
    return code == 7 ? 0 : sources[code];
}

int equation(int a, int b, int c, int d) {
    // (A - B) x C + D on 8-bit values: the product has 8 fraction bits, D is scaled to match, and the
    // sum is rounded half up before dropping them.
    const int sum = (a - b) * c + d * 256 + 128;
    const int shifted = sum >= 0 ? sum / 256 : -((-sum + 255) / 256); // floor division
    return std::clamp(shifted, 0, 255);
}

} // namespace

void packCombine(const Cycle& first, const Cycle& second, uint32_t& ccL, uint32_t& ccH) {
    ccL = (first.rgbA << 20) | (first.rgbC << 15) | (first.alphaA << 12) | (first.alphaC << 9) | (second.rgbA << 5) |
          second.rgbC;
    ccH = (first.rgbB << 28) | (second.rgbB << 24) | (second.alphaA << 21) | (second.alphaC << 18) |
          (first.rgbD << 15) | (first.alphaB << 12) | (first.alphaD << 9) | (second.rgbD << 6) |
          (second.alphaB << 3) | second.alphaD;
}

Rgba combineCycle(const Cycle& cycle, const CombinerInputs& inputs, const Rgba& combined, int noise) {
    const auto a = colorInput('a', cycle.rgbA, inputs, combined, noise);
    const auto b = colorInput('b', cycle.rgbB, inputs, combined, noise);
    const auto c = colorInput('c', cycle.rgbC, inputs, combined, noise);
    const auto d = colorInput('d', cycle.rgbD, inputs, combined, noise);
    Rgba out{};
    for (int i = 0; i < 3; i++) {
        out[i] = equation(a[i], b[i], c[i], d[i]);
    }
    out[3] = equation(alphaInput('a', cycle.alphaA, inputs, combined), alphaInput('b', cycle.alphaB, inputs, combined),
                      alphaInput('c', cycle.alphaC, inputs, combined), alphaInput('d', cycle.alphaD, inputs, combined));
    return out;
}

Rgba combine(const Cycle& first, const Cycle& second, bool twoCycle, const CombinerInputs& inputs) {
    if (!twoCycle) {
        return combineCycle(second, inputs, Rgba{});
    }
    const Rgba firstResult = combineCycle(first, inputs, Rgba{});
    CombinerInputs swapped = inputs;
    std::swap(swapped.texel0, swapped.texel1);
    return combineCycle(second, swapped, firstResult);
}

uint32_t packBlender(const BlendCycle& first, const BlendCycle& second) {
    return (first.p << 30) | (second.p << 28) | (first.a << 26) | (second.a << 24) | (first.m << 22) |
           (second.m << 20) | (first.b << 18) | (second.b << 16);
}

namespace {

Color pick(uint32_t code, const Color& pixel, const BlenderInputs& in) {
    switch (code) {
    case 0: return pixel;
    case 1: return in.memory;
    case 2: return in.blendColor;
    default: return in.fogColor;
    }
}

Color blendOnce(const BlendCycle& cycle, const Color& pixel, const BlenderInputs& in) {
    const double alphas[] = {in.pixelAlpha, in.fogAlpha, in.shadeAlpha, 0.0};
    const double a = alphas[cycle.a];
    const double bs[] = {1.0 - a, in.memoryAlpha, 1.0, 0.0};
    const double b = bs[cycle.b];
    const Color p = pick(cycle.p, pixel, in);
    if (a + b <= 0.0) {
        // No weight on either input: black, the renderer's own choice (README), not a console measurement.
        return {0.0, 0.0, 0.0};
    }
    const Color m = pick(cycle.m, pixel, in);
    return {(p.r * a + m.r * b) / (a + b), (p.g * a + m.g * b) / (a + b), (p.b * a + m.b * b) / (a + b)};
}

} // namespace

Color blend(const BlendCycle& first, const BlendCycle& second, bool twoCycle, bool blendAlways,
            const BlenderInputs& inputs) {
    Color pixel = inputs.pixel;
    const BlendCycle* last = &first;
    if (twoCycle) {
        pixel = blendOnce(first, pixel, inputs);
        last = &second;
    }
    return blendAlways ? blendOnce(*last, pixel, inputs) : pick(last->p, pixel, inputs);
}

bool alphaCompareKeeps(int alpha, int threshold) {
    return alpha >= threshold;
}

} // namespace raster_model
