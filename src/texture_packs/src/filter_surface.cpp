// Edge-directed smoothing of an upscaled image: every inner pixel averages the luma along the edge
// through it (perpendicular to the luma gradient, one texel scale each way) and moves R, G and B by
// the difference. Single precision in the order written; see reconstruct.cpp.

#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "image_checks.hpp"

namespace dwg::textures {

Image filter_surface(const Image& image, uint32_t texel_scale) {
    require_valid(image);
    const uint32_t s = texel_scale;
    if (s < 1 || s > 16 || image.width % s != 0 || image.height % s != 0) {
        throw std::runtime_error("Invalid surface filter texel scale");
    }
    Image result = image;
    if (4 * s >= image.height || 4 * s >= image.width) return result;
    const std::vector<uint8_t> lumas = luma_plane(image);

    const uint32_t width = image.width;
    auto at = [&](uint32_t column, uint32_t row) { return static_cast<float>(lumas[std::size_t{row} * width + column]); };
    const int span = static_cast<int>(s);
    const float weight_sum = static_cast<float>((s + 1) * (s + 1));
    for (uint32_t y = 2 * s; y + 2 * s < image.height; ++y) {
        for (uint32_t x = 2 * s; x + 2 * s < width; ++x) {
            const float c = at(x, y);
            const float gx = at(x + s, y) - at(x - s, y);
            const float gy = at(x, y + s) - at(x, y - s);
            const float n = std::sqrt(gx * gx + gy * gy);
            // Along the edge, across the gradient, at most one pixel a step.
            float row_step = gx;
            float column_step = -gy;
            if (n > 1.0f) {
                row_step /= n;
                column_step /= n;
            }
            float sum = 0.0f;
            for (int k = -span; k <= span; ++k) {
                const float row = static_cast<float>(y) + static_cast<float>(k) * row_step;
                const float column = static_cast<float>(x) + static_cast<float>(k) * column_step;
                const auto r0 = static_cast<uint32_t>(row);
                const auto c0 = static_cast<uint32_t>(column);
                const float fy = row - static_cast<float>(r0);
                const float fx = column - static_cast<float>(c0);
                const float value = (at(c0, r0) * (1.0f - fx) + at(c0 + 1, r0) * fx) * (1.0f - fy) +
                                    (at(c0, r0 + 1) * (1.0f - fx) + at(c0 + 1, r0 + 1) * fx) * fy;
                sum += (value - c) * static_cast<float>(span + 1 - std::abs(k));
            }
            const int delta = static_cast<int>(std::round(sum / weight_sum));
            const int limit = std::min<int>(8, static_cast<int>(border_distance(x, y, width, image.height)) - 2 * span + 1);
            add_clamped_delta(&result.pixels[(std::size_t{y} * width + x) * 4], delta, limit);
        }
    }
    return result;
}

} // namespace dwg::textures
