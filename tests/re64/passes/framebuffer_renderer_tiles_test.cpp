// GPU tiles and the frame texture table on the recording driver: each draw-call tile kind as a
// table row worked by hand (tile copies, cached textures, replacements, atlases, original alpha),
// the missing references, shared descriptor indices and the table's capacity.
#include "framebuffer_renderer_support.hpp"
#include "texture_cache_map_double.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

namespace {

using fb_renderer_test::RecordingRaster;
using re64_test::TextureCacheMapDouble;

std::unique_ptr<rhi::RenderTexture> recordingTexture(rhi::RenderDevice& device, rhi::RenderTextureDimension dimension) {
    rhi::RenderTextureDesc desc;
    desc.dimension = dimension;
    desc.width = 8;
    desc.height = dimension == rhi::RenderTextureDimension::TEXTURE_1D ? 1 : 8;
    desc.depth = 1;
    desc.mipLevels = 1;
    desc.arraySize = 1;
    desc.format = dimension == rhi::RenderTextureDimension::TEXTURE_1D ? rhi::RenderFormat::R8_UINT
                                                                         : rhi::RenderFormat::R8G8B8A8_UNORM;
    return device.createTexture(desc);
}

// A native texture of `width` x `height` with a decoded and a raw-TMEM texture as asked.
std::unique_ptr<RE64::Texture> nativeTexture(uint32_t width, uint32_t height, bool decoded, bool tmem,
                                             uint8_t decodeTMEM = 0) {
    rhi::RenderDevice& device = *RecordingRaster::get().device;
    auto result = std::make_unique<RE64::Texture>();
    result->width = width;
    result->height = height;
    if (decoded) {
        result->texture = recordingTexture(device, rhi::RenderTextureDimension::TEXTURE_2D);
    }
    if (tmem) {
        result->tmem = recordingTexture(device, rhi::RenderTextureDimension::TEXTURE_1D);
    }
    result->decodeTMEM = decodeTMEM;
    return result;
}

std::unique_ptr<RE64::Texture> replacementTexture(uint32_t width, uint32_t height, uint32_t mipmaps) {
    auto result = nativeTexture(width, height, true, false);
    result->mipmaps = mipmaps;
    return result;
}

RE64::DrawCallTile cachedTile(uint64_t hash) {
    RE64::DrawCallTile tile;
    tile.valid = true;
    tile.textureHash = hash;
    tile.width = 32;
    tile.height = 16;
    return tile;
}

constexpr uint32_t flagBit(uint32_t n) { return 1u << n; }

// Every field of a GPU tile.
void expectGPUTile(const RE64::interop::GPUTile& actual, const RE64::interop::GPUTile& expected) {
    EXPECT_EQ(actual.ulScale.x, expected.ulScale.x);
    EXPECT_EQ(actual.ulScale.y, expected.ulScale.y);
    EXPECT_EQ(actual.tcScale.x, expected.tcScale.x);
    EXPECT_EQ(actual.tcScale.y, expected.tcScale.y);
    for (int axis = 0; axis < 2; axis++) {
        EXPECT_EQ(actual.texelShift[axis], expected.texelShift[axis]) << "axis " << axis;
        EXPECT_EQ(actual.texelMask[axis], expected.texelMask[axis]) << "axis " << axis;
    }
    EXPECT_EQ(actual.textureIndex, expected.textureIndex);
    EXPECT_EQ(actual.textureDimensions.x, expected.textureDimensions.x);
    EXPECT_EQ(actual.textureDimensions.y, expected.textureDimensions.y);
    EXPECT_EQ(actual.textureDimensions.z, expected.textureDimensions.z);
    EXPECT_EQ(actual.flags, expected.flags);
    EXPECT_EQ(actual.originalAlphaTextureIndex, expected.originalAlphaTextureIndex);
}

struct TileRow {
    const char* name;
    uint32_t nativeWidth, nativeHeight;
    uint32_t replacementWidth, replacementHeight, replacementMipmaps; // 0 width: none
    bool replacementFlag, preserveAlpha;
    uint32_t cellWidth;
    bool exceedsTMEM, uiAlphaScope;
    uint8_t decodeTMEM;
    // Expected.
    float tcScaleX, tcScaleY;
    float dimX, dimY, dimLevels;
    uint32_t flags;
    uint32_t originalAlphaIndex;
    std::vector<uint8_t> bindingKinds; // pending bindings in order, one per descriptor index
};

TEST(FramebufferRendererTiles, CachedTexturesAsWorked) {
    RecordingRaster& raster = RecordingRaster::get();
    const uint32_t cell16Levels = 2 << 17;  // c 16 x 4 = 64, width 128, 3 levels: 64/128 -> 32/64, stops at n - 1
    const uint32_t cell6Levels = 3 << 17;   // 24/128 -> 12/64 -> 6/32 -> 3/16: the odd cell stops it
    const TileRow rows[] = {
        {"native texture", 32, 16, 0, 0, 0, false, false, 0, false, false, 0, 1, 1, 32, 16, 1, 0, 0, {0}},
        {"native raw TMEM", 32, 16, 0, 0, 0, false, false, 0, true, false, 0, 1, 1, 32, 16, 1, flagBit(3), 0, {0}},
        {"replacement, one level", 32, 16, 128, 32, 1, true, false, 0, false, false, 0, 4, 2, 128, 32, 1,
         flagBit(1) | flagBit(5), 0, {0}},
        {"replacement with mipmaps, raw TMEM ignored", 32, 16, 64, 64, 4, false, false, 0, true, false, 0, 2, 4, 64, 64,
         4, flagBit(1) | flagBit(4), 0, {0}},
        {"atlas cell 16", 32, 16, 128, 64, 3, false, false, 16, false, false, 0, 4, 4, 128, 64, 3,
         flagBit(1) | flagBit(4) | (16u << 9) | cell16Levels, 0, {0}},
        {"atlas cell 6", 32, 16, 128, 64, 6, false, false, 6, false, false, 0, 4, 4, 128, 64, 6,
         flagBit(1) | flagBit(4) | (6u << 9) | cell6Levels, 0, {0}},
        {"atlas odd cell", 32, 16, 32, 16, 4, false, false, 5, false, false, 0, 1, 1, 32, 16, 4,
         flagBit(1) | flagBit(4) | (5u << 9), 0, {0}},
        {"atlas one level", 32, 16, 64, 32, 1, false, false, 8, false, false, 0, 2, 2, 64, 32, 1, flagBit(1) | (8u << 9), 0,
         {0}},
        {"original alpha, decoded", 32, 16, 64, 32, 1, false, true, 0, false, false, 0, 2, 2, 64, 32, 1,
         flagBit(1) | flagBit(6), 1, {0, 1}},
        {"original alpha, raw TMEM", 32, 16, 64, 32, 1, false, true, 0, true, false, 0, 2, 2, 64, 32, 1,
         flagBit(1) | flagBit(6) | flagBit(7), 1, {0, 2}},
        {"original alpha, decoded from TMEM by the shader", 32, 16, 64, 32, 1, false, true, 0, false, false, 1, 2, 2, 64,
         32, 1, flagBit(1) | flagBit(6) | flagBit(8), 0, {0}},
        {"original alpha, UI scope opts out", 32, 16, 64, 32, 1, false, true, 0, false, true, 0, 2, 2, 64, 32, 1,
         flagBit(1), 0, {0}},
    };
    for (const TileRow& row : rows) {
        SCOPED_TRACE(row.name);
        TextureCacheMapDouble cache;
        TextureCacheMapDouble::SlotSetup setup;
        setup.texture = nativeTexture(row.nativeWidth, row.nativeHeight, true, true, row.decodeTMEM);
        if (row.replacementWidth != 0) {
            setup.replacement = replacementTexture(row.replacementWidth, row.replacementHeight, row.replacementMipmaps);
        }
        setup.replacementFlag = row.replacementFlag;
        setup.preserveOriginalAlpha = row.preserveAlpha;
        setup.cellWidth = row.cellWidth;
        cache.addEmpty(0x1111); // slot 0, so that the row's slot is 1
        const uint32_t slot = cache.add(0xABCD, std::move(setup));

        RE64::FramebufferRenderer renderer(raster.worker.get(), &raster.library);
        renderer.updateTextureCache(cache);
        RE64::DrawCallTile tile = cachedTile(0xABCD);
        tile.exceedsTMEM = row.exceedsTMEM;
        tile.uiAlphaScope = row.uiAlphaScope;
        RE64::interop::GPUTile gpu;
        gpu.flags = 0xFFFFFFFF;
        gpu.originalAlphaTextureIndex = 0xFFFFFFFF;
        RE64::TextureTileUsage usage;
        RE64::FramebufferManager fbManager;
        renderer.createGPUTiles(&tile, 1, &gpu, fbManager, cache, 77, &usage);

        RE64::interop::GPUTile expected;
        expected.tcScale = RE64::float2(row.tcScaleX, row.tcScaleY);
        expected.ulScale = expected.tcScale;
        expected.texelMask[0] = expected.texelMask[1] = 0xFFFFFFFFu;
        expected.textureDimensions = RE64::float3(row.dimX, row.dimY, row.dimLevels);
        expected.flags = row.flags;
        expected.originalAlphaTextureIndex = row.originalAlphaIndex;
        expectGPUTile(gpu, expected);
        ASSERT_EQ(renderer.pendingBindings.size(), row.bindingKinds.size());
        for (size_t i = 0; i < row.bindingKinds.size(); i++) {
            EXPECT_EQ(renderer.pendingBindings[i].descriptorIndex, i);
            EXPECT_EQ(renderer.pendingBindings[i].textureSlot, slot);
            EXPECT_EQ(renderer.pendingBindings[i].kind, row.bindingKinds[i]);
        }
        EXPECT_EQ(usage.replacementTextures, row.replacementWidth != 0 ? 1u : 0u);
        EXPECT_EQ(usage.nativeTextures, row.replacementWidth != 0 ? 0u : 1u);
        EXPECT_EQ(usage.missingReferences, 0u);
        ASSERT_EQ(cache.uses().size(), 1u);
        EXPECT_EQ(cache.uses()[0], std::make_pair(uint64_t(0xABCD), uint64_t(77)));
    }
}

TEST(FramebufferRendererTiles, ReplacementsSwitchedOffSampleTheNativeTexture) {
    RecordingRaster& raster = RecordingRaster::get();
    TextureCacheMapDouble cache;
    TextureCacheMapDouble::SlotSetup setup;
    setup.texture = nativeTexture(32, 16, true, false);
    setup.replacement = replacementTexture(64, 32, 2);
    setup.preserveOriginalAlpha = true;
    cache.add(5, std::move(setup));
    cache.setReplacementsEnabled(false);
    RE64::FramebufferRenderer renderer(raster.worker.get(), &raster.library);
    renderer.updateTextureCache(cache);
    RE64::DrawCallTile tile = cachedTile(5);
    RE64::interop::GPUTile gpu;
    RE64::FramebufferManager fbManager;
    renderer.createGPUTiles(&tile, 1, &gpu, fbManager, cache, 1, nullptr);
    EXPECT_EQ(gpu.flags, 0u);
    EXPECT_EQ(gpu.textureDimensions.x, 32.0f);
    EXPECT_EQ(gpu.tcScale.x, 1.0f);
}

TEST(FramebufferRendererTiles, TileCopiesAsWorked) {
    RecordingRaster& raster = RecordingRaster::get();
    RE64::FramebufferManager fbManager;
    RE64::FramebufferManager::TileCopy& copy = fbManager.tileCopies[7];
    copy.id = 7;
    copy.texture = recordingTexture(*raster.device, rhi::RenderTextureDimension::TEXTURE_2D);
    copy.textureWidth = 64;
    copy.textureHeight = 32;
    copy.width = 32;
    copy.height = 24;
    copy.ulScaleS = true;
    copy.ulScaleT = false;
    copy.texelShift = {1, 0};
    copy.texelMask = {0x1F, 0xF};
    TextureCacheMapDouble cache;

    struct CopyRow {
        const char* name;
        uint8_t copyFlags;
        bool scaleS, scaleT;
        uint32_t flags;
        float ulX, ulY;
    };
    const CopyRow rows[] = {
        {"no copy flags, scaled across", 0x00, true, false, 0x07, 2.0f, 1.0f},
        {"bits 0 and 3, scaled down", 0x09, false, true, 0x0E, 1.0f, 3.0f},
        {"all five bits, both axes", 0x1F, true, true, 0x1E, 2.0f, 3.0f},
        {"bits above 4 are dropped", 0xE0, false, false, 0x07, 1.0f, 1.0f},
    };
    for (const CopyRow& row : rows) {
        SCOPED_TRACE(row.name);
        copy.ulScaleS = row.scaleS;
        copy.ulScaleT = row.scaleT;
        RE64::FramebufferRenderer renderer(raster.worker.get(), &raster.library);
        renderer.updateTextureCache(cache);
        RE64::DrawCallTile tile;
        tile.valid = true;
        tile.fromFramebuffer = true;
        tile.textureHash = 7;
        tile.width = 16;
        tile.height = 8;
        tile.copyFlags = row.copyFlags;
        RE64::interop::GPUTile gpu;
        RE64::TextureTileUsage usage;
        renderer.createGPUTiles(&tile, 1, &gpu, fbManager, cache, 3, &usage);
        RE64::interop::GPUTile expected;
        expected.tcScale = RE64::float2(2.0f, 3.0f);
        expected.ulScale = RE64::float2(row.ulX, row.ulY);
        expected.texelShift[0] = 1;
        expected.texelMask[0] = 0x1F;
        expected.texelMask[1] = 0xF;
        expected.textureDimensions = RE64::float3(64.0f, 32.0f, 1.0f);
        expected.flags = row.flags;
        expectGPUTile(gpu, expected);
        EXPECT_EQ(usage.tileCopies, 1u);
        ASSERT_EQ(renderer.tileCopyBarriers.size(), 1u);
        EXPECT_EQ(renderer.tileCopyBarriers[0].texture, copy.texture.get());
        EXPECT_EQ(renderer.tileCopyBarriers[0].layout, rhi::RenderTextureLayout::SHADER_READ);
        EXPECT_TRUE(renderer.pendingBindings.empty());
        EXPECT_TRUE(cache.uses().empty()) << "a tile copy never asks the texture cache";
    }
}

TEST(FramebufferRendererTiles, AnUnusedTileIsLeftUntouched) {
    RecordingRaster& raster = RecordingRaster::get();
    TextureCacheMapDouble cache;
    RE64::FramebufferRenderer renderer(raster.worker.get(), &raster.library);
    renderer.updateTextureCache(cache);
    RE64::DrawCallTile tile = cachedTile(0x999); // unknown, but not in use
    tile.valid = false;
    RE64::interop::GPUTile gpu;
    std::memset(static_cast<void*>(&gpu), 0x5A, sizeof(gpu));
    RE64::interop::GPUTile before = gpu;
    RE64::FramebufferManager fbManager;
    renderer.createGPUTiles(&tile, 1, &gpu, fbManager, cache, 1, nullptr);
    EXPECT_EQ(std::memcmp(&gpu, &before, sizeof(gpu)), 0);
    EXPECT_EQ(renderer.nextDescriptorIndex, 0u);
}

TEST(FramebufferRendererTiles, EachMissingReferenceIsCountedThenThrown) {
    RecordingRaster& raster = RecordingRaster::get();
    struct MissingRow {
        const char* name;
        RE64::DrawCallTile tile;
        std::string message;
        uint64_t counted;
    };
    RE64::DrawCallTile copyTile;
    copyTile.valid = true;
    copyTile.fromFramebuffer = true;
    copyTile.textureHash = 99;
    RE64::DrawCallTile alphaTile = cachedTile(40);
    const MissingRow rows[] = {
        {"tile copy", copyTile, "RE64 referenced framebuffer tile copy is missing: 99", 1},
        {"unknown hash", cachedTile(18446744073709551615ull),
         "RE64 referenced texture is missing from submission snapshot: 18446744073709551615", 1},
        {"slot added after the snapshot", cachedTile(30), "RE64 referenced texture is missing from submission snapshot: 30", 1},
        {"slot without a native texture", cachedTile(20), "RE64 referenced texture is missing from submission snapshot: 20", 1},
        {"original alpha without a decoded native texture", alphaTile,
         "RE64 original-alpha replacement has no native texture: 40", 0},
    };
    for (const MissingRow& row : rows) {
        SCOPED_TRACE(row.name);
        TextureCacheMapDouble cache;
        cache.addEmpty(20);
        TextureCacheMapDouble::SlotSetup setup;
        setup.texture = nativeTexture(16, 16, false, true);
        setup.replacement = replacementTexture(32, 32, 1);
        setup.preserveOriginalAlpha = true;
        cache.add(40, std::move(setup));
        RE64::FramebufferRenderer renderer(raster.worker.get(), &raster.library);
        renderer.updateTextureCache(cache);
        cache.add(30, {nativeTexture(8, 8, true, false)});
        RE64::interop::GPUTile gpu;
        RE64::TextureTileUsage usage;
        RE64::FramebufferManager fbManager;
        try {
            renderer.createGPUTiles(&row.tile, 1, &gpu, fbManager, cache, 1, &usage);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), row.message);
        }
        EXPECT_EQ(usage.missingReferences, row.counted);
        EXPECT_EQ(usage.nativeTextures + usage.replacementTextures + usage.tileCopies, 0u);
    }
}

