#pragma once

// Shared by the texture-read tests: native and decoded textures as the upload thread makes them and
// replacements as the pack loader makes them, their GPU textures on the recording driver.

#include "re64/passes/texture.hpp"
#include "re64/textures/texture_cache.hpp"

#include "recording/recording_device.hpp"
#include "texture_descs.hpp"

#include <cstdint>
#include <memory>
#include <stdexcept>

namespace texture_reads_test {

inline constexpr uint32_t TMEMBytes = 4096;

// The one-dimensional R8_UINT texture of a load's TMEM bytes.
inline std::unique_ptr<rhi::RenderTexture> createTMEMTexture(rhi::RenderDevice& device) {
    rhi::RenderTextureDesc desc =
        rhi_test::makeTexture(rhi::RenderTextureDimension::TEXTURE_1D, 1, 1, 0, rhi::RenderFormat::R8_UINT);
    desc.width = TMEMBytes;
    return device.createTexture(desc);
}

inline std::unique_ptr<rhi::RenderTexture> createRGBA8Texture(rhi::RenderDevice& device, uint32_t width,
                                                              uint32_t height) {
    return device.createTexture(rhi_test::make2D(width, height, rhi::RenderFormat::R8G8B8A8_UNORM, 0));
}

// A native texture of a TMEM load: the 4096 bytes (filled with `fill`) in a one-dimensional R8_UINT
// texture and, when decoded, its RGBA8 colours; `memorySize` as the upload thread counts it unless
// given.
inline std::unique_ptr<RE64::Texture> nativeTexture(rhi::RenderDevice& device, uint32_t width, uint32_t height,
                                                    bool decoded, uint64_t memorySize = 0, uint8_t fill = 0) {
    auto texture = std::make_unique<RE64::Texture>();
    texture->width = width;
    texture->height = height;
    texture->decodeTMEM = decoded;
    texture->bytesTMEM.assign(TMEMBytes, fill);
    texture->tmem = createTMEMTexture(device);
    if (decoded) {
        texture->texture = createRGBA8Texture(device, width, height);
        texture->format = rhi::RenderFormat::R8G8B8A8_UNORM;
    } else {
        texture->format = rhi::RenderFormat::R8_UINT;
    }
    texture->memorySize = memorySize != 0 ? memorySize : TMEMBytes + (decoded ? uint64_t(width) * height * 4 : 0);
    return texture;
}

// A replacement texture: colours only, no TMEM.
inline std::unique_ptr<RE64::Texture> replacementTexture(rhi::RenderDevice& device, uint32_t width, uint32_t height,
                                                         uint64_t memorySize) {
    auto texture = std::make_unique<RE64::Texture>();
    texture->width = width;
    texture->height = height;
    texture->mipmaps = 1;
    texture->texture = createRGBA8Texture(device, width, height);
    texture->format = rhi::RenderFormat::R8G8B8A8_UNORM;
    texture->memorySize = memorySize;
    return texture;
}

// Publishes `texture` under `hash` as the upload thread does.
inline RE64::Texture* publish(RE64::TextureCache& cache, uint64_t hash, uint64_t frame,
                              std::unique_ptr<RE64::Texture> texture) {
    RE64::Texture* published = texture.get();
    if (cache.publishTexture(hash, frame, std::move(texture)) != nullptr) {
        throw std::logic_error("the cache holds the hash already");
    }
    return published;
}

// Hands `texture` to the retired list and collects (through a read opened and closed at once), as
// pack clearing does with replacements.
inline RE64::Texture* retire(RE64::TextureCache& cache, std::unique_ptr<RE64::Texture> texture) {
    RE64::Texture* retired = texture.get();
    cache.retireTexture(std::move(texture));
    cache.releaseTextureRead(cache.acquireTextureRead());
    return retired;
}

} // namespace texture_reads_test
