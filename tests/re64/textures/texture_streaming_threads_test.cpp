// Replacement streaming with every thread it has at once: a graphics thread queueing loads whose
// replacements stream from a zip pack, waiting for them and evicting at its full syncs; two stream
// threads reading and decoding the images; and the upload thread publishing the native textures,
// taking the stream results and attaching them. A race is a ThreadSanitizer report.

#include "texture_cache_support.hpp"
#include "texture_map_support.hpp"
#include "texture_pack_support.hpp"

#include "re64/textures/texture_cache.hpp"

#include "test_support/bounded_wait.hpp"
#include "test_support/files.hpp"
#include "test_support/run_program.hpp"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

namespace texture_streaming_threads_test {

namespace fs = std::filesystem;
using RE64::TextureCache;

constexpr uint64_t Frames = 12;
constexpr uint64_t LoadsPerFrame = 3;
constexpr uint64_t FirstHash = 0x100;
constexpr uint32_t Images = 9; // loads share images, so several wait for one stream

uint32_t imageOf(uint64_t hash) {
    return uint32_t((hash - FirstHash) % Images);
}

TEST(TextureStreamingThreads, AQueueingThreadTwoStreamThreadsAndTheUploadThread) {
    dwg::test::TempFolder folder("re64-streaming-threads");
    const fs::path source = folder.path() / "pack";
    std::vector<texture_pack_test::Entry> entries;
    for (uint64_t hash = FirstHash; hash < FirstHash + Frames * LoadsPerFrame; hash++) {
        entries.push_back({hash, "s/image" + std::to_string(imageOf(hash)), "stream"});
    }
    texture_pack_test::writeDatabase(source, entries);
    for (uint32_t i = 0; i < Images; i++) {
        texture_pack_test::writeFile(source / ("s/image" + std::to_string(i) + ".png"),
                                     texture_pack_test::pngImage(8 * (i + 1), 8, i));
    }
    const fs::path zip = folder.path() / "pack.rtz";
    const dwg::test::ProgramResult zipped =
        dwg::test::run_program({DWG_PYTHON3, RE64_MAKE_PACK_ZIP, source.string(), zip.string(), "deflated"});
    ASSERT_TRUE(zipped.exited && zipped.status == 0) << zipped.err;

    auto& gpu = texture_cache_test::sharedQueueGPU();
    texture_cache_test::CacheWorkers workers(gpu.device.get());
    TextureCache cache(&workers.direct, &workers.copy, &workers.workload, &workers.framebuffer, 2, &gpu.library);
    texture_pack_test::installPacks(cache, {{zip, "", true}});
    cache.setReplacementPoolMaxSize(uint64_t(1) << 30);

    // The graphics thread: a few loads a frame, the full sync's wait and eviction.
    std::thread graphics([&] {
        RE64::LoadTile tile;
        tile.siz = 2;
        tile.line = 2;
        std::vector<uint64_t> evicted;
        for (uint64_t frame = 1; frame <= Frames; frame++) {
            for (uint64_t i = 0; i < LoadsPerFrame; i++) {
                const uint64_t hash = FirstHash + (frame - 1) * LoadsPerFrame + i;
                std::vector<uint8_t> bytes(TextureCache::TMEMBytes, uint8_t(hash));
                cache.queueGPUUploadTMEM(hash, frame, bytes.data(), int32_t(bytes.size()), 8, 8, 0, tile, true);
            }
            texture_cache_test::waitForUploads(cache);
            cache.evict(frame, evicted);
        }
    });
    graphics.join();
    auto rested = std::async(std::launch::async, [&] { cache.waitForAllStreamThreads(false); });
    dwg::test::wait_for_future(rested, "the stream threads to rest");
    texture_cache_test::waitForIdle(cache);

    size_t replaced = 0;
    for (const RE64::TextureCache::TextureSlotView& slot : cache.textureSlots()) {
        SCOPED_TRACE(slot.hash);
        ASSERT_NE(slot.replacement, nullptr) << "every slot still held shows its streamed image";
        EXPECT_EQ(slot.replacement->width, 8 * (imageOf(slot.hash) + 1));
        replaced++;
    }
    EXPECT_GT(replaced, 0u);
    EXPECT_EQ(cache.streamQueueState().loadCount, Images) << "each image streamed once";
    cache.readReplacementMap(
        [](const RE64::ReplacementMap& map) { texture_map_test::expectCountersMatchEntries(map); });
}

} // namespace texture_streaming_threads_test