TEST(FramebufferRendererTiles, SharedSlotsAndCopiesTakeOneIndexAndOneBarrier) {
    RecordingRaster& raster = RecordingRaster::get();
    TextureCacheMapDouble cache;
    cache.add(1, {nativeTexture(8, 8, true, false)});
    cache.add(2, {nativeTexture(8, 8, true, false)});
    RE64::FramebufferManager fbManager;
    RE64::FramebufferManager::TileCopy& copy = fbManager.tileCopies[5];
    copy.texture = recordingTexture(*raster.device, rhi::RenderTextureDimension::TEXTURE_2D);
    copy.width = copy.height = copy.textureWidth = copy.textureHeight = 8;
    RE64::DrawCallTile copyTile;
    copyTile.valid = true;
    copyTile.fromFramebuffer = true;
    copyTile.textureHash = 5;
    copyTile.width = copyTile.height = 8;

    const RE64::DrawCallTile tiles[] = {cachedTile(1), copyTile, cachedTile(2), cachedTile(1), copyTile};
    RE64::interop::GPUTile gpu[5];
    RE64::FramebufferRenderer renderer(raster.worker.get(), &raster.library);
    renderer.updateTextureCache(cache);
    RE64::TextureTileUsage usage;
    renderer.createGPUTiles(tiles, 5, gpu, fbManager, cache, 1, &usage);
    EXPECT_EQ(gpu[0].textureIndex, 0u);
    EXPECT_EQ(gpu[1].textureIndex, 1u);
    EXPECT_EQ(gpu[2].textureIndex, 2u);
    EXPECT_EQ(gpu[3].textureIndex, 0u);
    EXPECT_EQ(gpu[4].textureIndex, 1u);
    EXPECT_EQ(renderer.pendingBindings.size(), 2u);
    EXPECT_EQ(renderer.tileCopyBarriers.size(), 1u);
    EXPECT_EQ(renderer.dynamicViews.size(), 1u);
    EXPECT_EQ(renderer.nextDescriptorIndex, 3u);
    EXPECT_EQ(usage.nativeTextures, 3u);
    EXPECT_EQ(usage.tileCopies, 2u);

    // A count of 0 does nothing; a new frame's table starts again from 0.
    renderer.createGPUTiles(tiles, 0, gpu, fbManager, cache, 1, &usage);
    EXPECT_EQ(renderer.nextDescriptorIndex, 3u);
    renderer.updateTextureCache(cache);
    EXPECT_EQ(renderer.nextDescriptorIndex, 0u);
    EXPECT_TRUE(renderer.pendingBindings.empty());
    EXPECT_TRUE(renderer.tileCopyBarriers.empty());
}

