// The texture cache's reading side on the recording driver: read epochs keeping retired textures
// alive, the recycle slots and their budget, the recycled storage taken for uploads, the lookups and
// the lifetime counters the profiler receives.

#include "texture_cache_probe.hpp"
#include "texture_cache_support.hpp"
#include "texture_reads_support.hpp"

#include "re64/texture_cache.hpp"

#include "recorder_double.hpp"
#include "recording/recording_device.hpp"
#include "test_support/bounded_wait.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using RE64::Texture;
using RE64::TextureCache;
using texture_reads_test::nativeTexture;
using texture_reads_test::publish;
using texture_reads_test::replacementTexture;
using texture_reads_test::retire;

constexpr uint64_t Budget = TextureCache::RecycleBudgetBytes;

class TextureReadsTest : public testing::Test {
protected:
    TextureReadsTest() { RE64::PerformanceProfiler::installRecorder(&recorder); }
    ~TextureReadsTest() override { RE64::PerformanceProfiler::installRecorder(nullptr); }

    size_t recycledCount() {
        std::lock_guard lock(RE64::TextureCacheProbe::textureMapMutex(cache));
        return size_t(std::count_if(RE64::TextureCacheProbe::recycledTextures(cache).begin(),
                                    RE64::TextureCacheProbe::recycledTextures(cache).end(),
                                    [](const auto& slot) { return slot != nullptr; }));
    }
    std::vector<Texture*> retired() {
        std::lock_guard lock(RE64::TextureCacheProbe::textureMapMutex(cache));
        return RE64::TextureCacheProbe::textureMap(cache).evictedTextures;
    }
    std::vector<uint64_t> openEpochs() {
        std::lock_guard lock(RE64::TextureCacheProbe::textureMapMutex(cache));
        return RE64::TextureCacheProbe::activeReadEpochs(cache);
    }
    bool inRecycleSlot(const Texture* texture) {
        std::lock_guard lock(RE64::TextureCacheProbe::textureMapMutex(cache));
        return std::any_of(RE64::TextureCacheProbe::recycledTextures(cache).begin(),
                           RE64::TextureCacheProbe::recycledTextures(cache).end(),
                           [&](const auto& slot) { return slot.get() == texture; });
    }
    // The last value recorded for a lifetime counter, as the recorder logged it ("" if none).
    std::string lastCounter(const std::string& name) {
        const std::string prefix = "counter Texture.Lifetime." + name + " ";
        std::string last;
        for (const std::string& line : recorder.lines()) {
            if (line.rfind(prefix, 0) == 0) {
                last = line.substr(prefix.size());
            }
        }
        return last;
    }

    RecorderDouble recorder{1, true};
    rhi::RecordingDevice device;
    texture_cache_test::CacheRig rig{texture_cache_test::sharedQueueGPU()};
    TextureCache& cache = *rig.cache;
};

TEST_F(TextureReadsTest, EpochsStartAtOneAndAreNeverReissued) {
    EXPECT_EQ(cache.acquireTextureRead(), 1u);
    cache.releaseTextureRead(1);
    EXPECT_EQ(cache.acquireTextureRead(), 2u);
    EXPECT_EQ(cache.acquireTextureRead(), 3u);
    EXPECT_EQ(openEpochs(), (std::vector<uint64_t>{2, 3}));
    cache.releaseTextureRead(2);
    EXPECT_EQ(openEpochs(), (std::vector<uint64_t>{3}));
}

TEST_F(TextureReadsTest, ATextureRetiredUnderEpochFiveLivesUntilFiveIsReleased) {
    for (uint64_t expected = 1; expected <= 5; expected++) {
        ASSERT_EQ(cache.acquireTextureRead(), expected);
    }
    for (uint64_t epoch = 1; epoch <= 4; epoch++) {
        cache.releaseTextureRead(epoch);
    }
    Texture* texture = publish(cache, 0xA1, 0, nativeTexture(device, 32, 32, true));
    std::vector<uint64_t> evicted{0xDEAD};
    ASSERT_TRUE(cache.evict(200, evicted));
    EXPECT_EQ(evicted, std::vector<uint64_t>{0xA1});
    ASSERT_EQ(retired(), std::vector<Texture*>{texture});
    EXPECT_EQ(texture->retiredEpoch, 5u);
    EXPECT_EQ(lastCounter("RetiredTextures"), "1 0 0 0");
    EXPECT_EQ(lastCounter("RetiredBytes"), std::to_string(texture->memorySize) + " 0 0 0");

    for (uint64_t later = 6; later <= 7; later++) {
        SCOPED_TRACE(later);
        ASSERT_EQ(cache.acquireTextureRead(), later);
        cache.releaseTextureRead(later);
        EXPECT_EQ(retired(), std::vector<Texture*>{texture});
        EXPECT_EQ(texture->width, 32u); // still alive: ASan would stop here otherwise
    }
    cache.releaseTextureRead(5);
    EXPECT_TRUE(retired().empty());
    EXPECT_TRUE(inRecycleSlot(texture));
    EXPECT_THROW(cache.releaseTextureRead(5), std::logic_error);
    EXPECT_TRUE(openEpochs().empty());
    EXPECT_TRUE(inRecycleSlot(texture));
    EXPECT_EQ(lastCounter("ActiveReaders"), "0 0 0 0");
    EXPECT_EQ(lastCounter("RetiredTextures"), "0 0 0 0");
    EXPECT_EQ(lastCounter("RecyclePayloadBytes"), std::to_string(4096 + 32 * 32 * 4) + " 0 0 0");
}

