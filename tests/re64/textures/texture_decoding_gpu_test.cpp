// Texture files decoded and uploaded on the software rasteriser, validation on: uncompressed DDS
// and PNG files read back equal to Pillow's RGBA decode, block-compressed files read back block for
// block at every level and sample within 2/255 of Pillow's and ImageMagick's decodes, and a DX10
// RGBA8 file with a full chain (the layout the program's own packs write) loads every level, and a
// pack's low-mip cache file reads back level for level as the file holds it.

#include "gpu_fixture.hpp"
#include "low_mip_cache_support.hpp"
#include "texture_decoding_support.hpp"

#include "re64/textures/texture_cache.hpp"
#include "rhi/render_descriptor_builders.hpp"

#include "fetch_level0_comp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace {

using re64_test::fixtureBytes;
using rhi::RenderFormat;
using rhi::RenderTextureLayout;
using Location = rhi::RenderTextureCopyLocation;
namespace Stage = rhi::RenderBarrierStage;

class TextureDecodingGpuTest : public rhi_test::GpuTest {
protected:
    void SetUp() override {
        rhi_test::GpuTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        device = renderInterface->createDevice("");
        ASSERT_NE(device, nullptr);
        ASSERT_TRUE(device->getCapabilities().textureCompressionBC);
        queue = device->createCommandQueue(rhi::RenderCommandListType::DIRECT);
    }

    void TearDown() override {
        queue.reset();
        device.reset();
    }

    // Records with `record` on a fresh list, submits and waits.
    void run(const std::function<void(rhi::RenderCommandList&)>& record) {
        auto list = queue->createCommandList();
        auto fence = device->createCommandFence();
        list->begin();
        record(*list);
        list->end();
        const rhi::RenderCommandList* lists[] = {list.get()};
        ASSERT_NE(queue->executeCommandLists(lists, 1, nullptr, nullptr, 0, nullptr, 0, fence.get()), 0u);
        queue->waitForCommandFence(fence.get());
    }

    // Loads the file and runs the recorded upload; the texture is left in the copy-destination layout.
    std::unique_ptr<RE64::Texture> load(const std::string& name) {
        std::unique_ptr<RE64::Texture> texture;
        std::unique_ptr<rhi::RenderBuffer> uploadBuffer;
        run([&](rhi::RenderCommandList& list) {
            texture = RE64::TextureCache::loadTextureFromBytes(device.get(), &list, fixtureBytes(name), uploadBuffer);
        });
        return texture;
    }

    std::vector<uint8_t> readBuffer(rhi::RenderBuffer& buffer, size_t size) {
        std::vector<uint8_t> bytes(size);
        const rhi::RenderRange all{0, size};
        std::memcpy(bytes.data(), buffer.map(0, &all), size);
        const rhi::RenderRange none{0, 0};
        buffer.unmap(0, &none);
        return bytes;
    }

    // Every level's bytes as tightly packed rows of texels or blocks, copied out by the device.
    std::vector<std::vector<uint8_t>> readLevels(RE64::Texture& texture, uint32_t block, uint32_t unitBytes) {
        struct Level {
            std::unique_ptr<rhi::RenderBuffer> buffer;
            uint32_t width, height, rowWidth;
            size_t size;
        };
        std::vector<Level> levels;
        for (uint32_t k = 0; k < texture.mipmaps; k++) {
            Level level;
            level.width = std::max(1u, texture.width >> k);
            level.height = std::max(1u, texture.height >> k);
            level.rowWidth = (level.width + block - 1) / block * block;
            level.size = size_t(level.rowWidth / block) * ((level.height + block - 1) / block) * unitBytes;
            level.buffer = device->createBuffer({level.size, rhi::RenderHeapType::READBACK, rhi::RenderBufferFlag::NONE, false});
            levels.push_back(std::move(level));
        }
        run([&](rhi::RenderCommandList& list) {
            const rhi::RenderTextureBarrier toSource{texture.texture.get(), RenderTextureLayout::COPY_SOURCE};
            list.barriers(Stage::COPY, nullptr, 0, &toSource, 1);
            for (uint32_t k = 0; k < levels.size(); k++) {
                list.copyTextureRegion(Location::PlacedFootprint(levels[k].buffer.get(), texture.format, levels[k].width,
                                                                 levels[k].height, 1, levels[k].rowWidth),
                                       Location::Subresource(texture.texture.get(), k));
            }
        });
        std::vector<std::vector<uint8_t>> bytes;
        for (Level& level : levels) {
            bytes.push_back(readBuffer(*level.buffer, level.size));
        }
        return bytes;
    }

