// Pack sets replaced and cleared while a graphics thread queues loads whose replacements stream from
// the packs, two stream threads read them and the upload thread resolves and attaches them. Each
// load or clear waits for the graphics thread to have finished another frame since the last one, so
// the changes fall among uploads in flight. A stream of a set that went reading its destroyed files is
// an AddressSanitizer report; a race is a ThreadSanitizer report.

#include "texture_cache_support.hpp"
#include "texture_map_support.hpp"
#include "texture_pack_support.hpp"

#include "re64/textures/texture_cache.hpp"

#include "test_support/bounded_wait.hpp"
#include "test_support/files.hpp"
#include "test_support/run_program.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace texture_pack_sets_threads_test {

namespace fs = std::filesystem;
using RE64::TextureCache;

constexpr uint64_t FirstHash = 0x300;
constexpr uint64_t Hashes = 12;
constexpr uint32_t Images = 6;
constexpr uint64_t LoadsPerFrame = 3;
constexpr int Changes = 48;

// A zip pack streaming an image for every hash (loads share images), with one preload; `seed`
// tells the packs' images apart by their width.
fs::path makePack(const fs::path& root, const std::string& name, uint32_t seed) {
    const fs::path source = root / (name + "-source");
    std::vector<texture_pack_test::Entry> entries;
    for (uint64_t hash = FirstHash; hash < FirstHash + Hashes; hash++) {
        entries.push_back({hash, "s/image" + std::to_string(hash % Images), "stream"});
    }
    entries.push_back({FirstHash + Hashes, "p/preload", "preload"});
    texture_pack_test::writeDatabase(source, entries);
    for (uint32_t i = 0; i < Images; i++) {
        texture_pack_test::writeFile(source / ("s/image" + std::to_string(i) + ".png"),
                                     texture_pack_test::pngImage(8 * seed, 8, i));
    }
    texture_pack_test::writeFile(source / "p/preload.png", texture_pack_test::pngImage(8, 8, seed));
    const fs::path zip = root / (name + ".rtz");
    const dwg::test::ProgramResult zipped =
        dwg::test::run_program({DWG_PYTHON3, RE64_MAKE_PACK_ZIP, source.string(), zip.string(), "deflated"});
    if (!zipped.exited || zipped.status != 0) {
        throw std::runtime_error("the pack could not be zipped: " + zipped.err);
    }
    return zip;
}

