#include "test_support/images.hpp"

#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace dwg::test {

namespace fs = std::filesystem;

void Image::set(uint32_t x, uint32_t y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    uint8_t* p = pixel(x, y);
    p[0] = r;
    p[1] = g;
    p[2] = b;
    p[3] = a;
}

Image read_png(const fs::path& path) {
    int width = 0, height = 0, channels = 0;
    std::unique_ptr<stbi_uc, void (*)(void*)> data(stbi_load(path.c_str(), &width, &height, &channels, 4),
                                                   stbi_image_free);
    if (data == nullptr) {
        throw std::runtime_error("Cannot read image " + path.string() + ": " + stbi_failure_reason());
    }
    Image image{uint32_t(width), uint32_t(height)};
    std::memcpy(image.rgba.data(), data.get(), image.rgba.size());
    return image;
}

void write_png(const fs::path& path, const Image& image) {
    if (!path.parent_path().empty()) {
        fs::create_directories(path.parent_path());
    }
    if (stbi_write_png(path.c_str(), int(image.width), int(image.height), 4, image.rgba.data(),
                       int(image.width * 4)) == 0) {
        throw std::runtime_error("Cannot write image " + path.string());
    }
}

ImageComparison compare_images(const Image& actual, const Image& expected, uint32_t tolerance) {
    ImageComparison result;
    result.sameSize = actual.width == expected.width && actual.height == expected.height &&
                      actual.rgba.size() == expected.rgba.size();
    if (!result.sameSize) {
        return result;
    }
    result.difference = Image(actual.width, actual.height);
    for (uint32_t y = 0; y < actual.height; y++) {
        for (uint32_t x = 0; x < actual.width; x++) {
            bool differs = false;
            uint8_t* out = result.difference.pixel(x, y);
            for (int c = 0; c < 4; c++) {
                const uint32_t d = uint32_t(std::abs(int(actual.pixel(x, y)[c]) - int(expected.pixel(x, y)[c])));
                result.largestDifference = std::max(result.largestDifference, d);
                differs |= d > tolerance;
                out[c] = uint8_t(d);
            }
            out[3] = 255;
            result.differingPixels += differs ? 1 : 0;
        }
    }
    return result;
}

namespace {

fs::path image_dir() {
    const char* dir = std::getenv("DWG_TEST_IMAGE_DIR");
    return dir != nullptr && *dir != '\0' ? fs::path(dir) : fs::current_path() / "test-images";
}

std::string size_text(const Image& image) {
    return std::to_string(image.width) + "x" + std::to_string(image.height);
}

} // namespace

testing::AssertionResult images_match(const Image& actual, const Image& expected, uint32_t tolerance,
                                      const std::string& name) {
    const ImageComparison comparison = compare_images(actual, expected, tolerance);
    if (comparison.sameSize && comparison.differingPixels == 0) {
        return testing::AssertionSuccess();
    }
    const fs::path dir = image_dir();
    write_png(dir / (name + ".actual.png"), actual);
    write_png(dir / (name + ".expected.png"), expected);
    if (!comparison.sameSize) {
        return testing::AssertionFailure() << name << ": image is " << size_text(actual) << ", expected "
                                           << size_text(expected) << " (images in " << dir.string() << ")";
    }
    write_png(dir / (name + ".difference.png"), comparison.difference);
    return testing::AssertionFailure() << name << ": " << comparison.differingPixels
                                       << " pixels differ by more than " << tolerance << ", largest difference "
                                       << comparison.largestDifference << " (images in " << dir.string() << ")";
}

testing::AssertionResult matches_reference_image(const Image& actual, const fs::path& reference, uint32_t tolerance) {
    const char* update = std::getenv("DWG_UPDATE_REFERENCE_IMAGES");
    if (update != nullptr && std::strcmp(update, "1") == 0) {
        write_png(reference, actual);
        return testing::AssertionSuccess() << "rewrote " << reference.string();
    }
    if (!fs::exists(reference)) {
        return testing::AssertionFailure() << "no reference image " << reference.string()
                                           << " (DWG_UPDATE_REFERENCE_IMAGES=1 writes it)";
    }
    return images_match(actual, read_png(reference), tolerance, reference.stem().string());
}

std::vector<uint8_t> read_back_texels(rhi::RenderDevice& device, rhi::RenderCommandQueue& queue,
                                      rhi::RenderTexture& texture, rhi::RenderFormat format, uint32_t width,
                                      uint32_t height) {
    const uint64_t size = uint64_t(width) * height * rhi::RenderFormatByteSize(format);
    auto buffer = device.createBuffer({size, rhi::RenderHeapType::READBACK, rhi::RenderBufferFlag::NONE, false});
    auto list = queue.createCommandList();
    auto fence = device.createCommandFence();
    list->begin();
    const rhi::RenderTextureBarrier toCopy{&texture, rhi::RenderTextureLayout::COPY_SOURCE};
    list->barriers(rhi::RenderBarrierStage::COPY, nullptr, 0, &toCopy, 1);
    list->copyTextureRegion(rhi::RenderTextureCopyLocation::PlacedFootprint(buffer.get(), format, width, height, 1, width),
                            rhi::RenderTextureCopyLocation::Subresource(&texture));
    list->end();
    const rhi::RenderCommandList* lists[] = {list.get()};
    if (queue.executeCommandLists(lists, 1, nullptr, nullptr, 0, nullptr, 0, fence.get()) == 0) {
        throw std::runtime_error("Read-back submission was refused");
    }
    queue.waitForCommandFence(fence.get());
    std::vector<uint8_t> texels(size);
    const rhi::RenderRange all{0, size};
    std::memcpy(texels.data(), buffer->map(0, &all), size);
    const rhi::RenderRange none{0, 0};
    buffer->unmap(0, &none);
    return texels;
}

Image read_back_image(rhi::RenderDevice& device, rhi::RenderCommandQueue& queue, rhi::RenderTexture& texture,
                      rhi::RenderFormat format, uint32_t width, uint32_t height) {
    if (format != rhi::RenderFormat::R8G8B8A8_UNORM && format != rhi::RenderFormat::B8G8R8A8_UNORM) {
        throw std::invalid_argument("read_back_image takes 8-bit RGBA or BGRA textures");
    }
    Image image(width, height);
    image.rgba = read_back_texels(device, queue, texture, format, width, height);
    if (format == rhi::RenderFormat::B8G8R8A8_UNORM) {
        for (size_t i = 0; i < image.rgba.size(); i += 4) {
            std::swap(image.rgba[i], image.rgba[i + 2]);
        }
    }
    return image;
}

} // namespace dwg::test