TEST(FramebufferRendererTiles, TextureIndicesOfViewsAndTargets) {
    RecordingRaster& raster = RecordingRaster::get();
    TextureCacheMapDouble cache;
    RE64::FramebufferRenderer renderer(raster.worker.get(), &raster.library);
    renderer.updateTextureCache(cache);
    fb_renderer_test::Targets targets(raster, 16, 16);
    auto other = recordingTexture(*raster.device, rhi::RenderTextureDimension::TEXTURE_2D);
    rhi::RenderTextureViewDesc viewDesc;
    viewDesc.format = rhi::RenderFormat::R8G8B8A8_UNORM;
    viewDesc.dimension = rhi::RenderTextureViewDimension::TEXTURE_2D;
    viewDesc.mipLevels = 1;
    viewDesc.arraySize = 1;
    auto view = other->createTextureView(viewDesc);
    EXPECT_EQ(renderer.getTextureIndex(targets.color.get()), 0u);
    EXPECT_EQ(renderer.getTextureIndex(other.get(), nullptr), 1u);
    EXPECT_EQ(renderer.getTextureIndex(other.get(), view.get()), 2u);
    EXPECT_EQ(renderer.getTextureIndex(other.get(), nullptr), 1u);
    EXPECT_EQ(renderer.getTextureIndex(targets.color->getResolvedTexture(), targets.color->getResolvedTextureView()), 0u);
    ASSERT_EQ(renderer.dynamicViews.size(), 3u);
    EXPECT_EQ(renderer.dynamicViews[2].view, view.get());
    EXPECT_TRUE(renderer.tileCopyBarriers.empty()) << "only tile copies append barriers";
}