TEST(TexturePackSetsThreads, SetsLoadedAndClearedWhileStreamedLoadsArrive) {
    dwg::test::TempFolder folder("re64-pack-sets-threads");
    const RE64::ReplacementDirectory first{makePack(folder.path(), "first", 1), "", true};
    const RE64::ReplacementDirectory second{makePack(folder.path(), "second", 2), "", true};

    auto& gpu = texture_cache_test::sharedQueueGPU();
    texture_cache_test::CacheWorkers workers(gpu.device.get());
    TextureCache cache(&workers.direct, &workers.copy, &workers.workload, &workers.framebuffer, 2, &gpu.library);
    cache.setReplacementPoolMaxSize(uint64_t(1) << 30);

    std::atomic<uint64_t> framesDone{0};
    std::atomic<bool> changesDone{false};
    // The graphics thread: a few loads a frame (hashes coming round again once evicted), the full
    // sync's wait and eviction, until the pack changes are over.
    std::thread graphics([&] {
        RE64::LoadTile tile;
        tile.siz = 2;
        tile.line = 2;
        std::vector<uint64_t> evicted;
        uint64_t next = 0;
        for (uint64_t frame = 1; !changesDone.load(); frame++) {
            for (uint64_t i = 0; i < LoadsPerFrame; i++) {
                const uint64_t hash = FirstHash + next++ % Hashes;
                std::vector<uint8_t> bytes(TextureCache::TMEMBytes, uint8_t(hash));
                cache.queueGPUUploadTMEM(hash, frame, bytes.data(), int32_t(bytes.size()), 8, 8, 0, tile, true);
            }
            texture_cache_test::waitForUploads(cache);
            cache.evict(frame, evicted);
            framesDone.fetch_add(1);
        }
    });

    bool allLoaded = true;
    for (int change = 0; change < Changes; change++) {
        const uint64_t seen = framesDone.load();
        dwg::test::wait_until([&] { return framesDone.load() > seen; }, "the graphics thread to finish a frame");
        switch (change % 3) {
        case 0:
            allLoaded = cache.loadReplacementDirectories({first}) && allLoaded;
            break;
        case 1:
            allLoaded = cache.loadReplacementDirectories({first, second}) && allLoaded;
            cache.queueReplacementDirectoryEnabled(second.path, change % 2 == 0);
            break;
        default:
            cache.clearReplacementDirectories();
            break;
        }
    }
    changesDone.store(true);
    graphics.join();
    EXPECT_TRUE(allLoaded) << cache.replacementLoadError();

    // The last set, settled: every load still cached shows the last pack's image once it streamed.
    // One more frame of loads after the last change: the graphics thread's own last frame may have
    // had its uploads dropped by a change, with everything before it evicted.
    ASSERT_TRUE(cache.loadReplacementDirectories({first, second})) << cache.replacementLoadError();
    {
        RE64::LoadTile tile;
        tile.siz = 2;
        tile.line = 2;
        const uint64_t frame = framesDone.load() + 1;
        for (uint64_t hash = FirstHash; hash < FirstHash + LoadsPerFrame; hash++) {
            std::vector<uint8_t> bytes(TextureCache::TMEMBytes, uint8_t(hash));
            cache.queueGPUUploadTMEM(hash, frame, bytes.data(), int32_t(bytes.size()), 8, 8, 0, tile, true);
        }
        texture_cache_test::waitForUploads(cache);
    }
    cache.reloadReplacements(true);
    texture_cache_test::waitForIdle(cache); // the pass that queues the streams
    auto rested = std::async(std::launch::async, [&] { cache.waitForAllStreamThreads(false); });
    dwg::test::wait_for_future(rested, "the stream threads to rest");
    rested.get();
    texture_cache_test::waitForIdle(cache);
    {
        const std::vector<RE64::TextureCache::TextureSlotView> slots = cache.textureSlots();
        ASSERT_FALSE(slots.empty()) << "the graphics thread's loads are cached";
        for (const RE64::TextureCache::TextureSlotView& slot : slots) {
            SCOPED_TRACE(slot.hash);
            ASSERT_NE(slot.replacement, nullptr);
            EXPECT_EQ(slot.replacement->width, 16u) << "the second pack's image";
        }
        cache.readReplacementMap(
            [](const RE64::ReplacementMap& map) { texture_map_test::expectCountersMatchEntries(map); });
    }
    cache.clearReplacementDirectories();
    EXPECT_TRUE(cache.textureLifetimeState().retiredTextures.empty());
    cache.readReplacementMap([](const RE64::ReplacementMap& map) { EXPECT_TRUE(map.loadedTextures.empty()); });
}

// The pack-set changes and the inspector's new replacements both record on the loader worker and
// swap or write the pack's map: one thread loads the one folder pack again and again while another
// adds a replacement from its image each time (the fresh set has not loaded it yet, so each add
// loads it on the worker). A race on the worker or the map is a ThreadSanitizer report.
TEST(TexturePackSetsThreads, NewReplacementsWhilePackSetsAreLoaded) {
    dwg::test::TempFolder folder("re64-pack-edit-threads");
    const fs::path pack = folder.path() / "pack";
    texture_pack_test::writeDatabase(pack, {{FirstHash, "e/first", "stall"}});
    texture_pack_test::writeFile(pack / "e/first.png", texture_pack_test::pngImage(8, 8, 1));
    texture_pack_test::writeFile(pack / "textures/added.png", texture_pack_test::pngImage(16, 8, 2));

    auto& gpu = texture_cache_test::sharedQueueGPU();
    texture_cache_test::CacheWorkers workers(gpu.device.get());
    TextureCache cache(&workers.direct, &workers.copy, &workers.workload, &workers.framebuffer, 2, &gpu.library);
    ASSERT_TRUE(cache.loadReplacementDirectories({{pack, "", true}})) << cache.replacementLoadError();

    constexpr int Rounds = 24;
    std::atomic<int> added{0};
    std::thread editor([&] {
        for (int round = 0; round < Rounds; round++) {
            added.fetch_add(cache.addReplacement(FirstHash + 1, "textures/added.png", RE64::ReplacementShift::None)
                                ? 1
                                : 0);
        }
    });
    bool allLoaded = true;
    for (int round = 0; round < Rounds; round++) {
        allLoaded = cache.loadReplacementDirectories({{pack, "", true}}) && allLoaded;
    }
    editor.join();
    EXPECT_TRUE(allLoaded) << cache.replacementLoadError();
    EXPECT_GT(added.load(), 0) << "every edit found no single pack";
    texture_cache_test::waitForIdle(cache);
    cache.clearReplacementDirectories();
}

} // namespace texture_pack_sets_threads_test
