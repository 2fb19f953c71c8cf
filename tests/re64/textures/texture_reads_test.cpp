// The texture cache's reading side on the recording driver: read epochs keeping retired textures
// alive, the recycle slots and their budget, the recycled storage taken for uploads, the lookups and
// the lifetime counters the profiler receives.

#include "texture_cache_support.hpp"
#include "texture_pack_support.hpp"
#include "texture_reads_support.hpp"

#include "re64/textures/texture_cache.hpp"

#include "recorder_double.hpp"
#include "recording/recording_device.hpp"
#include "test_support/bounded_wait.hpp"
#include "test_support/files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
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

    TextureCache::TextureLifetimeState lifetime() { return cache.textureLifetimeState(); }
    size_t recycledCount() {
        const auto slots = lifetime().recycledTextures;
        return size_t(std::count_if(slots.begin(), slots.end(), [](const Texture* slot) { return slot != nullptr; }));
    }
    std::vector<Texture*> retired() { return lifetime().retiredTextures; }
    std::vector<uint64_t> openEpochs() { return lifetime().openReadEpochs; }
    bool inRecycleSlot(const Texture* texture) {
        const auto slots = lifetime().recycledTextures;
        return std::find(slots.begin(), slots.end(), texture) != slots.end();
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

TEST_F(TextureReadsTest, EpochsResumeOnlyAfterTheLastIssued) {
    EXPECT_EQ(cache.acquireTextureRead(), 1u);
    cache.resumeReadEpochsAfter(41);
    EXPECT_EQ(cache.acquireTextureRead(), 42u);
    EXPECT_EQ(openEpochs(), (std::vector<uint64_t>{1, 42}));
    for (const uint64_t refused : {uint64_t(41), TextureCache::LastEpoch + 1}) {
        SCOPED_TRACE(refused);
        EXPECT_THROW(cache.resumeReadEpochsAfter(refused), std::invalid_argument);
    }
    EXPECT_EQ(cache.acquireTextureRead(), 43u);
}

TEST_F(TextureReadsTest, APublishedHashKeepsItsTextureAndTheSecondComesBack) {
    Texture* first = publish(cache, 0x9, 3, nativeTexture(device, 8, 8, false));
    EXPECT_EQ(first->creationFrame, 3u);
    std::unique_ptr<Texture> second = nativeTexture(device, 8, 8, true);
    Texture* secondTexture = second.get();
    EXPECT_EQ(cache.publishTexture(0x9, 4, std::move(second)).get(), secondTexture);
    const auto slot = cache.findTextureSlot(0x9);
    ASSERT_TRUE(slot.has_value());
    EXPECT_EQ(slot->texture, first);
    EXPECT_EQ(cache.slotsByLastUse(), (RE64::TextureMap::AccessList{{0, 3}}));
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
    cache.resumeReadEpochsAfter(TextureCache::LastEpoch - 1); // near the end of the epochs
    ASSERT_EQ(cache.acquireTextureRead(), TextureCache::LastEpoch);
    cache.releaseTextureRead(TextureCache::LastEpoch);
    // A texture handed over without a collection (as pack loading does before its own) is collected
    // by the refused acquire.
    std::unique_ptr<Texture> handed = nativeTexture(device, 8, 8, false);
    Texture* texture = handed.get();
    cache.retireTexture(std::move(handed));
    try {
        cache.acquireTextureRead();
        ADD_FAILURE() << "no exception";
    } catch (const std::overflow_error& e) {
        EXPECT_STREQ(e.what(), "Texture snapshot epoch exhausted");
    }
    EXPECT_TRUE(retired().empty());
    EXPECT_TRUE(inRecycleSlot(texture));
    EXPECT_TRUE(openEpochs().empty());
    EXPECT_EQ(lifetime().lastReadEpoch, TextureCache::LastEpoch);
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
        const TextureCache::TextureLifetimeState state = fresh.textureLifetimeState();
        EXPECT_TRUE(state.retiredTextures.empty());
        size_t filled = 0;
        for (const Texture* slot : state.recycledTextures) {
            if (slot != nullptr) {
                EXPECT_NE(slot->tmem, nullptr);
                EXPECT_EQ(slot, state.recycledTextures[filled]) << "lowest empty slots first";
                filled++;
            }
        }
        EXPECT_EQ(filled, row.recycled);
        EXPECT_EQ(state.recycledBytes, row.recycledBytes);
        EXPECT_EQ(state.reclaimedTextures, row.reclaimed);
    }
}