TEST_F(TextureReadsTest, ReleasingAnEpochNotOpenThrowsAndChangesNothing) {
    ASSERT_EQ(cache.acquireTextureRead(), 1u);
    ASSERT_EQ(cache.acquireTextureRead(), 2u);
    Texture* texture = publish(cache, 0xB2, 0, nativeTexture(device, 16, 16, false));
    std::vector<uint64_t> evicted;
    ASSERT_TRUE(cache.evict(200, evicted));
    cache.releaseTextureRead(2);
    ASSERT_EQ(retired(), std::vector<Texture*>{texture}); // epoch 1 still holds it

    for (const uint64_t epoch : {uint64_t(2), uint64_t(3), uint64_t(0), ~uint64_t(0)}) {
        SCOPED_TRACE(epoch);
        try {
            cache.releaseTextureRead(epoch);
            ADD_FAILURE() << "no exception";
        } catch (const std::logic_error& e) {
            EXPECT_STREQ(e.what(), "Unknown or already retired texture snapshot");
        }
        EXPECT_EQ(openEpochs(), std::vector<uint64_t>{1});
        EXPECT_EQ(retired(), std::vector<Texture*>{texture});
        EXPECT_EQ(texture->retiredEpoch, 2u);
    }

    // The throw released the mutex: another thread gets through at once.
    auto next = std::async(std::launch::async, [&] { return cache.acquireTextureRead(); });
    dwg::test::wait_for_future(next, "an acquire on another thread after a refused release");
    EXPECT_EQ(next.get(), 3u);
}

TEST_F(TextureReadsTest, ExhaustionThrowsAfterCollectingAndIssuesNothing) {
    {
        std::lock_guard lock(RE64::TextureCacheProbe::textureMapMutex(cache));
        RE64::TextureCacheProbe::lastReadEpoch(cache) =
            TextureCache::LastEpoch - 1; // test hook: near the end of the epochs
    }
    ASSERT_EQ(cache.acquireTextureRead(), TextureCache::LastEpoch);
    cache.releaseTextureRead(TextureCache::LastEpoch);
    // A texture handed over without a collection (as pack loading does before its own) is collected
    // by the refused acquire.
    Texture* texture = nativeTexture(device, 8, 8, false).release();
    {
        std::lock_guard lock(RE64::TextureCacheProbe::textureMapMutex(cache));
        RE64::TextureCacheProbe::textureMap(cache).evictedTextures.push_back(texture);
    }
    try {
        cache.acquireTextureRead();
        ADD_FAILURE() << "no exception";
    } catch (const std::overflow_error& e) {
        EXPECT_STREQ(e.what(), "Texture snapshot epoch exhausted");
    }
    EXPECT_TRUE(retired().empty());
    EXPECT_TRUE(inRecycleSlot(texture));
    EXPECT_TRUE(openEpochs().empty());
    std::lock_guard lock(RE64::TextureCacheProbe::textureMapMutex(cache));
    EXPECT_EQ(RE64::TextureCacheProbe::lastReadEpoch(cache), TextureCache::LastEpoch);
    EXPECT_EQ(texture->retiredEpoch, TextureCache::LastEpoch);
}

