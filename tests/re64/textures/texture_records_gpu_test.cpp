// The texture records own their GPU textures: a native texture's TMEM and colour textures, moved into
// a low-mip record and a pack's map, are destroyed with the record, before the device; the
// validation layer fails the test on any object left behind or destroyed twice.

#include "gpu_fixture.hpp"

#include "re64/textures/low_mip_cache_texture.hpp"
#include "re64/passes/texture.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <unordered_map>

namespace {

class TextureRecordsGpuTest : public rhi_test::GpuTest {
protected:
    void SetUp() override {
        rhi_test::GpuTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        device = renderInterface->createDevice("");
        ASSERT_NE(device, nullptr);
    }

    void TearDown() override { device.reset(); }

    std::unique_ptr<rhi::RenderTexture> makeTexture(rhi::RenderTextureDimension dimension, uint32_t width,
                                                    uint32_t height, rhi::RenderFormat format) {
        rhi::RenderTextureDesc desc;
        desc.dimension = dimension;
        desc.width = width;
        desc.height = height;
        desc.depth = 1;
        desc.mipLevels = 1;
        desc.arraySize = 1;
        desc.format = format;
        return device->createTexture(desc);
    }

    std::unique_ptr<rhi::RenderDevice> device;
};

TEST_F(TextureRecordsGpuTest, RecordsOwnTheirTexturesThroughMoves) {
    auto native = std::make_unique<RE64::Texture>();
    native->tmem = makeTexture(rhi::RenderTextureDimension::TEXTURE_1D, 4096, 1, rhi::RenderFormat::R8_UINT);
    native->texture = makeTexture(rhi::RenderTextureDimension::TEXTURE_2D, 32, 16, rhi::RenderFormat::R8G8B8A8_UNORM);
    ASSERT_NE(native->tmem, nullptr);
    ASSERT_NE(native->texture, nullptr);
    native->format = rhi::RenderFormat::R8G8B8A8_UNORM;
    native->width = 32;
    native->height = 16;
    native->bytesTMEM.assign(4096, 0x5A);
    native->decodeTMEM = true;
    const rhi::RenderTexture* tmem = native->tmem.get();

    // Moved into a low-mip record, then into a pack's map: one owner at a time.
    RE64::LowMipCacheTexture lowMip{std::move(native), false};
    std::unordered_map<std::string, RE64::LowMipCacheTexture> pack;
    pack.emplace("tex/a.dds", std::move(lowMip));
    EXPECT_EQ(lowMip.texture, nullptr);
    ASSERT_EQ(pack.size(), 1u);
    const RE64::Texture& kept = *pack.at("tex/a.dds").texture;
    EXPECT_EQ(kept.tmem.get(), tmem);
    EXPECT_EQ(kept.bytesTMEM.size(), 4096u);
    EXPECT_EQ(kept.retiredEpoch, RE64::Texture::NotRetired);

    pack.erase("tex/a.dds"); // destroys both textures while the device lives
    EXPECT_TRUE(pack.empty());
}

} // namespace
