// Readers holding read epochs while another thread publishes, evicts and collects: a reader touches
// every texture of its snapshot and every TMEM texture getTexture gives it after other threads
// retired them, so a texture freed too early is a use after free (AddressSanitizer) or a race with
// its destruction (ThreadSanitizer); the cache's destruction frees what is left (LeakSanitizer).

#include "texture_cache_support.hpp"
#include "texture_reads_support.hpp"

#include "re64/textures/texture_cache.hpp"

#include "recording/recording_device.hpp"
#include "recording/recording_resources.hpp"
#include "test_support/bounded_wait.hpp"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using RE64::Texture;
using RE64::TextureCache;

constexpr uint64_t Hashes = 24;
constexpr uint64_t ReadHashes = 12; // the others go unused and are evicted 8 frames after their load
constexpr uint64_t Frames = 300;
constexpr int Readers = 3;

TEST(TextureReadsThreads, ReadersKeepRetiredTexturesAliveWhileAnotherThreadEvicts) {
    rhi::RecordingDevice device;
    texture_cache_test::CacheRig rig{texture_cache_test::sharedQueueGPU()};
    TextureCache& cache = *rig.cache;
    std::atomic<bool> done{false};
    std::atomic<uint64_t> misread{0};
    std::atomic<uint64_t> reads{0};
    std::atomic<uint64_t> currentFrame{0};
    // Set while the evicting thread waits for every reader to close a read: without it the evicting
    // thread can run all its frames while the readers still hold their first epochs, and nothing it
    // retires is collected (so nothing recycled) before the end.
    std::atomic<bool> pacing{false};
    std::array<std::atomic<uint64_t>, Readers> rounds{};

    std::vector<std::thread> readers;
    for (int r = 0; r < Readers; r++) {
        readers.emplace_back([&, r] {
            RE64::TextureMapSnapshot snapshot;
            uint64_t round = 0;
            while (!done.load() || round < 8) {
                const uint64_t epoch = cache.acquireTextureRead();
                cache.copyTextureMap(snapshot);
                std::vector<const rhi::RenderTexture*> palettes;
                for (uint64_t hash = 1 + uint64_t(r); hash <= ReadHashes; hash += Readers) {
                    uint32_t index = 0;
                    // The slot may be evicted between the two calls (getTexture then gives null or the
                    // slot's next texture); whatever it gives is alive until the read is released.
                    if (cache.useTexture(hash, currentFrame.load(), index)) {
                        if (rhi::RenderTexture* palette = cache.getTexture(index)) {
                            palettes.push_back(palette);
                        }
                    }
                }
                // Hold the read across two of the evicting thread's frames, so that what it retires
                // meanwhile is touched afterwards.
                const uint64_t seen = currentFrame.load();
                dwg::test::wait_until([&] { return done.load() || pacing.load() || currentFrame.load() >= seen + 2; },
                                      "two frames of the evicting thread", std::chrono::milliseconds(0));
                for (const Texture* texture : snapshot.textures) {
                    if (texture != nullptr && (texture->bytesTMEM.size() != texture_reads_test::TMEMBytes ||
                                               texture->width != texture->bytesTMEM[0])) {
                        misread++;
                    }
                }
                for (const rhi::RenderTexture* palette : palettes) {
                    if (static_cast<const rhi::RecordingTexture*>(palette)->desc.width != texture_reads_test::TMEMBytes) {
                        misread++;
                    }
                }
                cache.releaseTextureRead(epoch);
                reads++;
                round++;
                rounds[size_t(r)]++;
            }
        });
    }

    // The graphics and upload threads' part, on one thread: a batch of textures per frame (half of
    // them from recycled storage), then the full sync's eviction.
    std::vector<uint64_t> evicted;
    uint64_t evictions = 0;
    for (uint64_t frame = 1; frame <= Frames; frame++) {
        currentFrame = frame;
        const uint64_t hash = 1 + frame % Hashes;
        const uint32_t width = uint32_t(8 + frame % 3 * 8);
        RE64::TextureUpload upload;
        upload.hash = hash;
        upload.width = int32_t(width);
        upload.height = 8;
        upload.bytesTMEM.assign(texture_reads_test::TMEMBytes, uint8_t(width));
        const uint64_t batch = cache.acquireTextureRead();
        std::unique_ptr<Texture> texture = cache.takeNativeTextureStorage(upload);
        if (texture == nullptr) {
            texture = texture_reads_test::nativeTexture(device, width, 8, false);
        }
        texture->bytesTMEM = upload.bytesTMEM;
        texture = cache.publishTexture(hash, frame, std::move(texture));
        cache.releaseTextureRead(batch);
        // A texture whose hash is still held was never published: it is simply dropped.
        texture.reset();
        if (cache.evict(frame, evicted)) {
            evictions++;
        }
        if (frame % 25 == 0) {
            std::array<uint64_t, Readers> before{};
            for (int r = 0; r < Readers; r++) {
                before[size_t(r)] = rounds[size_t(r)].load();
            }
            pacing = true;
            dwg::test::wait_until(
                [&] {
                    for (int r = 0; r < Readers; r++) {
                        if (rounds[size_t(r)].load() == before[size_t(r)]) {
                            return false;
                        }
                    }
                    return true;
                },
                "every reader closing a read", std::chrono::milliseconds(0));
            pacing = false;
        }
    }
    done = true;
    for (std::thread& reader : readers) {
        reader.join();
    }

    EXPECT_EQ(misread.load(), 0u);
    EXPECT_GE(reads.load(), uint64_t(Readers) * 8);
    EXPECT_GT(evictions, 0u);
    const TextureCache::TextureLifetimeState lifetime = cache.textureLifetimeState();
    EXPECT_TRUE(lifetime.openReadEpochs.empty());
    // With every epoch closed, the last collection left nothing retired.
    EXPECT_TRUE(lifetime.retiredTextures.empty());
    EXPECT_GT(lifetime.reusedNativeTextures, 0u);
}