TEST(FramebufferRendererTiles, DescriptorIndexingCapacityIs8192) {
    RecordingRaster& raster = RecordingRaster::get();
    ASSERT_TRUE(raster.device->getCapabilities().descriptorIndexing);
    RE64::FramebufferRenderer renderer(raster.worker.get(), &raster.library);
    ASSERT_EQ(renderer.textureDescriptorCapacity(), 8192u);
    for (uint32_t i = 0; i < 8192; i++) {
        ASSERT_EQ(renderer.getDestinationIndex(), i);
    }
    try {
        renderer.getDestinationIndex();
        ADD_FAILURE() << "the 8193rd descriptor was handed out";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "RE64 submission exceeds texture descriptor capacity: 8192");
    }
    EXPECT_EQ(renderer.nextDescriptorIndex, 8192u) << "a refused index is not counted";
}

TEST(FramebufferRendererTiles, TheDoubleKeepsTheCachesReadContract) {
    TextureCacheMapDouble cache;
    const uint64_t first = cache.acquireTextureRead();
    const uint64_t second = cache.acquireTextureRead();
    EXPECT_EQ(second, first + 1);
    cache.releaseTextureRead(first);
    EXPECT_THROW(cache.releaseTextureRead(first), std::logic_error);
    cache.releaseTextureRead(second);
    EXPECT_EQ(cache.openReads(), 0u);
    // The framebuffer operations' lookups: the decoded native texture of a slot, none past them.
    const uint32_t slot = cache.add(3, {nativeTexture(4, 4, true, false)});
    EXPECT_EQ(cache.getTexture(slot), cache.texture(slot)->texture.get());
    EXPECT_EQ(cache.getTexture(slot + 1), nullptr);
    cache.setNextEpoch(UINT64_MAX);
    EXPECT_EQ(cache.acquireTextureRead(), UINT64_MAX);
    EXPECT_THROW(cache.acquireTextureRead(), std::overflow_error);
}

} // namespace