TEST_F(TextureReadsTest, EvictWithNoEpochOpenReclaimsWithinTheCall) {
    publish(cache, 0x10, 0, nativeTexture(device, 8, 8, false));
    publish(cache, 0x20, 0, nativeTexture(device, 8, 8, true));
    publish(cache, 0x30, 199, nativeTexture(device, 8, 8, false)); // used a frame ago: kept
    std::vector<uint64_t> evicted{1, 2, 3, 4};
    ASSERT_TRUE(cache.evict(200, evicted));
    std::sort(evicted.begin(), evicted.end());
    EXPECT_EQ(evicted, (std::vector<uint64_t>{0x10, 0x20}));
    EXPECT_TRUE(retired().empty());
    EXPECT_EQ(recycledCount(), 2u);
    EXPECT_EQ(lastCounter("RetiredTextures"), "0 0 0 0");
    EXPECT_EQ(lastCounter("RetiredBytes"), "0 0 0 0");
    EXPECT_EQ(lastCounter("ReclaimedTextures"), "0 0 0 0");
    EXPECT_EQ(lastCounter("RecyclePayloadBytes"), std::to_string(4096 * 2 + 8 * 8 * 4) + " 0 0 0");
    EXPECT_EQ(lastCounter("ReusedNativeTextures"), "0 0 0 0");

    // Nothing stale: false, the caller's list emptied.
    EXPECT_FALSE(cache.evict(201, evicted));
    EXPECT_TRUE(evicted.empty());
}

// Each row retires its textures in order with no epoch open.
struct RecycleRow {
    const char* name;
    std::vector<std::pair<bool, uint64_t>> retired; // native?, memorySize
    size_t recycled;                                 // slots filled afterwards
    uint64_t recycledBytes;
    uint64_t reclaimed;
};

TEST_F(TextureReadsTest, RecyclingFollowsTheBudgetTheSlotsAndTheKind) {
    std::vector<std::pair<bool, uint64_t>> sixtyFive(65, {true, 4096});
    const RecycleRow rows[] = {
        {"exactly the budget", {{true, Budget - 4096}, {true, 4096}}, 2, Budget, 0},
        {"one byte over", {{true, Budget - 4096}, {true, 4097}}, 1, Budget - 4096, 1},
        {"over alone, then one that fits", {{true, Budget + 1}, {true, 4096}}, 1, 4096, 1},
        {"sixty-five small ones", sixtyFive, 64, 64 * 4096, 1},
        {"a replacement, whatever the budget", {{false, 16}, {true, 4096}}, 1, 4096, 1},
    };
    for (const RecycleRow& row : rows) {
        SCOPED_TRACE(row.name);
        texture_cache_test::CacheRig freshRig{texture_cache_test::sharedQueueGPU()};
        TextureCache& fresh = *freshRig.cache;
        for (const auto& [native, size] : row.retired) {
            retire(fresh, native ? nativeTexture(device, 8, 8, false, size) : replacementTexture(device, 8, 8, size));
        }
        std::lock_guard lock(RE64::TextureCacheProbe::textureMapMutex(fresh));
        EXPECT_TRUE(RE64::TextureCacheProbe::textureMap(fresh).evictedTextures.empty());
        size_t filled = 0;
        for (const auto& slot : RE64::TextureCacheProbe::recycledTextures(fresh)) {
            if (slot != nullptr) {
                EXPECT_NE(slot->tmem, nullptr);
                EXPECT_EQ(slot.get(), RE64::TextureCacheProbe::recycledTextures(fresh)[filled].get())
                    << "lowest empty slots first";
                filled++;
            }
        }
        EXPECT_EQ(filled, row.recycled);
        EXPECT_EQ(RE64::TextureCacheProbe::recycledBytes(fresh), row.recycledBytes);
        EXPECT_EQ(RE64::TextureCacheProbe::reclaimedTextureCount(fresh), row.reclaimed);
    }
}

