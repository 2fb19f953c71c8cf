// RGBA pixels to a one-level texture.

#include "re64/textures/texture_cache.hpp"

#include "texture_upload_recording.hpp"

#include <cstring>
#include <stdexcept>
#include <string>

namespace RE64 {

namespace {

constexpr uint32_t MaxSide = 16384;

[[noreturn]] void fail(const char* message, const std::exception* reason) {
    throw std::runtime_error(reason != nullptr ? std::string(message) + ": " + reason->what() : std::string(message));
}

} // namespace

void TextureCache::setRGBA32(Texture* texture, rhi::RenderDevice* device, rhi::RenderCommandList* commandList,
                             const uint8_t* pixels, uint64_t byteCount, uint32_t width, uint32_t height,
                             uint32_t rowPitch, std::unique_ptr<rhi::RenderBuffer>& uploadBuffer, rhi::RenderPool* pool,
                             std::mutex* poolMutex) {
    const bool valid = texture != nullptr && device != nullptr && commandList != nullptr && pixels != nullptr &&
                       width >= 1 && width <= MaxSide && height >= 1 && height <= MaxSide &&
                       width <= device->getCapabilities().maxTextureSize &&
                       height <= device->getCapabilities().maxTextureSize && uint64_t(rowPitch) >= uint64_t(width) * 4 &&
                       byteCount >= uint64_t(height - 1) * rowPitch + uint64_t(width) * 4 &&
                       (pool == nullptr || poolMutex != nullptr);
    if (!valid) {
        throw std::invalid_argument("RGBA texture upload has invalid dimensions, source extent, stride, or pool ownership");
    }

    // Both are made before either is handed over, so a refusal leaves the texture and the caller's
    // buffer as they were.
    std::unique_ptr<rhi::RenderTexture> gpuTexture;
    try {
        gpuTexture = upload::create2D(device, width, height, 1, rhi::RenderFormat::R8G8B8A8_UNORM);
    } catch (const std::exception& e) {
        fail("Unable to allocate RGBA texture", &e);
    }
    if (gpuTexture == nullptr) {
        fail("Unable to allocate RGBA texture", nullptr);
    }
    const uint64_t pitch = upload::alignUp(uint64_t(width) * 4, upload::RowAlignment);
    const uint64_t size = pitch * height;
    std::unique_ptr<rhi::RenderBuffer> buffer;
    try {
        buffer = upload::createBuffer(device, pool, poolMutex, size);
    } catch (const std::exception& e) {
        fail("Unable to allocate RGBA texture upload buffer", &e);
    }
    if (buffer == nullptr) {
        fail("Unable to allocate RGBA texture upload buffer", nullptr);
    }
    uint8_t* mapped = nullptr;
    try {
        mapped = static_cast<uint8_t*>(buffer->map(0, nullptr));
    } catch (const std::exception& e) {
        fail("Unable to map RGBA texture upload buffer", &e);
    }
    if (mapped == nullptr) {
        buffer->unmap(0, nullptr);
        fail("Unable to map RGBA texture upload buffer", nullptr);
    }
    for (uint32_t row = 0; row < height; row++) {
        std::memcpy(mapped + row * pitch, pixels + uint64_t(row) * rowPitch, size_t(width) * 4);
    }
    buffer->unmap(0, nullptr);

    texture->width = width;
    texture->height = height;
    texture->format = rhi::RenderFormat::R8G8B8A8_UNORM;
    texture->mipmaps = 1;
    texture->memorySize = size;
    texture->texture = std::move(gpuTexture);
    uploadBuffer = std::move(buffer);

    upload::recordCopyBarrier(commandList, texture->texture.get());
    commandList->copyTextureRegion(
        rhi::RenderTextureCopyLocation::Subresource(texture->texture.get(), 0),
        rhi::RenderTextureCopyLocation::PlacedFootprint(uploadBuffer.get(), rhi::RenderFormat::R8G8B8A8_UNORM, width,
                                                        height, 1, uint32_t(pitch / 4), 0));
}

} // namespace RE64
