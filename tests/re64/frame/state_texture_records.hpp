#pragma once

// State texture records built from whole images and taken apart again, for the tests and the
// benchmark: an image is one sample's packed pixels (or older float4 pixels), rows top to bottom.

#include "re64/frame/state_texture.hpp"

#include <cstdint>
#include <vector>

namespace frame_test {

using StateImage = std::vector<uint8_t>;

// Splits one image a sample into a record's blocks: sample-major, every sample after the first
// delta-encoded against it when there is more than one.
inline RE64::StateTexture stateTextureOf(rhi::RenderFormat format, uint32_t width, uint32_t height,
                                         const std::vector<StateImage>& samples, bool nativeSamples = true) {
    RE64::StateTexture record;
    record.width = width;
    record.height = height;
    record.format = format;
    record.multisampling.sampleCount = uint32_t(samples.size());
    record.nativeSamples = nativeSamples;
    record.deltaSamples = samples.size() > 1;
    const uint32_t rowBlocks = RE64::stateTextureRowBlocks(width, height);
    const uint32_t bytesPerPixel = RE64::stateTextureBytesPerPixel(format, nativeSamples);
    for (uint32_t index = 0; index < samples.size() * rowBlocks; index++) {
        const RE64::StateTextureBlockExtent extent = RE64::stateTextureBlockExtent(record, index);
        const size_t begin = size_t(extent.firstRow) * width * bytesPerPixel;
        StateImage block(samples[extent.sampleIndex].begin() + begin,
                         samples[extent.sampleIndex].begin() + begin + extent.bytes);
        if (record.deltaSamples && extent.sampleIndex > 0) {
            RE64::applyStateTextureDelta(block, std::span<const uint8_t>(samples[0].data() + begin, extent.bytes));
        }
        record.blocks.push_back(RE64::compressStateTextureBlock(block));
    }
    return record;
}

// The blocks of a record decompressed, in block order, as a capture compressed them.
inline std::vector<StateImage> stateTextureBlocksOf(const RE64::StateTexture& record) {
    std::vector<StateImage> blocks;
    for (uint32_t index = 0; index < record.blocks.size(); index++) {
        blocks.push_back(RE64::unpackStateTextureBlock(record.blocks[index],
                                                       RE64::stateTextureBlockExtent(record, index).bytes));
    }
    return blocks;
}

// The images a record holds, delta undone.
inline std::vector<StateImage> stateTextureImagesOf(const RE64::StateTexture& record) {
    std::vector<StateImage> images(RE64::stateTextureSampleCount(record.multisampling));
    const std::vector<StateImage> blocks = stateTextureBlocksOf(record);
    for (uint32_t index = 0; index < blocks.size(); index++) {
        const RE64::StateTextureBlockExtent extent = RE64::stateTextureBlockExtent(record, index);
        StateImage block = blocks[index];
        if (record.deltaSamples && extent.sampleIndex > 0) {
            const size_t begin = size_t(extent.firstRow) * record.width *
                                 RE64::stateTextureBytesPerPixel(record.format, record.nativeSamples);
            RE64::applyStateTextureDelta(block, std::span<const uint8_t>(images[0].data() + begin, extent.bytes));
        }
        images[extent.sampleIndex].insert(images[extent.sampleIndex].end(), block.begin(), block.end());
    }
    return images;
}

} // namespace frame_test