TEST_F(TextureReadsTest, RecycledStorageIsTakenByShapeFromTheLowestSlot) {
    Texture* undecoded = retire(cache, nativeTexture(device, 32, 32, false));
    Texture* shorter = retire(cache, nativeTexture(device, 32, 16, true));
    Texture* first = retire(cache, nativeTexture(device, 32, 32, true));
    Texture* second = retire(cache, nativeTexture(device, 32, 32, true));
    ASSERT_EQ(recycledCount(), 4u);
    const uint64_t before = 4096 * 4 + 32 * 32 * 4 * 2 + 32 * 16 * 4;
    {
        std::lock_guard lock(RE64::TextureCacheProbe::textureMapMutex(cache));
        ASSERT_EQ(RE64::TextureCacheProbe::recycledBytes(cache), before);
    }

    RE64::TextureUpload upload;
    upload.width = 32;
    upload.height = 32;
    upload.decodeTMEM = true;
    upload.bytesTMEM.assign(4096, 0);
    std::unique_ptr<Texture> taken = cache.takeNativeTextureStorage(upload);
    ASSERT_EQ(taken.get(), first);
    EXPECT_EQ(taken->retiredEpoch, Texture::NotRetired);
    EXPECT_NE(taken->tmem, nullptr);
    EXPECT_NE(taken->texture, nullptr);
    {
        std::lock_guard lock(RE64::TextureCacheProbe::textureMapMutex(cache));
        EXPECT_EQ(RE64::TextureCacheProbe::recycledTextures(cache)[2], nullptr);
        EXPECT_EQ(RE64::TextureCacheProbe::recycledBytes(cache), before - first->memorySize);
        EXPECT_EQ(RE64::TextureCacheProbe::reusedNativeTextureCount(cache), 1u);
    }
    std::unique_ptr<Texture> next = cache.takeNativeTextureStorage(upload);
    EXPECT_EQ(next.get(), second);
    EXPECT_EQ(cache.takeNativeTextureStorage(upload), nullptr);

    // A different TMEM size or a negative size matches nothing; the others stay.
    upload.decodeTMEM = false;
    upload.bytesTMEM.clear();
    EXPECT_EQ(cache.takeNativeTextureStorage(upload), nullptr);
    upload.width = -32;
    upload.bytesTMEM.assign(4096, 0);
    EXPECT_EQ(cache.takeNativeTextureStorage(upload), nullptr);
    EXPECT_TRUE(inRecycleSlot(undecoded));
    EXPECT_TRUE(inRecycleSlot(shorter));

    // A taken texture goes back through the map and may be recycled again.
    publish(cache, 0x77, 0, std::move(taken));
    std::vector<uint64_t> evicted;
    ASSERT_TRUE(cache.evict(200, evicted));
    EXPECT_TRUE(inRecycleSlot(first));
    EXPECT_EQ(lastCounter("ReusedNativeTextures"), "2 0 0 0");
}

TEST_F(TextureReadsTest, UseTextureOfAnUnknownHashLeavesTheAccessListAlone) {
    publish(cache, 0x1, 0, nativeTexture(device, 8, 8, false));
    publish(cache, 0x2, 0, nativeTexture(device, 8, 8, false));
    RE64::TextureMap::AccessList before;
    {
        std::lock_guard lock(RE64::TextureCacheProbe::textureMapMutex(cache));
        before = RE64::TextureCacheProbe::textureMap(cache).accessList;
    }
    uint32_t index = 7;
    EXPECT_FALSE(cache.useTexture(0x3, 40, index));
    EXPECT_EQ(index, 0u);
    {
        std::lock_guard lock(RE64::TextureCacheProbe::textureMapMutex(cache));
        EXPECT_EQ(RE64::TextureCacheProbe::textureMap(cache).accessList, before);
    }

    ASSERT_TRUE(cache.useTexture(0x1, 40, index));
    EXPECT_EQ(index, 0u);
    ASSERT_TRUE(cache.useTexture(0x2, 41, index));
    EXPECT_EQ(index, 1u);
    ASSERT_TRUE(cache.useTexture(0x1, 42, index));
    std::lock_guard lock(RE64::TextureCacheProbe::textureMapMutex(cache));
    EXPECT_EQ(RE64::TextureCacheProbe::textureMap(cache).accessList, (RE64::TextureMap::AccessList{{0, 42}, {1, 41}}));
}

TEST_F(TextureReadsTest, GetTextureGivesTheTMEMTextureOfOccupiedSlotsOnly) {
    Texture* kept = publish(cache, 0x1, 199, nativeTexture(device, 8, 8, false));
    publish(cache, 0x2, 0, nativeTexture(device, 8, 8, true));
    std::vector<uint64_t> evicted;
    ASSERT_TRUE(cache.evict(200, evicted)); // frees slot 1
    uint32_t index = 0;
    ASSERT_TRUE(cache.useTexture(0x1, 200, index));
    EXPECT_EQ(cache.getTexture(index), kept->tmem.get());
    EXPECT_EQ(cache.getTexture(1), nullptr);
    EXPECT_EQ(cache.getTexture(2), nullptr);

    RE64::TextureMapSnapshot snapshot;
    cache.copyTextureMap(snapshot);
    EXPECT_EQ(snapshot.textures, (std::vector<const Texture*>{kept, nullptr}));
}

