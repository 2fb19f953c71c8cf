// The texture cache's upload thread on the software rasteriser, validation on (with its
// synchronisation checks): one batch mixing decoded loads of several formats, a raw load and an empty
// texture, laid into TMEM by the RDP's own load operations; the decoded textures read back equal to
// the CPU reader of raw TMEM, the TMEM textures hold the loads' bytes (all 4096 of them zeros for an
// empty texture, which the decode pass also reads as zeros), and the cache's destruction leaves
// nothing behind. Replacements from a zip pack written at test time, one streamed and one loaded on
// the upload thread, read back with the pack images' texels; a pack set loaded by the loader (a folder
// and a zip pack, a preload among them) read back, then cleared to nothing; an image added to a
// folder pack's database while the game runs read back in its load's slot.

#include "texture_cache_support.hpp"
#include "texture_pack_support.hpp"
#include "tmem_loads.hpp"

#include "gpu_fixture.hpp"

#include "re64/gpu/render_worker.hpp"
#include "re64/passes/texel_formats.hpp"
#include "re64/textures/texture_cache.hpp"

#include "test_support/files.hpp"
#include "test_support/run_program.hpp"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace texture_cache_gpu_test {

using RE64::Texture;
using RE64::TextureCache;
using re64_test::TMEMLoads;
namespace TF = RE64::TexelFormats;

constexpr uint8_t RGBA = 0, YUV = 1, CI = 2, IA = 3, I = 4;
constexpr uint8_t Siz4 = 0, Siz8 = 1, Siz16 = 2, Siz32 = 3;
constexpr uint32_t PaletteRGBA = 0x8000, PaletteIA = 0xC000;
constexpr uint32_t TextureAddress = 0x100000;
constexpr uint32_t PaletteAddress = 0x200000;

// One load of the batch.
struct Case {
    const char* name;
    uint8_t fmt, siz;
    uint32_t width, height;
    uint32_t tlut;
    uint8_t palette;
    bool decode = true;
    bool empty = false;
};

struct Queued {
    Case load;
    uint64_t hash;
    RE64::LoadTile tile;
    std::vector<uint8_t> tmem; // empty for the empty texture
};

class TextureCacheGpuTest : public rhi_test::GpuTest {
protected:
    static void SetUpTestSuite() {
        // Hazards between the batch's copies, barriers and dispatches are reported as errors too.
        setenv("VK_LAYER_ENABLES", "VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT", 0);
        rhi_test::GpuTest::SetUpTestSuite();
    }

