// The texture records as the cache, the packs and the low-mip cache start them.

#include "re64/textures/file_system.hpp"
#include "re64/textures/low_mip_cache_texture.hpp"
#include "re64/textures/replacement_database.hpp"
#include "re64/textures/replacement_directory.hpp"
#include "re64/textures/replacement_resolved_path.hpp"
#include "re64/passes/texture.hpp"
#include "re64/textures/texture_upload.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

TEST(TextureRecords, ANewTextureIsZeroAndNotRetired) {
    const RE64::Texture texture;
    EXPECT_EQ(texture.creationFrame, 0u);
    EXPECT_EQ(texture.retiredEpoch, std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(texture.retiredEpoch, RE64::Texture::NotRetired);
    EXPECT_EQ(texture.texture, nullptr);
    EXPECT_EQ(texture.tmem, nullptr);
    EXPECT_EQ(texture.format, rhi::RenderFormat::UNKNOWN);
    EXPECT_EQ(texture.width, 0u);
    EXPECT_EQ(texture.height, 0u);
    EXPECT_EQ(texture.tlut, 0u);
    EXPECT_EQ(texture.loadTile, RE64::LoadTile{});
    EXPECT_EQ(texture.mipmaps, 0u);
    EXPECT_EQ(texture.memorySize, 0u);
    EXPECT_TRUE(texture.bytesTMEM.empty());
    EXPECT_FALSE(texture.decodeTMEM);
    EXPECT_FALSE(texture.opaque);
}

TEST(TextureRecords, UploadFieldsInOrder) {
    RE64::LoadTile tile;
    tile.siz = 2;
    const RE64::TextureUpload upload{7, 9, 32, 16, 2, tile, std::vector<uint8_t>(4096, 1), true};
    EXPECT_EQ(upload.hash, 7u);
    EXPECT_EQ(upload.creationFrame, 9u);
    EXPECT_EQ(upload.width, 32);
    EXPECT_EQ(upload.height, 16);
    EXPECT_EQ(upload.tlut, 2u);
    EXPECT_EQ(upload.loadTile, tile);
    EXPECT_EQ(upload.bytesTMEM.size(), 4096u);
    EXPECT_TRUE(upload.decodeTMEM);
}

TEST(TextureRecords, ReplacementEnumsHaveTheirStoredValues) {
    EXPECT_EQ(uint32_t(RE64::ReplacementOperation::Preload), 0u);
    EXPECT_EQ(uint32_t(RE64::ReplacementOperation::Stream), 1u);
    EXPECT_EQ(uint32_t(RE64::ReplacementOperation::Stall), 2u);
    EXPECT_EQ(uint32_t(RE64::ReplacementOperation::Auto), 3u);
    EXPECT_EQ(uint32_t(RE64::ReplacementShift::None), 0u);
    EXPECT_EQ(uint32_t(RE64::ReplacementShift::Half), 1u);
    EXPECT_EQ(uint32_t(RE64::ReplacementShift::Auto), 2u);
}

TEST(TextureRecords, ResolvedPathFieldsInOrder) {
    const RE64::ReplacementResolvedPath path{2,
                                             0x1234,
                                             "tex/a.dds",
                                             RE64::ReplacementOperation::Stream,
                                             RE64::ReplacementOperation::Auto,
                                             RE64::ReplacementShift::Half,
                                             RE64::ReplacementShift::Auto,
                                             true,
                                             16};
    EXPECT_EQ(path.directoryIndex, 2u);
    EXPECT_EQ(path.hash, 0x1234u);
    EXPECT_EQ(path.relativePath, "tex/a.dds");
    EXPECT_EQ(path.operation, RE64::ReplacementOperation::Stream);
    EXPECT_EQ(path.databaseOperation, RE64::ReplacementOperation::Auto);
    EXPECT_EQ(path.shift, RE64::ReplacementShift::Half);
    EXPECT_EQ(path.databaseShift, RE64::ReplacementShift::Auto);
    EXPECT_TRUE(path.preserveOriginalAlpha);
    EXPECT_EQ(path.horizontalCellWidth, 16u);
}

TEST(TextureRecords, ADatabaseEntryLeavesOperationAndShiftToThePack) {
    const RE64::ReplacementTexture entry;
    EXPECT_TRUE(entry.hashes.re64.empty());
    EXPECT_TRUE(entry.hashes.rice.empty());
    EXPECT_EQ(entry.operation, RE64::ReplacementOperation::Auto);
    EXPECT_EQ(entry.shift, RE64::ReplacementShift::Auto);
    EXPECT_FALSE(entry.preserveOriginalAlpha);
    EXPECT_EQ(entry.horizontalCellWidth, 0u);
}

TEST(TextureRecords, PackAndLowMipRecords) {
    const RE64::ReplacementDirectory pack{"packs/a.rtz", "", true};
    EXPECT_EQ(pack.path, std::filesystem::path("packs/a.rtz"));
    EXPECT_TRUE(pack.zipBasePath.empty());
    EXPECT_TRUE(pack.active);

    RE64::LowMipCacheTexture lowMip;
    EXPECT_EQ(lowMip.texture, nullptr);
    EXPECT_FALSE(lowMip.transitioned);
}

} // namespace
