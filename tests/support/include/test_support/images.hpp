#pragma once

// Images for GPU tests: read a texture back, keep it as 8-bit RGBA, compare it with an expected
// image (built in the test or a reference PNG) and, when they differ, leave the actual, expected
// and difference images as PNGs beside the test (folder "test-images" of the working directory, or
// DWG_TEST_IMAGE_DIR). Reference PNGs are rewritten only when DWG_UPDATE_REFERENCE_IMAGES is 1.

#include "rhi/render_interface.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace dwg::test {

// Four 8-bit channels a pixel, red first, rows top to bottom.
struct Image {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;

    Image() = default;
    Image(uint32_t width, uint32_t height) : width(width), height(height), rgba(size_t(width) * height * 4, 0) {}
    uint8_t* pixel(uint32_t x, uint32_t y) { return &rgba[(size_t(y) * width + x) * 4]; }
    const uint8_t* pixel(uint32_t x, uint32_t y) const { return &rgba[(size_t(y) * width + x) * 4]; }
    void set(uint32_t x, uint32_t y, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
};

// Throw std::runtime_error naming the file.
Image read_png(const std::filesystem::path& path);
void write_png(const std::filesystem::path& path, const Image& image);

struct ImageComparison {
    bool sameSize = false;
    uint32_t largestDifference = 0; // over every channel of every pixel
    uint64_t differingPixels = 0;   // pixels with a channel more than the tolerance off
    Image difference;               // per channel |actual - expected|, alpha opaque
};
ImageComparison compare_images(const Image& actual, const Image& expected, uint32_t tolerance);

// Passes when no channel is more than `tolerance` off; otherwise names the largest difference and
// the count of differing pixels, and writes <name>.actual.png, .expected.png, .difference.png.
testing::AssertionResult images_match(const Image& actual, const Image& expected, uint32_t tolerance,
                                      const std::string& name);
// The same against a reference PNG; with DWG_UPDATE_REFERENCE_IMAGES=1 the reference is rewritten
// from `actual` instead, and a missing reference fails.
testing::AssertionResult matches_reference_image(const Image& actual, const std::filesystem::path& reference,
                                                 uint32_t tolerance);

// Copies mip 0 of a 2D texture into host memory: `width` x `height` texels of `format`, rows packed.
// Records one list on `queue`, moving the texture to the copy-source layout, and waits for it.
std::vector<uint8_t> read_back_texels(rhi::RenderDevice& device, rhi::RenderCommandQueue& queue,
                                      rhi::RenderTexture& texture, rhi::RenderFormat format, uint32_t width,
                                      uint32_t height);
// For R8G8B8A8_UNORM and B8G8R8A8_UNORM textures (the latter swapped to RGBA).
Image read_back_image(rhi::RenderDevice& device, rhi::RenderCommandQueue& queue, rhi::RenderTexture& texture,
                      rhi::RenderFormat format, uint32_t width, uint32_t height);

} // namespace dwg::test