    void SetUp() override {
        rhi_test::GpuTest::SetUp();
        // Kept mapped after the instance goes: the layer's state is reachable from its globals, which
        // the leak checker only scans while the library is mapped.
        dlopen("libVkLayer_khronos_validation.so", RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        device = renderInterface->createDevice("");
        ASSERT_NE(device, nullptr);
        library = std::make_unique<RE64::ShaderLibrary>(false, false);
        library->setupCommonShaders(*renderInterface, *device);
        workers = std::make_unique<texture_cache_test::CacheWorkers>(device.get());
        cache = workers->makeCache(*library);
    }

    void TearDown() override {
        cache.reset();
        workers.reset();
        library.reset();
        device.reset();
    }

    // Copies `texture` (in the shader-read layout) into host memory on a queue of the test's own.
    // Uploads an 8 x 8 16-bit decoded load per hash, every TMEM byte `fill`, and waits until they
    // are published.
    void uploadFilled(std::initializer_list<uint64_t> hashes, uint8_t fill) {
        RE64::LoadTile tile;
        tile.siz = Siz16;
        tile.line = 2;
        const std::vector<uint8_t> bytes(TextureCache::TMEMBytes, fill);
        for (uint64_t hash : hashes) {
            cache->queueGPUUploadTMEM(hash, 1, bytes.data(), int32_t(bytes.size()), 8, 8, 0, tile, true);
        }
        texture_cache_test::waitForUploads(*cache);
    }
    std::vector<uint8_t> readBack(rhi::RenderTexture* texture, rhi::RenderFormat format, uint32_t width,
                                  uint32_t height, uint32_t texelBytes) {
        const size_t size = size_t(width) * height * texelBytes;
        auto buffer = device->createBuffer({size, rhi::RenderHeapType::READBACK, rhi::RenderBufferFlag::NONE, false});
        auto queue = device->createCommandQueue(rhi::RenderCommandListType::DIRECT);
        auto list = queue->createCommandList();
        list->begin();
        const rhi::RenderTextureBarrier toSource{texture, rhi::RenderTextureLayout::COPY_SOURCE};
        list->barriers(rhi::RenderBarrierStage::COPY, nullptr, 0, &toSource, 1);
        list->copyTextureRegion(
            rhi::RenderTextureCopyLocation::PlacedFootprint(buffer.get(), format, width, height, 1, width),
            rhi::RenderTextureCopyLocation::Subresource(texture));
        const rhi::RenderTextureBarrier back{texture, rhi::RenderTextureLayout::SHADER_READ};
        list->barriers(rhi::RenderBarrierStage::COMPUTE, nullptr, 0, &back, 1);
        list->end();
        auto fence = device->createCommandFence();
        const rhi::RenderCommandList* lists[] = {list.get()};
        EXPECT_NE(queue->executeCommandLists(lists, 1, nullptr, nullptr, 0, nullptr, 0, fence.get()), 0u);
        queue->waitForCommandFence(fence.get());
        std::vector<uint8_t> bytes(size);
        const rhi::RenderRange all{0, size};
        std::memcpy(bytes.data(), buffer->map(0, &all), size);
        const rhi::RenderRange none{0, 0};
        buffer->unmap(0, &none);
        return bytes;
    }

    const Texture* published(uint64_t hash) {
        const auto slot = cache->findTextureSlot(hash);
        return slot ? slot->texture : nullptr;
    }
    // The replacement in the slot of `hash`; null for none, and a failure for no slot.
    RE64::Texture* replacementOf(uint64_t hash) {
        const auto slot = cache->findTextureSlot(hash);
        EXPECT_TRUE(slot.has_value()) << "no slot holds " << hash;
        return slot ? slot->replacement : nullptr;
    }

    std::unique_ptr<rhi::RenderDevice> device;
    std::unique_ptr<RE64::ShaderLibrary> library;
    std::unique_ptr<texture_cache_test::CacheWorkers> workers;
    std::unique_ptr<TextureCache> cache;
};

// TMEM words a row of `width` texels of `siz` takes (32-bit texels: in each half).
uint16_t rowWords(uint8_t siz, uint32_t width) {
    const uint32_t bytes = siz == Siz32 ? width * 2 : ((width << siz) + 1) / 2;
    return uint16_t((bytes + 7) / 8);
}

Queued load(TMEMLoads& loads, const Case& c, uint64_t hash) {
    Queued queued{c, hash, {}, {}};
    const uint16_t line = rowWords(c.siz, c.width);
    if (c.empty) {
        queued.tile = TMEMLoads::tileLoad(c.fmt, c.siz, line, 16, c.width, c.height);
        return queued;
    }
    loads.fillTMEM(0);
    const uint32_t rowBytes = c.siz == Siz32 ? c.width * 4 : ((c.width << c.siz) + 1) / 2;
    loads.image().fillPattern(TextureAddress, rowBytes * c.height + 64, uint32_t(hash));
    queued.tile = TMEMLoads::tileLoad(c.fmt, c.siz, line, 16, c.width, c.height);
    loads.loadTile(queued.tile, {TextureAddress, c.fmt, c.siz, uint16_t(c.width)});
    if (c.tlut != 0) {
        const uint32_t entries = c.siz == Siz4 ? 16 : 256;
        loads.image().fillPattern(PaletteAddress, entries * 2, uint32_t(hash) ^ 0x5A5A);
        const uint16_t tmem = uint16_t(256 + (c.siz == Siz4 ? c.palette * 16 : 0));
        loads.loadTLUT(TMEMLoads::tlutLoad(tmem, entries), {PaletteAddress, RGBA, Siz16, uint16_t(entries)});
    }
    queued.tile.palette = c.palette;
    queued.tmem.assign(loads.tmem().begin(), loads.tmem().end());
    return queued;
}

TEST_F(TextureCacheGpuTest, AMixedBatchDecodesAsTheCpuReaderReadsTheLoads) {
    const std::vector<Case> cases = {
        {"RGBA 16, 8 x 4", RGBA, Siz16, 8, 4, 0, 0},
        {"RGBA 32, 5 x 3", RGBA, Siz32, 5, 3, 0, 0},
        {"IA 8, 16 x 3", IA, Siz8, 16, 3, 0, 0},
        {"I 4, 9 x 5", I, Siz4, 9, 5, 0, 0},
        {"CI 4, RGBA palette 3, 8 x 4", CI, Siz4, 8, 4, PaletteRGBA, 3},
        {"CI 8, IA palette, 5 x 3", CI, Siz8, 5, 3, PaletteIA, 0},
        {"YUV 16, 8 x 2", YUV, Siz16, 8, 2, 0, 0},
        {"IA 16 raw, 4 x 4", IA, Siz16, 4, 4, 0, 0, false},
        {"empty", RGBA, Siz16, 4, 4, 0, 0, false, true},
        // The decode pass reads the empty texture's TMEM as it reads any: 4096 bytes of zeros.
        {"empty, decoded as I 8", I, Siz8, 8, 8, 0, 0, true, true},
    };
    TMEMLoads loads;
    std::vector<Queued> queued;
    for (size_t i = 0; i < cases.size(); i++) {
        queued.push_back(load(loads, cases[i], 100 + i));
    }
    const std::vector<uint8_t> pause(TextureCache::TMEMBytes, 0);
    texture_cache_test::queueAsOneBatch(
        *cache,
        [&] { cache->queueGPUUploadTMEM(1, 1, pause.data(), int32_t(pause.size()), 4, 4, 0, {}, false); },
        [&] {
            for (const Queued& q : queued) {
                cache->queueGPUUploadTMEM(q.hash, 1, q.tmem.empty() ? nullptr : q.tmem.data(), int32_t(q.tmem.size()),
                                          int32_t(q.load.width), int32_t(q.load.height), q.load.tlut, q.tile,
                                          q.load.decode);
            }
        });
    for (const Queued& q : queued) {
        SCOPED_TRACE(q.load.name);
        const Texture* texture = published(q.hash);
        ASSERT_NE(texture, nullptr);
        const std::vector<uint8_t> expectedTMEM =
            q.tmem.empty() ? std::vector<uint8_t>(TextureCache::TMEMBytes, 0) : q.tmem;
        const std::vector<uint8_t> tmem =
            readBack(texture->tmem.get(), rhi::RenderFormat::R8_UINT, TextureCache::TMEMBytes, 1, 1);
        EXPECT_EQ(tmem, expectedTMEM);
        if (!q.load.decode) {
            EXPECT_EQ(texture->texture, nullptr);
            continue;
        }
        const std::vector<uint8_t> rgba = readBack(texture->texture.get(), rhi::RenderFormat::R8G8B8A8_UNORM,
                                                   q.load.width, q.load.height, 4);
        const TF::TMEMTile tile{q.tile.fmt, q.tile.siz, uint32_t(q.tile.line) * 8, uint32_t(q.tile.tmem) * 8,
                                q.tile.palette};
        uint32_t differences = 0;
        for (uint32_t y = 0; y < q.load.height; y++) {
            for (uint32_t x = 0; x < q.load.width; x++) {
                const TF::Color color = TF::readTMEMTexel(expectedTMEM.data(), expectedTMEM.size(), tile,
                                                          (q.load.tlut >> 14) & 3, int32_t(x), int32_t(y));
                for (int c = 0; c < 4; c++) {
                    const uint8_t expected = uint8_t(std::lround(color[c] * 255.0f));
                    differences += rgba[(size_t(y) * q.load.width + x) * 4 + c] != expected ? 1 : 0;
                }
            }
        }
        EXPECT_EQ(differences, 0u);
    }
}

// The RGBA8 texels of the test packs' image `seed`, row by row.
std::vector<uint8_t> imageTexels(uint32_t width, uint32_t height, uint32_t seed) {
    std::vector<uint8_t> texels;
    for (uint32_t y = 0; y < height; y++) {
        for (uint32_t x = 0; x < width; x++) {
            const auto texel = texture_pack_test::texelOf(seed, x, y);
            texels.insert(texels.end(), texel.begin(), texel.end());
        }
    }
    return texels;
}

TEST_F(TextureCacheGpuTest, ReplacementsFromAZipPackReadBackAsTheirImages) {
    constexpr uint64_t Streamed = 0x5001, Stalled = 0x5002;
    dwg::test::TempFolder folder("re64-gpu-pack");
    const std::filesystem::path source = folder.path() / "pack";
    texture_pack_test::writeDatabase(source, {{Streamed, "s/image", "stream"}, {Stalled, "t/image", "stall"}});
    texture_pack_test::writeFile(source / "s/image.png", texture_pack_test::pngImage(16, 8, 1));
    texture_pack_test::writeFile(source / "t/image.dds", texture_pack_test::ddsImage(8, 16, 2));
    const std::filesystem::path zip = folder.path() / "pack.rtz";
    const dwg::test::ProgramResult zipped =
        dwg::test::run_program({DWG_PYTHON3, RE64_MAKE_PACK_ZIP, source.string(), zip.string(), "deflated"});
    ASSERT_TRUE(zipped.exited && zipped.status == 0) << zipped.err;
    texture_pack_test::installPacks(*cache, {{zip, "", true}});
    cache->setReplacementPoolMaxSize(uint64_t(1) << 30);

    uploadFilled({Streamed, Stalled}, 0x11);
    auto rested = std::async(std::launch::async, [&] { cache->waitForAllStreamThreads(false); });
    dwg::test::wait_for_future(rested, "the stream threads to rest");
    texture_cache_test::waitForIdle(*cache);

    struct Expected {
        uint64_t hash;
        uint32_t width, height, seed;
    };
    for (const Expected& e : {Expected{Streamed, 16, 8, 1}, Expected{Stalled, 8, 16, 2}}) {
        SCOPED_TRACE(e.hash);
        RE64::Texture* replacement = replacementOf(e.hash);
        ASSERT_NE(replacement, nullptr);
        ASSERT_EQ(replacement->width, e.width);
        ASSERT_EQ(replacement->height, e.height);
        const std::vector<uint8_t> texels =
            readBack(replacement->texture.get(), rhi::RenderFormat::R8G8B8A8_UNORM, e.width, e.height, 4);
        EXPECT_EQ(texels, imageTexels(e.width, e.height, e.seed));
    }
}

TEST_F(TextureCacheGpuTest, APackSetLoadedByTheLoaderReadsBackAndClearsToNothing) {
    constexpr uint64_t Both = 0x6001, Preloaded = 0x6002;
    dwg::test::TempFolder folder("re64-gpu-pack-set");
    const std::filesystem::path loose = folder.path() / "loose";
    texture_pack_test::writeDatabase(loose, {{Both, "a/both", "stall"}});
    texture_pack_test::writeFile(loose / "a/both.png", texture_pack_test::pngImage(8, 8, 3));
    const std::filesystem::path source = folder.path() / "zipped";
    texture_pack_test::writeDatabase(source, {{Both, "b/both", "stall"}, {Preloaded, "p/pre", "preload"}});
    texture_pack_test::writeFile(source / "b/both.dds", texture_pack_test::ddsImage(16, 16, 4));
    texture_pack_test::writeFile(source / "p/pre.png", texture_pack_test::pngImage(8, 8, 5));
    const std::filesystem::path zip = folder.path() / "zipped.rtz";
    const dwg::test::ProgramResult zipped =
        dwg::test::run_program({DWG_PYTHON3, RE64_MAKE_PACK_ZIP, source.string(), zip.string(), "deflated"});
    ASSERT_TRUE(zipped.exited && zipped.status == 0) << zipped.err;
    ASSERT_TRUE(cache->loadReplacementDirectories({{loose, "", true}, {zip, "", true}}))
        << cache->replacementLoadError();
    cache->setReplacementPoolMaxSize(uint64_t(1) << 30);

    uploadFilled({Both}, 0x22);
    auto rested = std::async(std::launch::async, [&] { cache->waitForAllStreamThreads(false); });
    dwg::test::wait_for_future(rested, "the stream threads to rest");
    texture_cache_test::waitForIdle(*cache);

    RE64::Texture* replacement = replacementOf(Both);
    RE64::Texture* preload = nullptr;
    cache->readReplacementMap([&](const RE64::ReplacementMap& map) {
        preload = map.getFromRelativePath(1, "p/pre.png");
        ASSERT_NE(preload, nullptr) << "the preload arrived";
        EXPECT_FALSE(map.isPooled(preload)) << "resident";
    });
    ASSERT_NE(preload, nullptr);
    struct Expected {
        RE64::Texture* texture;
        uint32_t size, seed;
    };
    for (const Expected& e : {Expected{replacement, 16, 4}, Expected{preload, 8, 5}}) {
        SCOPED_TRACE(e.seed);
        ASSERT_NE(e.texture, nullptr);
        ASSERT_EQ(e.texture->width, e.size) << "the zip pack, the later one, supplies";
        const std::vector<uint8_t> texels =
            readBack(e.texture->texture.get(), rhi::RenderFormat::R8G8B8A8_UNORM, e.size, e.size, 4);
        EXPECT_EQ(texels, imageTexels(e.size, e.size, e.seed));
    }

    cache->clearReplacementDirectories();
    EXPECT_TRUE(cache->textureLifetimeState().retiredTextures.empty()) << "every pack texture was destroyed";
    cache->readReplacementMap([](const RE64::ReplacementMap& map) {
        EXPECT_TRUE(map.loadedTextures.empty());
        EXPECT_TRUE(map.directories.empty());
    });
    EXPECT_EQ(replacementOf(Both), nullptr);
}

TEST_F(TextureCacheGpuTest, AReplacementAddedToThePackReadsBackInItsSlot) {
    constexpr uint64_t Listed = 0x7001, Added = 0x7002;
    dwg::test::TempFolder folder("re64-gpu-pack-edit");
    const std::filesystem::path pack = folder.path() / "pack";
    texture_pack_test::writeDatabase(pack, {{Listed, "l/listed", "stall"}});
    texture_pack_test::writeFile(pack / "l/listed.png", texture_pack_test::pngImage(8, 8, 6));
    texture_pack_test::writeFile(pack / "textures/a.png", texture_pack_test::pngImage(16, 8, 7));
    texture_pack_test::installPacks(*cache, {{pack, "", true}});
    cache->setReplacementPoolMaxSize(uint64_t(1) << 30);

    uploadFilled({Added}, 0x33);
    texture_cache_test::waitForIdle(*cache);
    ASSERT_TRUE(cache->addReplacement(Added, "textures\\a.png", RE64::ReplacementShift::None));
    texture_cache_test::waitForIdle(*cache); // the next pass takes the image and installs it

    RE64::Texture* replacement = replacementOf(Added);
    ASSERT_NE(replacement, nullptr);
    ASSERT_EQ(replacement->width, 16u);
    ASSERT_EQ(replacement->height, 8u);
    EXPECT_EQ(readBack(replacement->texture.get(), rhi::RenderFormat::R8G8B8A8_UNORM, 16, 8, 4),
              imageTexels(16, 8, 7));
}

} // namespace texture_cache_gpu_test
