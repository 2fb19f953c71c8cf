// Upscaling by an integer scale with the monotone cubic kernel. The arithmetic is single precision in
// the order written here: these bytes decide the pack's identity, so neither the formulas nor their
// summation order may change (the component builds with -ffp-contract=off for the same reason).

#include "interpolate.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "image_checks.hpp"

namespace dwg::textures {

float interpolate(float p0, float p1, float p2, float p3, float t) {
    const float d0 = p1 - p0;
    const float d1 = p2 - p1;
    const float d2 = p3 - p2;
    const float m1 = d0 * d1 <= 0.0f ? 0.0f : (2.0f * d0) * d1 / (d0 + d1);
    const float m2 = d1 * d2 <= 0.0f ? 0.0f : (2.0f * d1) * d2 / (d1 + d2);
    const float t2 = t * t;
    const float t3 = t * t2;
    const float v = (((t3 - 2.0f * t2 + t) * m1 + (2.0f * t3 - 3.0f * t2 + 1.0f) * p1) + (3.0f * t2 - 2.0f * t3) * p2) +
                    (t3 - t2) * m2;
    const float lo = std::min(p1, p2);
    const float hi = std::max(p1, p2);
    return v < lo ? lo : std::min(hi, v);
}

namespace {

// Where one output column (or row) reads its source: the four clamped source indices and the
// position between the middle two.
struct Tap {
    uint32_t index[4];
    float t;
};

std::vector<Tap> taps(uint32_t source_size, uint32_t scale) {
    std::vector<Tap> result(std::size_t{source_size} * scale);
    const float scale_f = static_cast<float>(scale);
    const int64_t last = int64_t{source_size} - 1;
    for (uint32_t out = 0; out < result.size(); ++out) {
        const float s = (static_cast<float>(out) + 0.5f) / scale_f - 0.5f;
        const float floor_s = std::floor(s);
        const auto i = static_cast<int64_t>(floor_s);
        Tap& tap = result[out];
        for (int k = 0; k < 4; ++k) {
            tap.index[k] = static_cast<uint32_t>(std::clamp<int64_t>(i - 1 + k, 0, last));
        }
        tap.t = s - floor_s;
    }
    return result;
}

} // namespace

Image reconstruct(const Image& image, uint32_t scale) {
    require_valid(image);
    if (scale < 1 || scale > 16 || std::max(image.width, image.height) > 4096 / scale) {
        throw std::runtime_error("Invalid reconstruction scale");
    }
    const uint32_t out_width = image.width * scale;
    const uint32_t out_height = image.height * scale;
    const std::vector<Tap> columns = taps(image.width, scale);
    const std::vector<Tap> rows = taps(image.height, scale);

    // Horizontal pass, kept in floats so the result is rounded once.
    std::vector<float> wide(std::size_t{out_width} * image.height * 4);
    for (uint32_t y = 0; y < image.height; ++y) {
        const uint8_t* source = image.pixels.data() + std::size_t{y} * image.width * 4;
        float* out = wide.data() + std::size_t{y} * out_width * 4;
        for (uint32_t x = 0; x < out_width; ++x, out += 4) {
            const Tap& tap = columns[x];
            for (int c = 0; c < 4; ++c) {
                out[c] = interpolate(source[tap.index[0] * 4 + c], source[tap.index[1] * 4 + c],
                                     source[tap.index[2] * 4 + c], source[tap.index[3] * 4 + c], tap.t);
            }
        }
    }

    // Vertical pass into bytes.
    Image result{out_width, out_height, std::vector<uint8_t>(std::size_t{out_width} * out_height * 4)};
    const std::size_t row_floats = std::size_t{out_width} * 4;
    for (uint32_t y = 0; y < out_height; ++y) {
        const Tap& tap = rows[y];
        const float* r0 = wide.data() + tap.index[0] * row_floats;
        const float* r1 = wide.data() + tap.index[1] * row_floats;
        const float* r2 = wide.data() + tap.index[2] * row_floats;
        const float* r3 = wide.data() + tap.index[3] * row_floats;
        uint8_t* out = result.pixels.data() + y * row_floats;
        for (std::size_t i = 0; i < row_floats; ++i) {
            out[i] = round_to_byte(interpolate(r0[i], r1[i], r2[i], r3[i], tap.t));
        }
    }
    return result;
}

} // namespace dwg::textures