    // Level 0 as a shader reads it, RGBA8 per texel.
    std::vector<uint8_t> sampleLevel0(RE64::Texture& texture) {
        const size_t size = size_t(texture.width) * texture.height * 4;
        auto written = device->createBuffer({size, rhi::RenderHeapType::READBACK, rhi::RenderBufferFlag::STORAGE, false});
        rhi::RenderSamplerDesc samplerDesc;
        samplerDesc.minFilter = samplerDesc.magFilter = rhi::RenderFilter::NEAREST;
        samplerDesc.mipmapMode = rhi::RenderMipmapMode::NEAREST;
        samplerDesc.addressU = samplerDesc.addressV = samplerDesc.addressW = rhi::RenderTextureAddressMode::CLAMP;
        auto sampler = device->createSampler(samplerDesc);
        rhi::RenderDescriptorSetBase set;
        set.builder.begin();
        const uint32_t image = set.builder.addTexture(0);
        const uint32_t samplerIndex = set.builder.addSampler(1);
        const uint32_t writtenIndex = set.builder.addReadWriteStructuredBuffer(2);
        set.builder.end();
        set.createDescriptorSet(*device);
        set.setTexture(image, texture.texture.get(), RenderTextureLayout::SHADER_READ);
        set.setSampler(samplerIndex, sampler.get());
        set.setBuffer(writtenIndex, written.get());
        rhi::RenderPipelineLayoutBuilder layoutBuilder;
        layoutBuilder.begin();
        layoutBuilder.addDescriptorSet(set.builder.descriptorSetDesc);
        layoutBuilder.end();
        auto layout = layoutBuilder.create(*device);
        auto shader = device->createShader(fetch_level0_comp, sizeof(fetch_level0_comp), "main",
                                           rhi::RenderShaderFormat::SPIRV);
        auto pipeline = device->createComputePipeline({layout.get(), shader.get(), nullptr, 0});
        run([&](rhi::RenderCommandList& list) {
            const rhi::RenderTextureBarrier toRead{texture.texture.get(), RenderTextureLayout::SHADER_READ};
            list.barriers(Stage::COMPUTE, nullptr, 0, &toRead, 1);
            list.setPipeline(pipeline.get());
            list.setComputePipelineLayout(layout.get());
            list.setComputeDescriptorSet(set.descriptorSet.get(), 0);
            list.dispatch(texture.width, texture.height, 1);
            const rhi::RenderBufferBarrier toHost{written.get(), rhi::RenderBufferAccess::READ};
            list.barriers(Stage::COPY, &toHost, 1, nullptr, 0);
        });
        return readBuffer(*written, size);
    }

    std::unique_ptr<rhi::RenderDevice> device;
    std::unique_ptr<rhi::RenderCommandQueue> queue;
};

TEST_F(TextureDecodingGpuTest, PngAndUncompressedDdsFilesReadBackAsPillowDecodesThem) {
    struct Case {
        const char* file;
        const char* reference;
        bool bgra; // the texture keeps the file's blue-first order
    };
    const Case cases[] = {
        {"rgb.png", "rgb.png.rgba", false},
        {"rgba.png", "rgba.png.rgba", false},
        {"grey.png", "grey.png.rgba", false},
        {"grey_alpha.png", "grey_alpha.png.rgba", false},
        {"palette.png", "palette.png.rgba", false},
        {"one.png", "one.png.rgba", false},
        {"rgba_masks.dds", "rgba_masks.dds.rgba", false},
        {"bgra.dds", "bgra.dds.pillow.rgba", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto texture = load(c.file);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->format, c.bgra ? RenderFormat::B8G8R8A8_UNORM : RenderFormat::R8G8B8A8_UNORM);
        std::vector<uint8_t> level0 = readLevels(*texture, 1, 4).at(0);
        if (c.bgra) {
            for (size_t i = 0; i < level0.size(); i += 4) {
                std::swap(level0[i], level0[i + 2]);
            }
        }
        EXPECT_EQ(level0, fixtureBytes(c.reference));
    }
}

TEST_F(TextureDecodingGpuTest, APackRgbaFileWithAFullChainLoadsEveryLevel) {
    auto texture = load("dx10_rgba8_mips.dds");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->mipmaps, 7u);
    std::vector<uint8_t> all;
    for (const auto& level : readLevels(*texture, 1, 4)) {
        all.insert(all.end(), level.begin(), level.end());
    }
    EXPECT_EQ(all, fixtureBytes("dx10_rgba8_mips.dds.rgba"));
}

// Largest channel difference between two RGBA8 images of the same size.
int largestDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int largest = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); i++) {
        largest = std::max(largest, std::abs(int(a[i]) - int(b[i])));
    }
    return largest;
}