TEST_F(TextureReadsTest, RecycledStorageIsTakenByShapeFromTheLowestSlot) {
    Texture* undecoded = retire(cache, nativeTexture(device, 32, 32, false));
    Texture* shorter = retire(cache, nativeTexture(device, 32, 16, true));
    Texture* first = retire(cache, nativeTexture(device, 32, 32, true));
    Texture* second = retire(cache, nativeTexture(device, 32, 32, true));
    ASSERT_EQ(recycledCount(), 4u);
    const uint64_t before = 4096 * 4 + 32 * 32 * 4 * 2 + 32 * 16 * 4;
    ASSERT_EQ(lifetime().recycledBytes, before);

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
        const TextureCache::TextureLifetimeState state = lifetime();
        EXPECT_EQ(state.recycledTextures[2], nullptr);
        EXPECT_EQ(state.recycledBytes, before - first->memorySize);
        EXPECT_EQ(state.reusedNativeTextures, 1u);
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
    const RE64::TextureMap::AccessList before = cache.slotsByLastUse();
    uint32_t index = 7;
    EXPECT_FALSE(cache.useTexture(0x3, 40, index));
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(cache.slotsByLastUse(), before);

    ASSERT_TRUE(cache.useTexture(0x1, 40, index));
    EXPECT_EQ(index, 0u);
    ASSERT_TRUE(cache.useTexture(0x2, 41, index));
    EXPECT_EQ(index, 1u);
    ASSERT_TRUE(cache.useTexture(0x1, 42, index));
    EXPECT_EQ(cache.slotsByLastUse(), (RE64::TextureMap::AccessList{{0, 42}, {1, 41}}));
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
    using texture_pack_test::pngImage;
    using texture_pack_test::writeDatabase;
    using texture_pack_test::writeFile;
    dwg::test::TempFolder folder("re64-reads-has-replacement");
    const struct {
        const char* name;
        std::vector<texture_pack_test::Entry> entries;
    } packs[] = {{"first", {{0xAAA, "a", "stall"}}},
                 {"off", {{0xBBB, "b", "stall"}, {0xAAA, "a", "stall"}}},
                 {"last", {{0xCCC, "c", "stall"}}}};
    std::vector<RE64::ReplacementDirectory> directories;
    for (const auto& pack : packs) {
        writeDatabase(folder.path() / pack.name, pack.entries);
        for (const texture_pack_test::Entry& entry : pack.entries) {
            writeFile(folder.path() / pack.name / (entry.path + ".png"), pngImage(8, 8, 1));
        }
        directories.push_back({folder.path() / pack.name, "", true});
    }
    texture_pack_test::installPacks(cache, directories);
    ASSERT_TRUE(cache.queueReplacementDirectoryEnabled(directories[1].path, false));
    texture_cache_test::waitForIdle(cache);
    const std::pair<uint64_t, bool> rows[] = {
        {0xAAA, true}, {0xBBB, false}, {0xCCC, true}, {0xDDD, false}};
    for (const auto& [hash, expected] : rows) {
        SCOPED_TRACE(hash);
        EXPECT_EQ(cache.hasReplacement(hash), expected);
    }
}

// One stall image still shown and one whose load was evicted: the pool counts both as cached and
// only the shown one as used.
TEST_F(TextureReadsTest, ReplacementPoolStatsReadUsedCachedAndLimitInOrder) {
    constexpr uint64_t Shown = 0x5A1, Evicted = 0x5A2;
    dwg::test::TempFolder folder("re64-reads-pool-stats");
    const fs::path pack = folder.path() / "pack";
    texture_pack_test::writeDatabase(pack, {{Shown, "shown", "stall"}, {Evicted, "evicted", "stall"}});
    texture_pack_test::writeFile(pack / "shown.png", texture_pack_test::pngImage(8, 8, 1));
    texture_pack_test::writeFile(pack / "evicted.png", texture_pack_test::pngImage(16, 16, 2));
    texture_pack_test::installPacks(cache, {{pack, "", true}});
    cache.setReplacementPoolMaxSize(0x20000000);
    texture_pack_test::uploadLoads(cache, {Shown, Evicted});
    uint32_t index = 0;
    ASSERT_TRUE(cache.useTexture(Shown, 100, index));
    std::vector<uint64_t> evicted;
    ASSERT_TRUE(cache.evict(100, evicted));
    ASSERT_EQ(evicted, std::vector<uint64_t>{Evicted});
    const auto [shownBytes, evictedBytes] = cache.readReplacementMap([](const RE64::ReplacementMap& map) {
        const Texture* shown = map.getFromRelativePath(0, "shown.png");
        const Texture* gone = map.getFromRelativePath(0, "evicted.png");
        return std::pair<uint64_t, uint64_t>{shown != nullptr ? shown->memorySize : 0,
                                             gone != nullptr ? gone->memorySize : 0};
    });
    ASSERT_NE(shownBytes, 0u);
    ASSERT_NE(evictedBytes, 0u);
    ASSERT_NE(shownBytes, evictedBytes);
    uint64_t used = 0, cached = 0, limit = 0;
    cache.getReplacementPoolStats(used, cached, limit);
    EXPECT_EQ(used, shownBytes);
    EXPECT_EQ(cached, shownBytes + evictedBytes);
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
