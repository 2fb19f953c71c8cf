// DDS files to textures with every mip level, in the file's own GPU format.

#include "re64/textures/texture_cache.hpp"

#include "re64/textures/dds_format_table.hpp"
#include "texture_upload_recording.hpp"

#include "dds/dds.hpp"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <vector>

namespace RE64 {

namespace {

constexpr uint32_t MaxSide = 16384;
constexpr uint64_t Limit32 = uint64_t(1) << 32;

uint32_t readU32(const uint8_t* bytes, size_t offset) {
    uint32_t value;
    std::memcpy(&value, bytes + offset, sizeof(value));
    return value;
}

bool sideInRange(uint32_t side) {
    return side >= 1 && side <= MaxSide;
}

uint32_t maxMipCount(uint32_t width, uint32_t height) {
    return uint32_t(std::bit_width(std::max(width, height)));
}

uint64_t ceilDiv(uint64_t value, uint64_t divisor) {
    return (value + divisor - 1) / divisor;
}

// Where one level lies in the file and in the upload buffer.
struct Level {
    uint32_t width = 0;
    uint32_t height = 0;
    uint64_t source = 0;    // offset in the file
    uint64_t rowBytes = 0;  // R: bytes of one source row (of texels or blocks)
    uint64_t pitch = 0;     // P: bytes between buffer rows
    uint64_t rows = 0;      // N
    uint64_t offset = 0;    // O: in the buffer
};

void printFailure(const char* what, const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", what, e.what());
}

// The header of a DDS file that the loader takes: one 2D texture of sides and mip levels in range,
// whose data holds every level. `headerLength` receives the header's size with its extension.
bool readDDSHeader(const uint8_t* bytes, uint64_t byteCount, dds::Descriptor& descriptor, uint32_t& headerLength) {
    // The header fields the checks read before the reader sees it.
    if (bytes == nullptr || byteCount < dds::HeaderSize || readU32(bytes, 0) != dds::Magic ||
        readU32(bytes, 4) != 124 || readU32(bytes, 76) != 32) {
        return false;
    }
    const uint32_t headerWidth = readU32(bytes, 16);
    const uint32_t headerHeight = readU32(bytes, 12);
    if (!sideInRange(headerWidth) || !sideInRange(headerHeight)) {
        return false;
    }
    const uint32_t headerMips = std::max(readU32(bytes, 28), 1u);
    if (headerMips > maxMipCount(headerWidth, headerHeight)) {
        return false;
    }
    const bool extended = (readU32(bytes, 80) & 0x4) != 0 && readU32(bytes, 84) == dds::FourCCDX10;
    headerLength = extended ? dds::HeaderSizeDX10 : dds::HeaderSize;
    if (byteCount < headerLength) {
        return false;
    }

    if (!dds::decode_header(bytes, headerLength, descriptor)) {
        return false;
    }
    const uint32_t width = descriptor.width;
    const uint32_t height = descriptor.height;
    const uint32_t mipCount = descriptor.mipCount;
    const uint32_t bits = descriptor.bitsPerPixelOrBlock;
    const uint32_t blockWidth = descriptor.blockWidth;
    const uint32_t blockHeight = descriptor.blockHeight;
    if (descriptor.type != dds::TextureType::Texture2D || descriptor.arraySize != 1 || descriptor.depth != 1 ||
        bits == 0 || blockWidth == 0 || blockHeight == 0 || !sideInRange(width) || !sideInRange(height) ||
        mipCount < 1 || mipCount > maxMipCount(width, height) || descriptor.headerSize != headerLength) {
        return false;
    }

    // The data holds every level.
    uint64_t left = byteCount - headerLength;
    uint64_t total = 0;
    for (uint32_t k = 0; k < mipCount; k++) {
        const uint64_t w = std::max(1u, width >> k);
        const uint64_t h = std::max(1u, height >> k);
        const uint64_t rowBytes = ceilDiv(w, blockWidth) * (bits / 8);
        const uint64_t size = rowBytes * ceilDiv(h, blockHeight);
        total += size;
        if (rowBytes == 0 || size > left || total >= Limit32) {
            return false;
        }
        left -= size;
    }
    return true;
}

// Whether the device takes a texture of the file's extent in its format.
bool ddsExtentFits(rhi::RenderDevice* device, uint32_t width, uint32_t height, uint32_t block) {
    const rhi::RenderDeviceCapabilities& capabilities = device->getCapabilities();
    const bool extentFits = capabilities.maxTextureSize >= width && capabilities.maxTextureSize >= height &&
                            (capabilities.unalignedBlockTextures || (width % block == 0 && height % block == 0));
    if (!extentFits) {
        std::fprintf(stderr, "DDS resource extent %ux%u is unsupported by this graphics device (block %ux%u).\n", width,
                     height, block, block);
    }
    return extentFits;
}

// Where each level lies in the file and in the upload buffer, and the buffer's size; false when a
// level runs past the file or the buffer past 32-bit offsets.
bool layOutDDSLevels(const dds::Descriptor& descriptor, uint32_t headerLength, uint64_t byteCount,
                     const DDSRenderFormat& format, std::vector<Level>& levels, uint64_t& bufferSize) {
    const uint32_t width = descriptor.width;
    const uint32_t height = descriptor.height;
    const uint32_t bits = descriptor.bitsPerPixelOrBlock;
    const uint32_t blockWidth = descriptor.blockWidth;
    const uint32_t blockHeight = descriptor.blockHeight;
    // Buffer rows and levels also stay whole texels or blocks apart, which the 256- and 512-byte
    // alignments alone do not give a 12-byte texel.
    const uint64_t rowAlignment = std::lcm(upload::RowAlignment, uint64_t(format.unitBytes));
    const uint64_t levelAlignment = std::lcm(upload::LevelAlignment, uint64_t(format.unitBytes));
    levels.assign(descriptor.mipCount, Level{});
    uint64_t sourceBits = 0;
    uint64_t offset = 0;
    bufferSize = 0;
    for (uint32_t k = 0; k < descriptor.mipCount; k++) {
        Level& level = levels[k];
        level.width = std::max(1u, width >> k);
        level.height = std::max(1u, height >> k);
        level.source = headerLength + sourceBits / 8;
        level.rowBytes = (ceilDiv(level.width, blockWidth) * bits + 7) / 8;
        level.pitch = upload::alignUp(level.rowBytes, rowAlignment);
        level.rows = ceilDiv(level.height, format.block);
        level.offset = offset;
        if (level.source + level.rows * level.rowBytes > byteCount) {
            return false;
        }
        bufferSize = level.offset + level.pitch * level.rows;
        offset = upload::alignUp(bufferSize, levelAlignment);
        if (bufferSize >= Limit32 || level.offset >= Limit32) {
            return false;
        }
        sourceBits += ceilDiv(level.width, blockWidth) * ceilDiv(level.height, blockHeight) * bits;
    }
    return true;
}

// The upload buffer with every level copied to its place; null (with the reason printed) when it
// cannot be made or mapped.
std::unique_ptr<rhi::RenderBuffer> fillDDSUploadBuffer(rhi::RenderDevice* device, rhi::RenderPool* pool,
                                                       std::mutex* poolMutex, uint64_t bufferSize,
                                                       const std::vector<Level>& levels, const uint8_t* bytes) {
    std::unique_ptr<rhi::RenderBuffer> buffer;
    try {
        buffer = upload::createBuffer(device, pool, poolMutex, bufferSize);
    } catch (const std::exception& e) {
        printFailure("Unable to allocate DDS texture upload buffer", e);
        return nullptr;
    }
    uint8_t* mapped = nullptr;
    try {
        mapped = static_cast<uint8_t*>(buffer->map(0, nullptr));
    } catch (const std::exception& e) {
        printFailure("Unable to map DDS texture upload buffer", e);
        return nullptr;
    }
    if (mapped == nullptr) {
        buffer->unmap(0, nullptr);
        std::fprintf(stderr, "Unable to map DDS texture upload buffer: no address\n");
        return nullptr;
    }
    std::memset(mapped, 0, bufferSize);
    for (const Level& level : levels) {
        if (level.rowBytes % upload::RowAlignment == 0) {
            std::memcpy(mapped + level.offset, bytes + level.source, level.rows * level.rowBytes);
            continue;
        }
        for (uint64_t row = 0; row < level.rows; row++) {
            std::memcpy(mapped + level.offset + row * level.pitch, bytes + level.source + row * level.rowBytes,
                        level.rowBytes);
        }
    }
    buffer->unmap(0, nullptr);
    return buffer;
}

// The copies of every level from the upload buffer into the texture.
void recordDDSCopies(rhi::RenderCommandList* commandList, rhi::RenderTexture* texture, rhi::RenderBuffer* buffer,
                     const std::vector<Level>& levels, const DDSRenderFormat& format) {
    upload::recordCopyBarrier(commandList, texture);
    for (uint32_t k = 0; k < levels.size(); k++) {
        const Level& level = levels[k];
        const uint32_t rowWidth = uint32_t(format.block * ceilDiv(level.pitch, format.unitBytes));
        commandList->copyTextureRegion(rhi::RenderTextureCopyLocation::Subresource(texture, k),
                                       rhi::RenderTextureCopyLocation::PlacedFootprint(
                                           buffer, format.format, level.width, level.height, 1, rowWidth, level.offset));
    }
}

} // namespace

bool TextureCache::setDDS(Texture* texture, rhi::RenderDevice* device, rhi::RenderCommandList* commandList,
                          const uint8_t* bytes, uint64_t byteCount, std::unique_ptr<rhi::RenderBuffer>& uploadBuffer,
                          rhi::RenderPool* pool, std::mutex* poolMutex) {
    if (texture == nullptr || device == nullptr || commandList == nullptr) {
        return false;
    }
    dds::Descriptor descriptor;
    uint32_t headerLength = 0;
    if (!readDDSHeader(bytes, byteCount, descriptor, headerLength)) {
        return false;
    }
    const std::optional<DDSRenderFormat> format = ddsRenderFormat(descriptor.dxgiFormat);
    if (!format.has_value()) {
        return false;
    }
    const uint32_t width = descriptor.width;
    const uint32_t height = descriptor.height;
    if (!ddsExtentFits(device, width, height, format->block)) {
        return false;
    }
    std::vector<Level> levels;
    uint64_t bufferSize = 0;
    if (!layOutDDSLevels(descriptor, headerLength, byteCount, *format, levels, bufferSize)) {
        return false;
    }
    if (pool != nullptr && poolMutex == nullptr) {
        return false;
    }

    // The texture and the buffer are both made and filled before either is handed over, so a
    // refusal leaves the texture and the caller's buffer exactly as they were.
    std::unique_ptr<rhi::RenderTexture> gpuTexture;
    try {
        gpuTexture = upload::create2D(device, width, height, descriptor.mipCount, format->format);
    } catch (const std::exception& e) {
        printFailure("Unable to create DDS texture", e);
        return false;
    }
    std::unique_ptr<rhi::RenderBuffer> buffer =
        fillDDSUploadBuffer(device, pool, poolMutex, bufferSize, levels, bytes);
    if (buffer == nullptr) {
        return false;
    }

    texture->texture = std::move(gpuTexture);
    texture->width = width;
    texture->height = height;
    texture->mipmaps = descriptor.mipCount;
    texture->format = format->format;
    texture->memorySize = bufferSize;
    uploadBuffer = std::move(buffer);
    recordDDSCopies(commandList, texture->texture.get(), uploadBuffer.get(), levels, *format);
    return true;
}

} // namespace RE64
