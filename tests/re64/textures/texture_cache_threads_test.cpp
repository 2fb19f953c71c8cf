// The texture cache's three kinds of thread at once: the graphics thread queueing uploads, waiting
// for them and evicting at its full syncs; a render thread holding read epochs across the frames while
// it looks textures up and touches what it got; and the upload thread publishing batches into the
// map from recycled storage. A texture freed or recycled under a reader is a use after free
// (AddressSanitizer) or a race (ThreadSanitizer).

#include "texture_cache_support.hpp"

#include "re64/textures/texture_cache.hpp"

#include "recording/recording_resources.hpp"
#include "test_support/bounded_wait.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace texture_cache_threads_test {

using RE64::LoadTile;
using RE64::Texture;
using RE64::TextureCache;

constexpr uint64_t Frames = 60;
constexpr uint64_t UploadsPerFrame = 3;
constexpr uint64_t ReadBack = 6; // the reader looks up the hashes of the last frames

// Texel widths of the three uploads of a frame: decoded ones of two sizes and a raw one.
int32_t widthOf(uint64_t hash) {
    return int32_t(8 + hash % 3 * 8);
}

TEST(TextureCacheThreads, AQueueingThreadAReaderHoldingEpochsAndTheUploadThread) {
    texture_cache_test::CacheRig rig(texture_cache_test::sharedQueueGPU());
    TextureCache& cache = *rig.cache;
    std::atomic<uint64_t> currentFrame{0};
    std::atomic<bool> done{false};
    std::atomic<uint64_t> misread{0};
    std::atomic<uint64_t> found{0};

    std::thread reader([&] {
        RE64::TextureMapSnapshot snapshot;
        uint64_t rounds = 0;
        while (!done.load() || rounds < 4) {
            const uint64_t epoch = cache.acquireTextureRead();
            cache.copyTextureMap(snapshot);
            const uint64_t frame = currentFrame.load();
            std::vector<const rhi::RenderTexture*> tmem;
            const uint64_t first = frame > ReadBack ? (frame - ReadBack) * UploadsPerFrame : 0;
            for (uint64_t hash = first; hash < (frame + 1) * UploadsPerFrame; hash++) {
                uint32_t index = 0;
                if (cache.useTexture(hash, frame, index)) {
                    found++;
                    if (rhi::RenderTexture* texture = cache.getTexture(index)) {
                        tmem.push_back(texture);
                    }
                }
            }
            // Across a frame of the graphics thread, so that what it evicts meanwhile is touched after.
            dwg::test::wait_until([&] { return done.load() || currentFrame.load() > frame; },
                                  "a frame of the graphics thread", std::chrono::milliseconds(0));
            for (const Texture* texture : snapshot.textures) {
                if (texture != nullptr && (texture->bytesTMEM.size() != TextureCache::TMEMBytes ||
                                           texture->bytesTMEM[0] != uint8_t(texture->width))) {
                    misread++;
                }
            }
            for (const rhi::RenderTexture* texture : tmem) {
                if (static_cast<const rhi::RecordingTexture*>(texture)->desc.width != TextureCache::TMEMBytes) {
                    misread++;
                }
            }
            cache.releaseTextureRead(epoch);
            rounds++;
        }
    });

    // The graphics thread: a few loads a frame, the full sync's wait and eviction.
    std::vector<uint64_t> evicted;
    uint64_t evictedCount = 0;
    LoadTile tile;
    tile.siz = 2;
    tile.line = 4;
    for (uint64_t frame = 1; frame <= Frames; frame++) {
        for (uint64_t i = 0; i < UploadsPerFrame; i++) {
            const uint64_t hash = frame * UploadsPerFrame + i;
            std::vector<uint8_t> bytes(TextureCache::TMEMBytes, uint8_t(widthOf(hash)));
            cache.queueGPUUploadTMEM(hash, frame, bytes.data(), int32_t(bytes.size()), widthOf(hash), 8, 0, tile,
                                     i != 2);
        }
        texture_cache_test::waitForUploads(cache);
        currentFrame = frame;
        cache.evict(frame, evicted);
        evictedCount += evicted.size();
    }
    done = true;
    reader.join();
    texture_cache_test::waitForIdle(cache);

    EXPECT_EQ(misread.load(), 0u);
    EXPECT_GT(found.load(), 0u);
    EXPECT_GT(evictedCount, 0u);
    const RE64::TextureCache::TextureLifetimeState lifetime = cache.textureLifetimeState();
    EXPECT_TRUE(lifetime.openReadEpochs.empty());
    EXPECT_GT(lifetime.reusedNativeTextures, 0u) << "re-uploads took recycled storage";
}

} // namespace texture_cache_threads_test
