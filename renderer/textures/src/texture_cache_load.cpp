// Image files to textures: DDS files by their own format, PNG files decoded to RGBA.

#include "re64/textures/texture_cache.hpp"

#include "dds/dds.hpp"

#include <stb_image.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace RE64 {

namespace {

constexpr uint32_t PngMagic = 0x474E5089; // 0x89 'P' 'N' 'G'
constexpr int MaxPngSide = 16384;

} // namespace

std::unique_ptr<Texture> TextureCache::loadTextureFromBytes(rhi::RenderDevice* device,
                                                            rhi::RenderCommandList* commandList,
                                                            const std::vector<uint8_t>& bytes,
                                                            std::unique_ptr<rhi::RenderBuffer>& uploadBuffer,
                                                            rhi::RenderPool* pool, std::mutex* poolMutex) {
    if (bytes.size() < 4 || bytes.size() > size_t(std::numeric_limits<int32_t>::max())) {
        return nullptr;
    }
    auto texture = std::make_unique<Texture>();
    uint32_t magic;
    std::memcpy(&magic, bytes.data(), sizeof(magic));
    if (magic == dds::Magic) {
        if (setDDS(texture.get(), device, commandList, bytes.data(), bytes.size(), uploadBuffer, pool, poolMutex)) {
            return texture;
        }
        return nullptr;
    }
    if (magic != PngMagic) {
        return nullptr;
    }

    const int length = int(bytes.size());
    int width = 0, height = 0, channels = 0;
    if (!stbi_info_from_memory(bytes.data(), length, &width, &height, &channels) || width < 1 ||
        width > MaxPngSide || height < 1 || height > MaxPngSide) {
        return nullptr;
    }
    std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
        stbi_load_from_memory(bytes.data(), length, &width, &height, &channels, 4), stbi_image_free);
    if (pixels == nullptr) {
        return nullptr;
    }
    try {
        setRGBA32(texture.get(), device, commandList, pixels.get(), uint64_t(width) * 4 * height, uint32_t(width),
                  uint32_t(height), uint32_t(width) * 4, uploadBuffer, pool, poolMutex);
    } catch (const std::exception& e) {
        // A file that decoded but that the device could not take is a device fault, not a bad file.
        std::fprintf(stderr, "Unable to upload PNG texture: %s\n", e.what());
        return nullptr;
    }
    return texture;
}

} // namespace RE64
