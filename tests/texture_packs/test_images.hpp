#pragma once

// Small images for the texture tests: flat ones, and seeded ones with smooth gradients, fine grain,
// a hard diagonal edge and varied alpha, so every filter has something to do.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "texture_packs/image.hpp"

namespace texture_test {

using dwg::textures::Image;

inline Image flat(uint32_t width, uint32_t height, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    // One pixel, then the filled part copied onto the rest, doubling: the largest images are 64 MiB.
    Image image{width, height, std::vector<uint8_t>(std::size_t{width} * height * 4)};
    uint8_t* bytes = image.pixels.data();
    bytes[0] = r, bytes[1] = g, bytes[2] = b, bytes[3] = a;
    for (std::size_t filled = 4; filled < image.pixels.size(); filled *= 2) {
        std::memcpy(bytes + filled, bytes, std::min(filled, image.pixels.size() - filled));
    }
    return image;
}

inline Image seeded(uint32_t width, uint32_t height, uint32_t seed) {
    uint32_t state = seed * 2654435761u + 1;
    auto next = [&] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    Image image{width, height, std::vector<uint8_t>(std::size_t{width} * height * 4)};
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* p = &image.pixels[(std::size_t{y} * width + x) * 4];
            const int base[4] = {int(x * 255 / std::max(1u, width - 1)), int(y * 255 / std::max(1u, height - 1)),
                                 int((x + y) * 127 / std::max(1u, width + height - 2)),
                                 255 - int(x * 100 / std::max(1u, width - 1))};
            const bool edge = x * 3 + y * 2 > width + height;
            for (int c = 0; c < 4; ++c) {
                int v = base[c] + int(next() % 13) - 6;
                if (edge && c < 3) v = 255 - v;
                p[c] = static_cast<uint8_t>(std::clamp(v, 0, 255));
            }
        }
    }
    return image;
}

// A 64-bit digest as xxhsum prints it: 16 lower-case hex digits.
inline std::string digest_hex(uint64_t v) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
    return text;
}

inline const uint8_t* pixel(const Image& image, uint32_t x, uint32_t y) {
    return &image.pixels[(std::size_t{y} * image.width + x) * 4];
}

} // namespace texture_test