TEST_F(TextureReadsTest, CopyTextureTMEMCopiesTheSlotsBytes) {
    publish(cache, 0x5, 0, nativeTexture(device, 8, 8, false, 0, 0x5A));
    EXPECT_EQ(cache.copyTextureTMEM(0x5), std::vector<uint8_t>(4096, 0x5A));
    EXPECT_TRUE(cache.copyTextureTMEM(0x6).empty());
    // The copy is the caller's: the slot keeps its bytes.
    std::vector<uint8_t> copy = cache.copyTextureTMEM(0x5);
    copy[0] = 0;
    EXPECT_EQ(cache.copyTextureTMEM(0x5)[0], 0x5A);
}

TEST_F(TextureReadsTest, HasReplacementAsksOnlyActivePacksForTheHashItself) {
    {
        std::lock_guard lock(RE64::TextureCacheProbe::textureMapMutex(cache));
        RE64::ReplacementMap& map = RE64::TextureCacheProbe::textureMap(cache).replacementMap;
        map.directories.resize(3);
        map.directories[1].active = false;
        map.resolvedPaths.resize(3);
        map.directoryHashVersions.assign(3, 0); // old versions: never computed here
        map.resolvedPaths[0][0xAAA] = {};
        map.resolvedPaths[1][0xBBB] = {};
        map.resolvedPaths[1][0xAAA] = {};
        map.resolvedPaths[2][0xCCC] = {};
    }
    const std::pair<uint64_t, bool> rows[] = {
        {0xAAA, true}, {0xBBB, false}, {0xCCC, true}, {0xDDD, false}};
    for (const auto& [hash, expected] : rows) {
        SCOPED_TRACE(hash);
        EXPECT_EQ(cache.hasReplacement(hash), expected);
    }
}

TEST_F(TextureReadsTest, ReplacementPoolStatsReadUsedCachedAndLimitInOrder) {
    cache.setReplacementPoolMaxSize(0x20000000);
    {
        std::lock_guard lock(RE64::TextureCacheProbe::textureMapMutex(cache));
        RE64::TextureCacheProbe::textureMap(cache).replacementMap.usedBytes = 11;
        RE64::TextureCacheProbe::textureMap(cache).replacementMap.cachedBytes = 22;
    }
    uint64_t used = 0, cached = 0, limit = 0;
    cache.getReplacementPoolStats(used, cached, limit);
    EXPECT_EQ(used, 11u);
    EXPECT_EQ(cached, 22u);
    EXPECT_EQ(limit, 0x20000000u);
}

TEST(TextureReadsPool, TheBudgetFollowsTheDeviceMemory) {
    const std::pair<uint64_t, uint64_t> rows[] = {
        {0, 0x20000000},
        {0x2FFFFFFF, 0x20000000},          // twice is 0x5FFFFFFE: below 1.5 GiB
        {0x30000000, 0x20000000},          // twice is exactly 1.5 GiB: two thirds of it
        {0x30000001, 0x20000000},          // 0x60000002 / 3 in integers
        {0x30000003, 0x20000002},
        {0x100000000, 0xAAAAAAAA},         // 4 GiB: 0x200000000 / 3
        {~uint64_t(0), 0xAAAAAAAAAAAAAAAA}, // (2^65 - 2) / 3, which 64 bits could not form
    };
    for (const auto& [memory, budget] : rows) {
        SCOPED_TRACE(memory);
        EXPECT_EQ(TextureCache::replacementPoolSizeFor(memory), budget);
    }
}

TEST_F(TextureReadsTest, EveryCollectionRecordsTheSixCountersInOrder) {
    ASSERT_EQ(cache.acquireTextureRead(), 1u);
    publish(cache, 0x9, 0, nativeTexture(device, 4, 4, false, 100));
    std::vector<uint64_t> evicted;
    ASSERT_TRUE(cache.evict(200, evicted));
    // The upload thread names itself through the same recorder whenever it starts, so only the
    // counters are compared.
    std::vector<std::string> lines;
    for (const std::string& line : recorder.lines()) {
        if (line.rfind("counter ", 0) == 0) {
            lines.push_back(line);
        }
    }
    ASSERT_GE(lines.size(), 6u);
    const std::vector<std::string> last(lines.end() - 6, lines.end());
    EXPECT_EQ(last, (std::vector<std::string>{
                        "counter Texture.Lifetime.ActiveReaders 1 0 0 0",
                        "counter Texture.Lifetime.RetiredTextures 1 0 0 0",
                        "counter Texture.Lifetime.RetiredBytes 100 0 0 0",
                        "counter Texture.Lifetime.ReclaimedTextures 0 0 0 0",
                        "counter Texture.Lifetime.RecyclePayloadBytes 0 0 0 0",
                        "counter Texture.Lifetime.ReusedNativeTextures 0 0 0 0",
                    }));
}

} // namespace