// One slot given to two hashes in turn as fast as eviction frees it, while a reader looks one of them
// up: the lookup and the texture it gives come from one state of the map, so the texture is that
// hash's (its TMEM texture's width tells whose) or none, never the other hash's.
TEST(TextureReadsThreads, ALookupNeverGivesTheTextureOfTheHashThatTookTheSlotNext) {
    rhi::RecordingDevice device;
    texture_cache_test::CacheRig rig{texture_cache_test::sharedQueueGPU()};
    TextureCache& cache = *rig.cache;
    constexpr uint64_t Looked = 0x10, Other = 0x20;
    constexpr uint32_t LookedWidth = 1000, OtherWidth = 2000; // of their TMEM textures
    constexpr uint64_t Turns = 50000;
    constexpr int LookupReaders = 2;
    std::atomic<bool> done{false};
    std::atomic<uint64_t> found{0};
    std::atomic<uint64_t> misread{0};

    std::vector<std::thread> readers;
    for (int r = 0; r < LookupReaders; r++) {
        readers.emplace_back([&] {
            while (!done.load()) {
                const uint64_t epoch = cache.acquireTextureRead();
                // Frame 0: the lookup never keeps the slot from its eviction.
                if (const rhi::RenderTexture* texture = cache.useTextureResource(Looked, 0)) {
                    found++;
                    if (static_cast<const rhi::RecordingTexture*>(texture)->desc.width != LookedWidth) {
                        misread++;
                    }
                }
                cache.releaseTextureRead(epoch);
            }
        });
    }

    std::vector<uint64_t> evicted;
    uint64_t frame = 1;
    for (uint64_t turn = 0; turn < Turns; turn++) {
        const bool looked = turn % 2 == 0;
        auto texture = std::make_unique<Texture>();
        rhi::RenderTextureDesc desc =
            rhi_test::makeTexture(rhi::RenderTextureDimension::TEXTURE_1D, 1, 1, 0, rhi::RenderFormat::R8_UINT);
        desc.width = looked ? LookedWidth : OtherWidth;
        texture->tmem = device.createTexture(desc);
        texture_reads_test::publish(cache, looked ? Looked : Other, frame, std::move(texture));
        frame += 8; // the slot's whole keep time: the next eviction frees it
        cache.evict(frame, evicted);
        if (evicted.size() != 1u) {
            ADD_FAILURE() << "turn " << turn << " freed " << evicted.size() << " slots";
            break;
        }
    }
    done = true;
    for (std::thread& reader : readers) {
        reader.join();
    }

    EXPECT_EQ(misread.load(), 0u) << "of " << found.load() << " lookups that found the hash";
    EXPECT_GT(found.load(), 0u);
}

} // namespace
