// The CPU side of renderer state textures: the shape rules, the block layout, zstd frames and the
// packed sample formats. Nothing here touches the GPU, so a record is judged completely before a
// restore creates anything.
#include "re64/frame/state_texture.hpp"

#include <zstd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace RE64 {

namespace {

[[noreturn]] void fail(const char* message) {
    throw std::runtime_error(message);
}

bool isStateTextureFormat(rhi::RenderFormat format) {
    return format == rhi::RenderFormat::R16G16B16A16_UNORM || format == rhi::RenderFormat::R8G8B8A8_UNORM ||
           format == rhi::RenderFormat::D32_FLOAT;
}

// The integer part of channel x scale + 0.5, in double precision, after the range check.
uint32_t unormStep(float channel, double scale) {
    if (!std::isfinite(channel) || channel < 0.0f || channel > 1.0f) {
        fail("Invalid native GPU UNORM sample");
    }
    return uint32_t(double(channel) * scale + 0.5);
}

} // namespace

uint32_t stateTextureRowsPerBlock(uint32_t width) {
    return width == 0 ? 0 : uint32_t(StateTextureStagingBytes / (uint64_t(width) * 16));
}

uint32_t stateTextureRowBlocks(uint32_t width, uint32_t height) {
    const uint32_t rowsPerBlock = stateTextureRowsPerBlock(width);
    return rowsPerBlock == 0 ? 0 : (height + rowsPerBlock - 1) / rowsPerBlock;
}

uint32_t stateTextureSampleCount(const rhi::RenderMultisampling& multisampling) {
    switch (multisampling.sampleCount) {
    case rhi::RenderSampleCount::COUNT_1:
    case rhi::RenderSampleCount::COUNT_2:
    case rhi::RenderSampleCount::COUNT_4:
    case rhi::RenderSampleCount::COUNT_8:
        return multisampling.sampleCount; // the bits are the counts themselves
    default:
        return 0;
    }
}

uint32_t stateTextureBytesPerPixel(rhi::RenderFormat format, bool nativeSamples) {
    if (!isStateTextureFormat(format)) {
        fail("Unsupported GPU sample format");
    }
    if (!nativeSamples) {
        return 16;
    }
    return format == rhi::RenderFormat::R16G16B16A16_UNORM ? 8 : 4;
}

uint32_t checkStateTextureShape(const StateTexture& texture) {
    if (texture.width < 1 || texture.width > StateTextureMaxDimension || texture.height < 1 ||
        texture.height > StateTextureMaxDimension) {
        fail("Invalid save-state GPU texture dimensions");
    }
    if (!isStateTextureFormat(texture.format)) {
        fail("Unsupported save-state GPU texture format");
    }
    const uint32_t sampleCount = stateTextureSampleCount(texture.multisampling);
    // A count that is not one of the four is refused next; here it only must not pass for one.
    if (texture.deltaSamples && (!texture.nativeSamples || texture.multisampling.sampleCount <= 1)) {
        fail("Invalid GPU sample delta encoding");
    }
    if (sampleCount == 0) {
        fail("Unsupported save-state GPU sample count");
    }
    if (texture.multisampling.sampleLocationsEnabled) {
        for (uint32_t i = 0; i < sampleCount; i++) {
            const rhi::RenderSampleLocation& location = texture.multisampling.sampleLocations[i];
            if (location.x < -8 || location.x > 7 || location.y < -8 || location.y > 7) {
                fail("Invalid save-state GPU sample location");
            }
        }
    }
    return stateTextureRowsPerBlock(texture.width);
}

StateTextureBlockExtent stateTextureBlockExtent(const StateTexture& texture, uint32_t blockIndex) {
    const uint32_t rowsPerBlock = stateTextureRowsPerBlock(texture.width);
    const uint32_t rowBlocks = stateTextureRowBlocks(texture.width, texture.height);
    // Only records whose shape passed come here; anything else must not divide by zero or run
    // past the last row.
    if (rowBlocks == 0 || texture.height > StateTextureMaxDimension ||
        blockIndex / rowBlocks >= stateTextureSampleCount(texture.multisampling)) {
        fail("Invalid save-state GPU block count");
    }
    StateTextureBlockExtent extent;
    extent.sampleIndex = blockIndex / rowBlocks;
    extent.rowBlock = blockIndex % rowBlocks;
    extent.firstRow = extent.rowBlock * rowsPerBlock;
    extent.rows = std::min(rowsPerBlock, texture.height - extent.firstRow);
    extent.bytes = uint64_t(texture.width) * extent.rows *
                   stateTextureBytesPerPixel(texture.format, texture.nativeSamples);
    return extent;
}

