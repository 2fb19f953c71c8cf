// The two native-resolution filters: integer arithmetic over the 3 x 3 luma neighbourhood, reading
// the source and writing a copy, with the two outermost rings of pixels left alone.

#include <cstdlib>

#include "image_checks.hpp"

namespace dwg::textures {

namespace {

// Visits every pixel at least two from the border with its luma plane index and its border distance.
template <typename Visit>
void for_inner_pixels(uint32_t width, uint32_t height, Visit&& visit) {
    for (uint32_t y = 2; y + 3 <= height; ++y) {
        for (uint32_t x = 2; x + 3 <= width; ++x) {
            visit(x, y, std::size_t{y} * width + x, border_distance(x, y, width, height));
        }
    }
}

} // namespace

Image clean_grain(const Image& image) {
    require_valid(image);
    Image result = image;
    if (image.width <= 4 || image.height <= 4) return result;
    const std::vector<uint8_t> lumas = luma_plane(image);
    const std::ptrdiff_t row = image.width;
    for_inner_pixels(image.width, image.height, [&](uint32_t, uint32_t, std::size_t at, uint32_t distance) {
        const int c = lumas[at];
        int sum = 0;
        int weights = 32; // the centre's weight, 8 x 4
        auto add = [&](std::ptrdiff_t offset, int factor) {
            const int e = lumas[at + offset] - c;
            const int w = std::max(0, 8 - std::abs(e)) * factor;
            sum += e * w;
            weights += w;
        };
        add(-1, 2), add(1, 2), add(-row, 2), add(row, 2);
        add(-row - 1, 1), add(-row + 1, 1), add(row - 1, 1), add(row + 1, 1);
        const int magnitude = (std::abs(sum) + weights / 2) / weights;
        add_clamped_delta(&result.pixels[at * 4], sum < 0 ? -magnitude : magnitude, distance == 2 ? 1 : 2);
    });
    return result;
}

Image restore_detail(const Image& image) {
    require_valid(image);
    Image result = image;
    if (image.width <= 4 || image.height <= 4) return result;
    const std::vector<uint8_t> lumas = luma_plane(image);
    const std::ptrdiff_t row = image.width;
    const uint8_t* source = image.pixels.data();
    for_inner_pixels(image.width, image.height, [&](uint32_t, uint32_t, std::size_t at, uint32_t distance) {
        const uint8_t* l = &lumas[at];
        const int blur = l[-row - 1] + 2 * l[-row] + l[-row + 1] + 2 * l[-1] + 4 * l[0] + 2 * l[1] + l[row - 1] +
                         2 * l[row] + l[row + 1];
        const int h = 16 * l[0] - blur;
        const int m = std::abs(h) - 16; // a coring of one luma level, then a gain of four
        const int amount = m < 0 ? 0 : (m + 2) >> 2;
        int delta = h < 0 ? -amount : amount;
        if (distance == 2) delta /= 2;

        // The delta may take no channel beyond its neighbourhood's range: no fringes along edges.
        const uint8_t* centre = source + at * 4;
        int lower = -24;
        int upper = 24;
        for (int c = 0; c < 3; ++c) {
            int low = 255;
            int high = 0;
            for (std::ptrdiff_t dy = -1; dy <= 1; ++dy) {
                for (std::ptrdiff_t dx = -1; dx <= 1; ++dx) {
                    const int v = centre[(dy * row + dx) * 4 + c];
                    low = std::min(low, v);
                    high = std::max(high, v);
                }
            }
            lower = std::max(lower, low - centre[c]);
            upper = std::min(upper, high - centre[c]);
        }
        delta = std::min(upper, std::max(lower, delta));
        uint8_t* out = &result.pixels[at * 4];
        for (int c = 0; c < 3; ++c) {
            out[c] = static_cast<uint8_t>(centre[c] + delta);
        }
    });
    return result;
}

} // namespace dwg::textures
