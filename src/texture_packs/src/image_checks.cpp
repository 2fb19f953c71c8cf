#include "image_checks.hpp"

#include <stdexcept>

namespace dwg::textures {

void require_valid(const Image& image) {
    const bool sides = image.width >= 1 && image.width <= 4096 && image.height >= 1 && image.height <= 4096;
    if (!sides || image.pixels.size() != std::size_t{image.width} * image.height * 4) {
        throw std::runtime_error("Invalid reconstruction image dimensions/payload");
    }
}

std::vector<uint8_t> luma_plane(const Image& image) {
    const std::size_t count = std::size_t{image.width} * image.height;
    std::vector<uint8_t> plane(count);
    const uint8_t* pixel = image.pixels.data();
    for (std::size_t i = 0; i < count; ++i, pixel += 4) {
        plane[i] = luma(pixel);
    }
    return plane;
}

} // namespace dwg::textures