TEST_F(TextureDecodingGpuTest, BlockFilesKeepTheirBlocksAndSampleAsTheReferenceDecoders) {
    struct Case {
        const char* file;
        RenderFormat format;
        uint32_t blockBytes;
    };
    const Case cases[] = {{"dxt1_mips.dds", RenderFormat::BC1_UNORM, 8}, {"dxt5_mips.dds", RenderFormat::BC3_UNORM, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto texture = load(c.file);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->format, c.format);
        ASSERT_EQ(texture->mipmaps, 7u);
        std::vector<uint8_t> blocks;
        for (const auto& level : readLevels(*texture, 4, c.blockBytes)) {
            blocks.insert(blocks.end(), level.begin(), level.end());
        }
        const std::vector<uint8_t> file = fixtureBytes(c.file);
        EXPECT_EQ(blocks, std::vector<uint8_t>(file.begin() + 128, file.end())) << "every level, block for block";

        const std::vector<uint8_t> sampled = sampleLevel0(*texture);
        const std::vector<uint8_t> pillow = fixtureBytes(std::string(c.file) + ".pillow.rgba");
        const std::vector<uint8_t> magick = fixtureBytes(std::string(c.file) + ".magick.rgba");
        ASSERT_EQ(sampled.size(), pillow.size());
        ASSERT_EQ(sampled.size(), magick.size());
        EXPECT_LE(largestDifference(sampled, pillow), 2);
        EXPECT_LE(largestDifference(sampled, magick), 2);
    }
}

TEST_F(TextureDecodingGpuTest, LowMipCacheLevelsReadBackAsTheFileHoldsThem) {
    // RGBA8 with two levels, BC1 with four (16 x 8 down to 2 x 1) and BC1 of 6 x 6, which needs
    // block textures of any extent, a capability lavapipe reports.
    ASSERT_TRUE(device->getCapabilities().unalignedBlockTextures);
    const std::vector<uint8_t> bytes = re64_test::makeLowMipCaches(R"({"pack": [
        {"width": 5, "height": 3, "dxgi": 28, "mips": 2, "path": "rgba.png"},
        {"width": 16, "height": 8, "dxgi": 71, "mips": 4, "path": "bc1.dds"},
        {"width": 6, "height": 6, "dxgi": 71, "mips": 3, "path": "odd.dds"}]})").at("pack");
    std::unordered_map<std::string, RE64::LowMipCacheTexture> textures;
    uint64_t memoryBytes = 0;
    std::unique_ptr<rhi::RenderBuffer> uploadBuffer;
    run([&](rhi::RenderCommandList& list) {
        ASSERT_TRUE(RE64::TextureCache::setLowMipCache(device.get(), &list, bytes.data(), bytes.size(), uploadBuffer,
                                                       textures, memoryBytes));
    });
    ASSERT_EQ(textures.size(), 3u);

    // The file's own entries, walked here by their headers: every level's rows, padding dropped.
    size_t at = 0;
    while (at < bytes.size()) {
        auto u32 = [&](size_t offset) {
            uint32_t value;
            std::memcpy(&value, bytes.data() + offset, 4);
            return value;
        };
        const uint32_t width = u32(at + 8), height = u32(at + 12), dxgi = u32(at + 16), mips = u32(at + 20);
        const uint32_t pathLength = u32(at + 24);
        const std::string path(bytes.begin() + long(at + 28 + 8 * mips), bytes.begin() + long(at + 28 + 8 * mips + pathLength));
        SCOPED_TRACE(path);
        const uint32_t block = dxgi == 71 ? 4 : 1;
        const uint32_t unit = dxgi == 71 ? 8 : 4;
        ASSERT_EQ(textures.count(path), 1u);
        const auto levels = readLevels(*textures.at(path).texture, block, unit);
        ASSERT_EQ(levels.size(), mips);
        const size_t pitchesAt = at + 28 + 4 * mips;
        at += 28 + 8 * mips + pathLength;
        for (uint32_t k = 0; k < mips; k++) {
            SCOPED_TRACE(k);
            at = (at + 511) / 512 * 512;
            const size_t pitch = u32(pitchesAt + 4 * k);
            const size_t rowBytes = size_t((std::max(1u, width >> k) + block - 1) / block) * unit;
            const size_t rows = (std::max(1u, height >> k) + block - 1) / block;
            std::vector<uint8_t> expected;
            for (size_t row = 0; row < rows; row++) {
                expected.insert(expected.end(), bytes.begin() + long(at + row * pitch),
                                bytes.begin() + long(at + row * pitch + rowBytes));
            }
            EXPECT_EQ(levels[k], expected);
            at += pitch * rows;
        }
    }
}

} // namespace
