#pragma once

// Image files for the named-image tests, made in memory: PNG files through the test kit's writer,
// a PNG header alone that claims any size, and an uncompressed DDS file.

#include "test_support/images.hpp"

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace vorezadi_test {

// A picture whose every texel differs from its neighbours.
inline dwg::test::Image pattern(uint32_t width, uint32_t height, uint8_t seed) {
    dwg::test::Image image(width, height);
    for (uint32_t y = 0; y < height; y++) {
        for (uint32_t x = 0; x < width; x++) {
            image.set(x, y, uint8_t(x * 13 + seed), uint8_t(y * 29 + seed * 3), uint8_t(x * y + 7), uint8_t(255 - x - y));
        }
    }
    return image;
}

inline std::vector<uint8_t> png_bytes(const dwg::test::Image& image) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("vorezadi-image-" + std::to_string(getpid()) + ".png");
    dwg::test::write_png(path, image);
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::filesystem::remove(path);
    return bytes;
}

inline uint32_t crc32(const uint8_t* data, size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; i++) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; bit++) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
        }
    }
    return ~crc;
}

inline void put_be32(std::vector<uint8_t>& bytes, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes.push_back(uint8_t(value >> shift));
    }
}

// The signature and a valid IHDR chunk claiming width x height RGBA8, and no image data: a few
// dozen bytes.
inline std::vector<uint8_t> png_header_claiming(uint32_t width, uint32_t height) {
    std::vector<uint8_t> bytes = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
    put_be32(bytes, 13);
    const size_t chunk = bytes.size();
    bytes.insert(bytes.end(), {'I', 'H', 'D', 'R'});
    put_be32(bytes, width);
    put_be32(bytes, height);
    bytes.insert(bytes.end(), {8, 6, 0, 0, 0});
    put_be32(bytes, crc32(&bytes[chunk], bytes.size() - chunk));
    return bytes;
}

// A legacy DDS file of RGBA8 texels (masks R 0xff, G 0xff00, B 0xff0000, A 0xff000000), one level.
inline std::vector<uint8_t> dds_rgba(const dwg::test::Image& image) {
    std::vector<uint8_t> bytes(128, 0);
    const uint32_t fields[][2] = {{0, 0x20534444}, {4, 124}, {8, 0x100F}, {12, image.height}, {16, image.width},
                                  {20, image.width * 4}, {28, 1}, {76, 32}, {80, 0x41}, {88, 32}, {92, 0xFF},
                                  {96, 0xFF00}, {100, 0xFF0000}, {104, 0xFF000000u}, {108, 0x1000}};
    for (const auto& [offset, value] : fields) {
        std::memcpy(&bytes[offset], &value, 4);
    }
    bytes.insert(bytes.end(), image.rgba.begin(), image.rgba.end());
    return bytes;
}

} // namespace vorezadi_test