std::vector<uint8_t> unpackStateTextureBlock(std::span<const uint8_t> block, uint64_t size) {
    if (block.empty() || block.size() > ZSTD_compressBound(size)) {
        fail("Invalid save-state GPU block length");
    }
    // The frame must state its size, and nothing may follow it: a second frame or stray bytes
    // would mean the record was not written by a capture.
    const unsigned long long contentSize = ZSTD_getFrameContentSize(block.data(), block.size());
    const size_t frameSize = ZSTD_findFrameCompressedSize(block.data(), block.size());
    if (contentSize != size || ZSTD_isError(frameSize) || frameSize != block.size()) {
        fail("Invalid save-state GPU compressed extent");
    }
    std::vector<uint8_t> bytes(size);
    const size_t written = ZSTD_decompress(bytes.data(), bytes.size(), block.data(), block.size());
    if (ZSTD_isError(written) || written != size) {
        fail("Corrupt save-state GPU block");
    }
    return bytes;
}

std::vector<uint8_t> compressStateTextureBlock(std::span<const uint8_t> bytes) {
    std::unique_ptr<ZSTD_CCtx, size_t (*)(ZSTD_CCtx*)> context(ZSTD_createCCtx(), ZSTD_freeCCtx);
    if (context == nullptr || ZSTD_isError(ZSTD_CCtx_setParameter(context.get(), ZSTD_c_compressionLevel, 1)) ||
        ZSTD_isError(ZSTD_CCtx_setParameter(context.get(), ZSTD_c_checksumFlag, 1))) {
        fail("Cannot compress save-state GPU samples");
    }
    std::vector<uint8_t> block(ZSTD_compressBound(bytes.size()));
    const size_t length = ZSTD_compress2(context.get(), block.data(), block.size(), bytes.data(), bytes.size());
    if (ZSTD_isError(length)) {
        fail("Cannot compress save-state GPU samples");
    }
    block.resize(length);
    block.shrink_to_fit();
    return block;
}

std::vector<uint8_t> packStateTextureSamples(rhi::RenderFormat format, std::span<const float> pixels) {
    if (pixels.size() % 4 != 0) {
        fail("Invalid native GPU sample extent");
    }
    const size_t pixelCount = pixels.size() / 4;
    std::vector<uint8_t> bytes(pixelCount * stateTextureBytesPerPixel(format, true));
    uint8_t* out = bytes.data();
    switch (format) {
    case rhi::RenderFormat::R8G8B8A8_UNORM:
        for (float channel : pixels) {
            *out++ = uint8_t(unormStep(channel, 255.0));
        }
        break;
    case rhi::RenderFormat::R16G16B16A16_UNORM:
        for (float channel : pixels) {
            const uint32_t step = unormStep(channel, 65535.0);
            *out++ = uint8_t(step);
            *out++ = uint8_t(step >> 8);
        }
        break;
    default: // D32_FLOAT: the depth is the first float, kept bit for bit
        for (size_t i = 0; i < pixelCount; i++) {
            std::memcpy(out, &pixels[i * 4], sizeof(float));
            out += sizeof(float);
        }
        break;
    }
    return bytes;
}

void unpackStateTextureSamples(rhi::RenderFormat format, std::span<const uint8_t> bytes, uint64_t pixelCount,
                               float* pixels) {
    const uint32_t bytesPerPixel = stateTextureBytesPerPixel(format, true);
    if (bytes.size() % bytesPerPixel != 0 || bytes.size() / bytesPerPixel != pixelCount) {
        fail("Invalid native GPU sample extent");
    }
    const uint8_t* in = bytes.data();
    switch (format) {
    case rhi::RenderFormat::R8G8B8A8_UNORM:
        for (uint64_t i = 0; i < pixelCount * 4; i++) {
            pixels[i] = float(in[i]) / 255.0f;
        }
        break;
    case rhi::RenderFormat::R16G16B16A16_UNORM:
        for (uint64_t i = 0; i < pixelCount * 4; i++) {
            pixels[i] = float(uint32_t(in[i * 2]) | (uint32_t(in[i * 2 + 1]) << 8)) / 65535.0f;
        }
        break;
    default:
        for (uint64_t i = 0; i < pixelCount; i++) {
            std::memcpy(&pixels[i * 4], in + i * sizeof(float), sizeof(float));
            pixels[i * 4 + 1] = 0.0f;
            pixels[i * 4 + 2] = 0.0f;
            pixels[i * 4 + 3] = 1.0f;
        }
        break;
    }
}

void applyStateTextureDelta(std::span<uint8_t> bytes, std::span<const uint8_t> reference) {
    if (bytes.size() != reference.size()) {
        fail("Invalid GPU sample reference extent");
    }
    for (size_t i = 0; i < bytes.size(); i++) {
        bytes[i] ^= reference[i];
    }
}

void validateStateTexture(const StateTexture& texture, uint64_t budgetBytes) {
    checkStateTextureShape(texture);
    const uint64_t blockCount = uint64_t(stateTextureSampleCount(texture.multisampling)) *
                                stateTextureRowBlocks(texture.width, texture.height);
    if (texture.blocks.size() != blockCount) {
        fail("Invalid save-state GPU block count");
    }
    uint64_t total = 0;
    for (uint32_t index = 0; index < blockCount; index++) {
        total += texture.blocks[index].size();
        if (total > budgetBytes) {
            fail("Save-state GPU data exceeds file budget");
        }
        unpackStateTextureBlock(texture.blocks[index], stateTextureBlockExtent(texture, index).bytes);
    }
}

} // namespace RE64
