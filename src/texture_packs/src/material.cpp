// Material reconstruction: the filter chain at scale 9, then three refinement passes that sample
// images at fractional positions. Every offset, weight and sum is single precision in the order
// written (doubles only where noted); these bytes decide the pack's identity.

#include "texture_packs/material.hpp"

#include <array>
#include <cmath>
#include <stdexcept>

#include "image_checks.hpp"
#include "material_passes.hpp"

namespace dwg::textures {

namespace {

using Rgb = std::array<float, 3>;

constexpr uint32_t scale = 9;
constexpr float scale_f = 9.0f;
// Offsets in output pixels, each the scale times a fraction of a source texel, formed in floats.
constexpr float tensor_spacing = scale_f * 0.5f;
constexpr float gradient_offset = scale_f * 0.65f; // also the low-pass spacing
constexpr float fine_spacing = scale_f * 0.7f;
constexpr float coarse_spacing = scale_f * 1.4f;
constexpr float range_spacing = scale_f * 0.85f;
// Passes 2 and 3 leave two source texels at the border to S and fade in over the next one.
constexpr uint32_t margin = 18;
constexpr uint32_t smallest_refined = 2 * margin + 1;

// Bilinear R, G and B at (x, y), clamped at the edges; alpha is ignored.
Rgb sample(const Image& image, float x, float y) {
    auto axis = [](float v, uint32_t size, uint32_t& i0, uint32_t& i1, float& f) {
        const float last = static_cast<float>(size - 1);
        if (v < 0.0f) {
            i0 = 0;
            f = 0.0f;
        } else if (v > last) {
            i0 = size - 1;
            f = 0.0f;
        } else {
            i0 = static_cast<uint32_t>(v);
            f = v - static_cast<float>(i0);
        }
        i1 = std::min(i0 + 1, size - 1);
    };
    uint32_t x0, x1, y0, y1;
    float fx, fy;
    axis(x, image.width, x0, x1, fx);
    axis(y, image.height, y0, y1, fy);
    const std::size_t row = std::size_t{image.width} * 4;
    const uint8_t* p00 = image.pixels.data() + y0 * row + x0 * 4;
    const uint8_t* p10 = image.pixels.data() + y0 * row + x1 * 4;
    const uint8_t* p01 = image.pixels.data() + y1 * row + x0 * 4;
    const uint8_t* p11 = image.pixels.data() + y1 * row + x1 * 4;
    Rgb result;
    for (int c = 0; c < 3; ++c) {
        result[c] = ((static_cast<float>(p01[c]) * (1.0f - fx) + static_cast<float>(p11[c]) * fx) * fy) +
                    ((static_cast<float>(p10[c]) * fx + static_cast<float>(p00[c]) * (1.0f - fx)) * (1.0f - fy));
    }
    return result;
}

// The binomial 3 x 3 blur (1 2 1 / 2 4 2 / 1 2 1, over 16) of nine samples at the given spacing,
// accumulated row by row from the top left.
Rgb binomial(const Image& image, float x, float y, float spacing) {
    static constexpr float weights[3][3] = {
        {0.0625f, 0.125f, 0.0625f}, {0.125f, 0.25f, 0.125f}, {0.0625f, 0.125f, 0.0625f}};
    Rgb sum{0.0f, 0.0f, 0.0f};
    for (int j = -1; j <= 1; ++j) {
        for (int i = -1; i <= 1; ++i) {
            const Rgb s = sample(image, x + static_cast<float>(i) * spacing, y + static_cast<float>(j) * spacing);
            const float w = weights[j + 1][i + 1];
            for (int c = 0; c < 3; ++c) sum[c] += w * s[c];
        }
    }
    return sum;
}

Rgb low_pass(const Image& image, float x, float y) { return binomial(image, x, y, gradient_offset); }

// 1 when (x, y) is more than one source texel inside the margin, rising smoothly from 0 at it.
float fade(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    const float t = static_cast<float>(static_cast<int>(border_distance(x, y, width, height)) - static_cast<int>(margin)) /
                    scale_f;
    return t > 1.0f ? 1.0f : t * t * (3.0f - 2.0f * t);
}

uint8_t* pixel_at(Image& image, uint32_t x, uint32_t y) {
    return image.pixels.data() + (std::size_t{y} * image.width + x) * 4;
}

} // namespace

namespace material_passes {

// Pass 1: U smoothed along its edges, where the structure tensor finds a coherent direction. Only
// the pixels pass 2 can read are refined (its farthest samples reach 12.6 pixels outside the margin,
// so the five outermost rings of E are never read and keep U's values).
Image refine_edges(const Image& u) {
    Image e = u;
    static constexpr float tensor_weights[3][3] = {{1.0f, 2.0f, 1.0f}, {2.0f, 4.0f, 2.0f}, {1.0f, 2.0f, 1.0f}};
    constexpr uint32_t unread = 5;
    for (uint32_t y = unread; y + unread < u.height; ++y) {
        for (uint32_t x = unread; x + unread < u.width; ++x) {
            const float px = static_cast<float>(x);
            const float py = static_cast<float>(y);
            float jxx = 0.0f, jxy = 0.0f, jyy = 0.0f;
            for (int j = -1; j <= 1; ++j) {
                for (int i = -1; i <= 1; ++i) {
                    const float gx = px + static_cast<float>(i) * tensor_spacing;
                    const float gy = py + static_cast<float>(j) * tensor_spacing;
                    const Rgb left = sample(u, gx - gradient_offset, gy);
                    const Rgb right = sample(u, gx + gradient_offset, gy);
                    const Rgb up = sample(u, gx, gy - gradient_offset);
                    const Rgb down = sample(u, gx, gy + gradient_offset);
                    Rgb dx, dy;
                    for (int c = 0; c < 3; ++c) {
                        dx[c] = right[c] - left[c];
                        dy[c] = down[c] - up[c];
                    }
                    const float w = tensor_weights[j + 1][i + 1];
                    jxx += w * (dx[0] * dx[0] + dx[1] * dx[1] + dx[2] * dx[2]);
                    jxy += w * (dx[0] * dy[0] + dx[1] * dy[1] + dx[2] * dy[2]);
                    jyy += w * (dy[0] * dy[0] + dy[1] * dy[1] + dy[2] * dy[2]);
                }
            }
            if (jxx + jyy < 1.0f) continue;
            const float coherence = std::sqrt((jxx - jyy) * (jxx - jyy) + 4.0f * (jxy * jxy)) / (jxx + jyy);
            const double theta =
                std::atan2(2.0 * static_cast<double>(jxy), static_cast<double>(jxx) - static_cast<double>(jyy)) / 2.0;
            const auto sin_theta = static_cast<float>(std::sin(theta));
            const auto cos_theta = static_cast<float>(std::cos(theta));

            const Rgb centre = sample(u, px, py);
            float weight_sum = 0.0f;
            Rgb weighted{0.0f, 0.0f, 0.0f};
            for (int k = -4; k <= 4; ++k) {
                const float s = static_cast<float>(k * 9) * 0.32f;
                const Rgb q = sample(u, px - s * sin_theta, py + s * cos_theta);
                float distance = 0.0f;
                for (int c = 0; c < 3; ++c) {
                    const auto d = static_cast<double>(q[c] - centre[c]);
                    distance = static_cast<float>(static_cast<double>(distance) + d * d);
                }
                const float omega = static_cast<float>(5 - std::abs(k)) / (distance / 3072.0f + 1.0f);
                weight_sum += omega;
                for (int c = 0; c < 3; ++c) weighted[c] += omega * q[c];
            }
            const float blend = std::min(1.0f, std::max(0.0f, (coherence - 0.15f) / 0.7f));
            uint8_t* out = pixel_at(e, x, y);
            for (int c = 0; c < 3; ++c) {
                const float mean = weighted[c] / weight_sum;
                out[c] = round_to_byte(centre[c] + (mean - centre[c]) * blend);
            }
        }
    }
    return e;
}

namespace {

// Per source texel, the minimum and maximum of R, G and B over the 5 x 5 texels around it (clamped
// into the image): the range pass 2 holds each output pixel to.
struct TexelRange {
    std::array<uint8_t, 3> low;
    std::array<uint8_t, 3> high;
};

std::vector<TexelRange> texel_ranges(const Image& input) {
    std::vector<TexelRange> ranges(std::size_t{input.width} * input.height);
    const auto last_x = static_cast<int64_t>(input.width) - 1;
    const auto last_y = static_cast<int64_t>(input.height) - 1;
    for (uint32_t sy = 0; sy < input.height; ++sy) {
        for (uint32_t sx = 0; sx < input.width; ++sx) {
            TexelRange range{{255, 255, 255}, {0, 0, 0}};
            for (int64_t dy = -2; dy <= 2; ++dy) {
                for (int64_t dx = -2; dx <= 2; ++dx) {
                    const auto tx = static_cast<std::size_t>(std::clamp<int64_t>(sx + dx, 0, last_x));
                    const auto ty = static_cast<std::size_t>(std::clamp<int64_t>(sy + dy, 0, last_y));
                    const uint8_t* p = input.pixels.data() + (ty * input.width + tx) * 4;
                    for (int c = 0; c < 3; ++c) {
                        range.low[c] = std::min(range.low[c], p[c]);
                        range.high[c] = std::max(range.high[c], p[c]);
                    }
                }
            }
            ranges[std::size_t{sy} * input.width + sx] = range;
        }
    }
    return ranges;
}

// The source texel an output coordinate falls in, rounded half away from zero and clamped.
uint32_t source_texel(uint32_t out, uint32_t source_size) {
    const float s = std::round((static_cast<float>(out) + 0.5f) / scale_f - 0.5f);
    return static_cast<uint32_t>(std::clamp<int64_t>(static_cast<int64_t>(s), 0, int64_t{source_size} - 1));
}

} // namespace

// Pass 2, in place: S becomes T, S with E's boosted detail, held to the 5 x 5 source range.
void boost_detail(Image& s, const Image& e, const Image& input) {
    const std::vector<TexelRange> ranges = texel_ranges(input);
    for (uint32_t y = margin; y + margin < s.height; ++y) {
        const uint32_t sy = source_texel(y, input.height);
        for (uint32_t x = margin; x + margin < s.width; ++x) {
            const float px = static_cast<float>(x);
            const float py = static_cast<float>(y);
            const Rgb c = sample(e, px, py);
            const Rgb a6 = binomial(e, px, py, fine_spacing);
            const Rgb a12 = binomial(e, px, py, coarse_spacing);
            const TexelRange& range = ranges[std::size_t{sy} * input.width + source_texel(x, input.width)];
            const float weight = fade(x, y, s.width, s.height);
            uint8_t* out = pixel_at(s, x, y);
            for (int ch = 0; ch < 3; ++ch) {
                float k = (c[ch] - a6[ch]) * 1.35f + (c[ch] - a12[ch]) * 0.5f;
                const float reduced = std::fabs(k) - 0.8f;
                k = reduced > 0.0f ? std::clamp(std::copysign(reduced, k), -28.0f, 28.0f) : 0.0f;
                const float base = out[ch];
                float target = std::max(c[ch] + k, static_cast<float>(range.low[ch]));
                target = std::min(target, static_cast<float>(range.high[ch]));
                out[ch] = round_to_byte(base + (target - base) * weight);
            }
        }
    }
}

namespace {

float length(const Rgb& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

} // namespace

// Pass 3: T's own detail, cored and boosted, plus the plain upscale's detail where T lost it, each
// channel kept within the range of nine samples of T around it and moved by at most 12.
Image transfer_detail(const Image& t, const Image& u0) {
    Image out = t;
    for (uint32_t y = margin; y + margin < t.height; ++y) {
        for (uint32_t x = margin; x + margin < t.width; ++x) {
            const float px = static_cast<float>(x);
            const float py = static_cast<float>(y);
            const Rgb plain = sample(u0, px, py);
            const Rgb plain_low = low_pass(u0, px, py);
            const Rgb centre = sample(t, px, py);
            const Rgb centre_low = low_pass(t, px, py);
            Rgb e0, e1;
            for (int c = 0; c < 3; ++c) {
                e0[c] = plain[c] - plain_low[c];
                e1[c] = centre[c] - centre_low[c];
            }
            const float e0_length = length(e0);
            const float dot = e0[0] * e1[0] + e0[1] * e1[1] + e0[2] * e1[2];
            float u = 0.0f;
            if (e0_length > 1.0f && dot > 0.0f) {
                u = 1.0f - length(e1) / e0_length;
                u = u < 0.0f ? 0.0f : u * 0.75f;
            }
            Rgb d;
            for (int c = 0; c < 3; ++c) {
                const float cored = std::copysign(std::max(0.0f, std::fabs(e1[c]) - 0.35f), e1[c]);
                d[c] = cored * 3.0f + e0[c] * u;
            }
            Rgb low = centre;
            Rgb high = centre;
            for (int j = -1; j <= 1; ++j) {
                for (int i = -1; i <= 1; ++i) {
                    const Rgb s = sample(t, px + static_cast<float>(i) * range_spacing,
                                         py + static_cast<float>(j) * range_spacing);
                    for (int c = 0; c < 3; ++c) {
                        low[c] = std::min(low[c], s[c]);
                        high[c] = std::max(high[c], s[c]);
                    }
                }
            }
            float f = 1.0f;
            for (int c = 0; c < 3; ++c) {
                if (d[c] > 0.0f) {
                    f = std::min(f, (high[c] - centre[c]) / d[c]);
                } else if (d[c] < 0.0f) {
                    f = std::min(f, (low[c] - centre[c]) / d[c]);
                } else {
                    continue;
                }
                if (std::fabs(d[c]) > 12.0f) f = std::min(f, 12.0f / std::fabs(d[c]));
            }
            const float weight = fade(x, y, t.width, t.height);
            uint8_t* pixel = pixel_at(out, x, y);
            for (int c = 0; c < 3; ++c) {
                pixel[c] = round_to_byte(centre[c] + d[c] * f * weight);
            }
        }
    }
    return out;
}

} // namespace material_passes

Image reconstruct_material(const Image& image) {
    require_valid(image);
    if (std::max(image.width, image.height) > 4096 / scale) {
        throw std::runtime_error("Invalid reconstruction scale");
    }
    Image t = filter_surface(reconstruct(restore_detail(clean_grain(image)), scale), scale);
    // Passes 2 and 3 touch nothing below 37 pixels a side (an input side of 4 or less), and only
    // pass 2 reads E: such an image is S as it stands.
    const bool refined = t.width >= smallest_refined && t.height >= smallest_refined;
    if (refined) {
        const Image e = material_passes::refine_edges(reconstruct(clean_grain(image), scale));
        material_passes::boost_detail(t, e, image);
    }
    if (t.width != image.width * scale || t.height != image.height * scale) {
        throw std::runtime_error("Material refinement dimensions differ");
    }
    if (!refined) return t;
    return material_passes::transfer_detail(t, reconstruct(image, scale));
}

} // namespace dwg::textures
