// Replacement streaming on the recording driver: the stream threads' batches (newest first, 8 at a
// time), their timing, failures and priority, the waits that bring them to rest, and the upload
// thread's replacement stages over packs made on disk: low-mip placeholders while an image streams,
// preloads, stall images loaded on the spot, pack order, and the faults it recovers from.

#include "texture_cache_support.hpp"
#include "texture_map_support.hpp"
#include "texture_pack_support.hpp"
#include "low_mip_cache_support.hpp"

#include "re64/textures/texture_cache.hpp"

#include "recording/recording_device.hpp"
#include "recording/recording_resources.hpp"
#include "test_support/bounded_wait.hpp"
#include "test_support/files.hpp"
#include "test_support/run_program.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <future>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using RE64::ReplacementDirectory;
using RE64::TextureCache;
using texture_cache_test::CacheRig;
using texture_cache_test::waitForIdle;
using texture_cache_test::waitForUploads;
using texture_pack_test::Entry;

constexpr uint64_t LowMipA = 0xA1, LowMipB = 0xA2; // one streamed file with a low-mip texture
constexpr uint64_t PlainStream = 0xB1;              // a streamed file without one
constexpr uint64_t Preloaded = 0xC1;
constexpr uint64_t Stalled = 0xD1, StalledAgain = 0xD2;
constexpr uint64_t BadCells = 0xE1;
constexpr uint64_t Both = 0x77, BothAgain = 0x78; // in both packs of the pair

// The packs every test reads, made once.
class TextureStreaming : public testing::Test {
protected:
    static void SetUpTestSuite() {
        using texture_pack_test::ddsImage;
        using texture_pack_test::pngImage;
        using texture_pack_test::writeFile;
        folder = std::make_unique<dwg::test::TempFolder>("re64-streaming");
        const fs::path loose = folder->path() / "loose";
        texture_pack_test::writeDatabase(loose, {});
        for (uint32_t i = 0; i < 10; i++) {
            writeFile(loose / ("n" + std::to_string(i) + ".png"), pngImage(1, i + 1, i));
        }
        writeFile(loose / "bad.png", {0x89, 'P', 'N', 'G', 1, 2, 3});

        const fs::path main = folder->path() / "main";
        texture_pack_test::writeDatabase(main, {{LowMipA, "s/low", "stream"},
                                                {LowMipB, "s/low", "stream"},
                                                {PlainStream, "s/plain", "stream"},
                                                {Preloaded, "p/pre", "preload"},
                                                {Stalled, "t/stall", "stall"},
                                                {StalledAgain, "t/stall2", "stall"},
                                                {BadCells, "t/cells", "stall", 4}});
        writeFile(main / "s/low.png", pngImage(16, 16, 1));
        writeFile(main / "s/plain.dds", ddsImage(8, 8, 2));
        writeFile(main / "p/pre.png", pngImage(8, 8, 3));
        writeFile(main / "t/stall.dds", ddsImage(16, 8, 4));
        writeFile(main / "t/stall2.png", pngImage(8, 16, 5));
        writeFile(main / "t/cells.png", pngImage(12, 8, 6)); // not a whole multiple of 8 x 8
        const auto lowMips = re64_test::makeLowMipCaches(
            R"({"low.bin": [{"width": 4, "height": 4, "dxgi": 28, "mips": 1, "path": "s\\low.png"}]})");
        writeFile(main / std::string(RE64::ReplacementLowMipCacheFilename), lowMips.at("low.bin"));

        const fs::path preloads = folder->path() / "preloads";
        texture_pack_test::writeDatabase(preloads, {{Preloaded, "p/pre", "preload"}});
        writeFile(preloads / "p/pre.png", pngImage(8, 8, 3));

        const fs::path first = folder->path() / "first";
        texture_pack_test::writeDatabase(first, {{Both, "w/pick", "stall"}, {BothAgain, "w/pick", "stall"}});
        writeFile(first / "w/pick.png", pngImage(8, 8, 7));
        const fs::path second = folder->path() / "second-src";
        texture_pack_test::writeDatabase(second, {{Both, "w/pick", "stall"}, {BothAgain, "w/pick", "stall"}});
        writeFile(second / "w/pick.png", pngImage(24, 24, 8));
        const dwg::test::ProgramResult zipped = dwg::test::run_program(
            {DWG_PYTHON3, RE64_MAKE_PACK_ZIP, second.string(), (folder->path() / "second.rtz").string(), "deflated"});
        ASSERT_TRUE(zipped.exited && zipped.status == 0) << zipped.err;
    }
    static void TearDownTestSuite() { folder.reset(); }

    static ReplacementDirectory pack(const std::string& name) { return {folder->path() / name, "", true}; }

    ~TextureStreaming() override { rig.reset(); }

    void makeRig(std::vector<ReplacementDirectory> packs) {
        rig = std::make_unique<CacheRig>(texture_cache_test::sharedQueueGPU());
        texture_pack_test::installPacks(cache(), packs);
        cache().setReplacementPoolMaxSize(uint64_t(1) << 30);
        settle(); // the preloads the loader queued have arrived: no stream or pass is in flight
    }
    TextureCache& cache() { return *rig->cache; }
    rhi::RecordingDevice& device() { return rig->gpu.recording(); }
    // Calls `read` with the replacement map, which stays as it is meanwhile.
    template <typename Read>
    decltype(auto) readMap(Read&& read) {
        return cache().readReplacementMap(std::forward<Read>(read));
    }

    // Queues native 8 x 8 loads in one intake: they are put in the queue under its mutex at once.
    void uploadAtOnce(const std::vector<uint64_t>& hashes) {
        std::vector<RE64::TextureUpload> loads;
        for (uint64_t hash : hashes) {
            loads.push_back(texture_pack_test::loadOf(hash));
        }
        cache().queueGPUUploads(std::move(loads));
    }
    void upload(const std::vector<uint64_t>& hashes) {
        uploadAtOnce(hashes);
        waitForUploads(cache());
        waitForIdle(cache());
    }
    void pushRequests(const std::vector<std::string>& paths, bool fromPreload = false, uint32_t pack = 0) {
        std::vector<TextureCache::StreamDescription> requests;
        for (const std::string& path : paths) {
            requests.push_back({pack, path, fromPreload});
        }
        cache().queueStreams(std::move(requests));
    }
    void waitForStreams(bool clearQueue = false) {
        auto done = std::async(std::launch::async, [&] { cache().waitForAllStreamThreads(clearQueue); });
        dwg::test::wait_for_future(done, "the stream threads to rest");
        done.get();
    }
    // Streams settled and their results taken by the upload thread.
    void settle() {
        waitForStreams();
        waitForIdle(cache());
    }
    uint64_t loadCount() {
        return cache().streamQueueState().loadCount;
    }
    struct Slot {
        RE64::Texture* replacement = nullptr;
        bool referenced = false;
        bool present = false;
    };
    Slot slotOf(uint64_t hash) {
        const auto slot = cache().findTextureSlot(hash);
        if (!slot) {
            return {};
        }
        return {slot->replacement, slot->replacementReferenced, true};
    }
    RE64::Texture* loaded(const std::string& path, uint32_t pack = 0) {
        return readMap([&](const RE64::ReplacementMap& map) { return map.getFromRelativePath(pack, path); });
    }
    // The heights of the images each stream submission copied, in submission order, since `first`.
    std::vector<std::vector<uint32_t>> streamCopyWidths(size_t first) {
        std::vector<std::vector<uint32_t>> batches;
        const std::vector<rhi::RecordedSubmission> all = device().submissions();
        for (size_t i = first; i < all.size(); i++) {
            std::vector<uint32_t> widths;
            for (const auto& list : all[i].commandLists) {
                for (const rhi::RecordedCommand& command : list) {
                    if (const auto* copy = std::get_if<rhi::RecordedCopyTextureRegion>(&command);
                        copy != nullptr && copy->srcLocation.placedFootprint.format == rhi::RenderFormat::R8G8B8A8_UNORM) {
                        widths.push_back(copy->srcLocation.placedFootprint.height);
                    }
                }
            }
            if (!widths.empty()) {
                batches.push_back(widths);
            }
        }
        return batches;
    }

    static inline std::unique_ptr<dwg::test::TempFolder> folder;
    std::unique_ptr<CacheRig> rig;
};

TEST_F(TextureStreaming, OneThreadTakesTheNewestEightFirstThenTheRest) {
    makeRig({pack("loose")});
    waitForStreams();
    const size_t first = device().submissions().size();
    std::vector<std::string> paths;
    for (int i = 0; i < 10; i++) {
        paths.push_back("n" + std::to_string(i) + ".png");
    }
    pushRequests(paths);
    settle();
    // Image i is i + 1 texels high.
    const std::vector<std::vector<uint32_t>> batches = streamCopyWidths(first);
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[0].size(), 8u);
    EXPECT_EQ(batches[1].size(), 2u);
    std::vector<uint32_t> order;
    for (const auto& batch : batches) {
        for (uint32_t width : batch) {
            order.push_back(width);
        }
    }
    EXPECT_EQ(order, (std::vector<uint32_t>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
    // The images themselves arrived in the map.
    for (uint32_t i = 0; i < 10; i++) {
        SCOPED_TRACE(i);
        RE64::Texture* texture = loaded("n" + std::to_string(i) + ".png");
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->height, i + 1);
    }
    EXPECT_EQ(loadCount(), 10u);
}

TEST_F(TextureStreaming, EmptyPathsGoUntimedMissingAndBadFilesAreTimedAndYieldNothing) {
    makeRig({pack("loose")});
    waitForStreams();
    cache().resetStreamPerformanceCounters();
    pushRequests({"n3.png", "", "missing.png", "bad.png"});
    settle();
    EXPECT_EQ(loadCount(), 3u);
    EXPECT_NE(loaded("n3.png"), nullptr);
    EXPECT_EQ(loaded("missing.png"), nullptr);
    EXPECT_EQ(loaded("bad.png"), nullptr);
    EXPECT_EQ(loaded(""), nullptr);
}

TEST_F(TextureStreaming, ABatchOfFailuresSubmitsNothing) {
    makeRig({pack("loose")});
    waitForStreams();
    const size_t before = device().submissions().size();
    pushRequests({"missing.png", "bad.png", ""});
    settle();
    EXPECT_EQ(device().submissions().size(), before);
    EXPECT_EQ(loadCount(), 2u);
}

TEST_F(TextureStreaming, ARequestWhoseTextureTheDeviceRefusesIsDroppedAndTheThreadGoesOn) {
    makeRig({pack("loose")});
    waitForStreams();
    // Served newest first: n2, then n1 (refused), then n0.
    device().failCreation(rhi::RecordingObjectKind::Texture,
                          device().creationCount(rhi::RecordingObjectKind::Texture) + 2);
    pushRequests({"n0.png", "n1.png", "n2.png"});
    settle();
    EXPECT_NE(loaded("n0.png"), nullptr);
    EXPECT_EQ(loaded("n1.png"), nullptr);
    EXPECT_NE(loaded("n2.png"), nullptr);
    pushRequests({"n5.png"});
    settle();
    EXPECT_NE(loaded("n5.png"), nullptr);
}

TEST_F(TextureStreaming, DrainingDropsQueuedRequestsAndZeroesTheStatistics) {
    makeRig({pack("loose")});
    waitForStreams();
    device().holdFences();
    std::vector<std::string> paths;
    for (int i = 0; i < 10; i++) {
        paths.push_back("n" + std::to_string(i) + ".png");
    }
    pushRequests(paths);
    device().waitForFenceWaiters(1); // the thread waits for its first batch's copies
    auto drained = std::async(std::launch::async, [&] { cache().drainReplacementStreams(); });
    dwg::test::wait_until(
        [&] { return cache().streamQueueState().requests.empty(); },
        "the drain to drop the queued requests");
    device().releaseFences();
    dwg::test::wait_for_future(drained, "the streams to drain");
    drained.get();
    EXPECT_EQ(loadCount(), 0u);
    EXPECT_EQ(cache().getAverageStreamLoadTime(), 0u);
    EXPECT_EQ(cache().uploadQueueState().streamResults, 0u);
    // The batch in flight (n9 to n2) finished and was taken; the two oldest never loaded.
    for (int i = 0; i < 10; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(loaded("n" + std::to_string(i) + ".png") != nullptr, i >= 2);
    }
}

TEST_F(TextureStreaming, WaitingForRestingThreadsReturnsAtOnce) {
    makeRig({pack("loose")});
    waitForStreams();
    waitForStreams(); // nothing queued, nothing loading: returns at its first check
    SUCCEED();
}

// The kernel ids of this process's threads named `name`.
std::vector<pid_t> threadsNamed(const std::string& name) {
    std::vector<pid_t> found;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string threadName;
        if (std::getline(comm, threadName) && threadName == name) {
            found.push_back(pid_t(std::stoi(task.path().filename().string())));
        }
    }
    return found;
}

TEST_F(TextureStreaming, StreamThreadsRunFiveNiceLevelsBelowTheirCreator) {
    auto& gpu = texture_cache_test::sharedQueueGPU();
    texture_cache_test::CacheWorkers workers(gpu.device.get());
    const std::vector<pid_t> before = threadsNamed("RE64 Stream");
    errno = 0;
    const int base = getpriority(PRIO_PROCESS, 0);
    ASSERT_EQ(errno, 0);
    auto cache = std::make_unique<TextureCache>(&workers.direct, &workers.copy, &workers.workload,
                                                &workers.framebuffer, 2, &gpu.library);
    auto rested = std::async(std::launch::async, [&] { cache->waitForAllStreamThreads(false); });
    dwg::test::wait_for_future(rested, "the stream threads to start");
    std::vector<pid_t> streams = threadsNamed("RE64 Stream");
    std::erase_if(streams, [&](pid_t t) { return std::count(before.begin(), before.end(), t) != 0; });
    ASSERT_EQ(streams.size(), 2u);
    for (pid_t thread : streams) {
        SCOPED_TRACE(thread);
        errno = 0;
        EXPECT_EQ(getpriority(PRIO_PROCESS, id_t(thread)), std::min(base + 5, 19));
        EXPECT_EQ(errno, 0);
    }
    cache.reset();
    // Only this cache's threads are gone: a cache another test of the program keeps keeps its own.
    std::vector<pid_t> after = threadsNamed("RE64 Stream");
    std::vector<pid_t> expected = before;
    std::sort(after.begin(), after.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(after, expected);
}

TEST_F(TextureStreaming, ARefusedPriorityChangeIsReportedAndTheThreadRuns) {
    auto& gpu = texture_cache_test::sharedQueueGPU();
    texture_cache_test::CacheWorkers workers(gpu.device.get());
    testing::internal::CaptureStderr();
    rig = std::make_unique<CacheRig>(gpu);
    rig->cache.reset();
    rig->cache = std::make_unique<TextureCache>(&workers.direct, &workers.copy, &workers.workload,
                                                &workers.framebuffer, 1, &gpu.library,
                                                [](RE64::Thread::Priority) { return false; });
    waitForStreams();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "RE64: OS could not lower texture worker priority\n");
    texture_pack_test::installPacks(cache(), {pack("loose")});
    cache().setReplacementPoolMaxSize(uint64_t(1) << 30);
    pushRequests({"n4.png"});
    settle();
    EXPECT_NE(loaded("n4.png"), nullptr);
    rig->cache.reset();
}

TEST_F(TextureStreaming, AStreamedFileIsRequestedOnceAndShownAtLowDetailUntilItArrives) {
    makeRig({pack("main")});
    waitForStreams();
    cache().resetStreamPerformanceCounters();
    RE64::Texture* lowMip =
        readMap([](const RE64::ReplacementMap& map) { return map.lowMipTextures[0].at("s/low.png").texture.get(); });
    // The stream thread's copies stay unfinished until released, so its result waits.
    device().holdFences();
    uploadAtOnce({LowMipA, LowMipB, PlainStream});
    waitForUploads(cache());
    const Slot a = slotOf(LowMipA), b = slotOf(LowMipB), plain = slotOf(PlainStream);
    EXPECT_EQ(a.replacement, lowMip);
    EXPECT_EQ(b.replacement, lowMip);
    EXPECT_FALSE(a.referenced);
    EXPECT_TRUE(plain.present);
    EXPECT_EQ(plain.replacement, nullptr) << "without a low-mip texture the slot stays native";
    readMap([](const RE64::ReplacementMap& map) {
        EXPECT_EQ(map.pendingPaths[0].count("s/low.png"), 2u);
        EXPECT_EQ(map.pendingPaths[0].count("s/plain.dds"), 1u);
        EXPECT_EQ(map.streamedPaths[0].size(), 2u);
    });
    device().releaseFences();
    settle();
    RE64::Texture* full = loaded("s/low.png");
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->width, 16u);
    EXPECT_EQ(slotOf(LowMipA).replacement, full);
    EXPECT_EQ(slotOf(LowMipB).replacement, full);
    EXPECT_TRUE(slotOf(LowMipA).referenced);
    ASSERT_NE(loaded("s/plain.dds"), nullptr);
    EXPECT_EQ(slotOf(PlainStream).replacement, loaded("s/plain.dds"));
    EXPECT_EQ(loadCount(), 2u) << "one request per file";
    readMap([](const RE64::ReplacementMap& map) {
        EXPECT_TRUE(map.pendingPaths[0].empty());
        texture_map_test::expectCountersMatchEntries(map);
    });
}

TEST_F(TextureStreaming, AResidentPreloadIsAttachedWithoutAReference) {
    makeRig({pack("main")});
    pushRequests({"p/pre.png"}, true);
    settle();
    RE64::Texture* preload = loaded("p/pre.png");
    ASSERT_NE(preload, nullptr);
    upload({Preloaded});
    const Slot slot = slotOf(Preloaded);
    EXPECT_EQ(slot.replacement, preload);
    EXPECT_FALSE(slot.referenced);
    readMap([&](const RE64::ReplacementMap& map) {
        EXPECT_FALSE(map.isPooled(preload));
        EXPECT_EQ(map.usedBytes, preload->memorySize);
        texture_map_test::expectCountersMatchEntries(map);
    });
}

TEST_F(TextureStreaming, APreloadUsedBeforeItArrivesIsLoadedOnTheSpotAndTheLateOneRetired) {
    // The loader queues the preload; held fences keep its stream from handing it over until the
    // load that uses it is published. The pack has no low-mip cache, so loading it waits for none.
    rig = std::make_unique<CacheRig>(texture_cache_test::sharedQueueGPU());
    device().holdFences();
    texture_pack_test::installPacks(cache(), {pack("preloads")});
    cache().setReplacementPoolMaxSize(0);
    uploadAtOnce({Preloaded});
    waitForUploads(cache());
    device().releaseFences();
    waitForIdle(cache());
    RE64::Texture* onTheSpot = loaded("p/pre.png");
    ASSERT_NE(onTheSpot, nullptr);
    EXPECT_EQ(slotOf(Preloaded).replacement, onTheSpot);
    EXPECT_TRUE(slotOf(Preloaded).referenced);
    settle();
    EXPECT_EQ(loaded("p/pre.png"), onTheSpot);
    EXPECT_EQ(slotOf(Preloaded).replacement, onTheSpot);
    readMap([&](const RE64::ReplacementMap& map) {
        EXPECT_EQ(map.loadedTextures.size(), 1u);
        EXPECT_TRUE(map.isPooled(onTheSpot));
        texture_map_test::expectCountersMatchEntries(map);
    });
    // Every slot's replacement is alive (AddressSanitizer checks the read).
    for (const TextureCache::TextureSlotView& slot : cache().textureSlots()) {
        if (slot.replacement != nullptr) {
            EXPECT_EQ(slot.replacement->width, 8u);
        }
    }
    // Once the slot goes, the pool (budget 0) lets the image go at the next publish.
    std::vector<uint64_t> evicted;
    EXPECT_TRUE(cache().evict(1000, evicted));
    upload({Stalled});
    EXPECT_EQ(loaded("p/pre.png"), nullptr);
    readMap([](const RE64::ReplacementMap& map) { texture_map_test::expectCountersMatchEntries(map); });
}

TEST_F(TextureStreaming, AReplacementForALoadEvictedBeforeThePublishChangesNothing) {
    makeRig({pack("main")});
    upload({Stalled});
    const uint32_t globalVersion = cache().textureLifetimeState().mapVersion;
    ASSERT_EQ(loaded("t/stall2.png"), nullptr);
    // The image added for a load no slot holds any more reaches the upload thread with its record.
    ASSERT_TRUE(cache().addReplacement(0x5151, "t/stall2.png", RE64::ReplacementShift::None));
    waitForIdle(cache());
    EXPECT_EQ(cache().textureLifetimeState().mapVersion, globalVersion);
    EXPECT_FALSE(cache().findTextureSlot(0x5151).has_value());
    EXPECT_NE(loaded("t/stall2.png"), nullptr) << "the image stays in the pool";
    readMap([](const RE64::ReplacementMap& map) { texture_map_test::expectCountersMatchEntries(map); });
}

TEST_F(TextureStreaming, TheLaterPackWinsAndAnInactiveOneIsSkipped) {
    makeRig({pack("first"), pack("second.rtz")});
    upload({Both});
    ASSERT_NE(slotOf(Both).replacement, nullptr);
    EXPECT_EQ(slotOf(Both).replacement->width, 24u);
    ASSERT_TRUE(cache().queueReplacementDirectoryEnabled(pack("second.rtz").path, false));
    upload({BothAgain});
    ASSERT_NE(slotOf(BothAgain).replacement, nullptr);
    EXPECT_EQ(slotOf(BothAgain).replacement->width, 8u);
}

TEST_F(TextureStreaming, AReplacementBreakingTheAtlasRuleIsSkippedWithOneLine) {
    makeRig({pack("main")});
    testing::internal::CaptureStderr();
    upload({BadCells});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "RE64: replacement t/cells.png of pack " + pack("main").path.string() +
                       " does not fit its atlas cells; the native texture is kept\n");
    const Slot slot = slotOf(BadCells);
    EXPECT_TRUE(slot.present);
    EXPECT_EQ(slot.replacement, nullptr);
    upload({Stalled});
    ASSERT_NE(slotOf(Stalled).replacement, nullptr);
    EXPECT_EQ(slotOf(Stalled).replacement->width, 16u);
}

TEST_F(TextureStreaming, AnImageTheDeviceRefusesOnTheUploadThreadIsSkipped) {
    makeRig({pack("main")});
    // The batch makes the load's TMEM and RGBA textures, then the stall image's.
    device().failCreation(rhi::RecordingObjectKind::Texture,
                          device().creationCount(rhi::RecordingObjectKind::Texture) + 3);
    testing::internal::CaptureStderr();
    upload({StalledAgain});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Unable to upload PNG texture"), std::string::npos) << err;
    EXPECT_TRUE(slotOf(StalledAgain).present);
    EXPECT_EQ(slotOf(StalledAgain).replacement, nullptr);
    upload({Stalled});
    EXPECT_NE(slotOf(Stalled).replacement, nullptr);
}

} // namespace

// A batch refused in the pass that took a stream result: the image is in the replacement map already
// and later passes attach it as it is, so it still leaves the copy layout for the shader-read one.
TEST_F(TextureStreaming, AStreamResultTakenByARefusedBatchStillBecomesReadable) {
    makeRig({pack("main")});
    constexpr uint64_t Pause = 0x5, Refused = 0x6; // in no pack
    testing::internal::CaptureStderr();
    texture_cache_test::queueAsOneBatch(
        cache(),
        [&] { cache().queueGPUUploads({texture_pack_test::loadOf(Pause, false)}); }, // its TMEM texture only
        [&] {
            pushRequests({"s/plain.dds"});
            dwg::test::wait_until(
                [&] { return cache().uploadQueueState().streamResults != 0; },
                "the stream result");
            // After the pause's TMEM texture, the refused load's own.
            device().failCreation(rhi::RecordingObjectKind::Texture,
                                  device().creationCount(rhi::RecordingObjectKind::Texture) + 2);
            uploadAtOnce({Refused});
        });
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("Texture upload batch of 1 dropped: "), std::string::npos) << printed;
    EXPECT_FALSE(slotOf(Refused).present);
    const RE64::Texture* streamed = loaded("s/plain.dds");
    ASSERT_NE(streamed, nullptr);
    const auto* texture = dynamic_cast<const rhi::RecordingTexture*>(streamed->texture.get());
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->layout.load(), rhi::RenderTextureLayout::SHADER_READ);
    // A later load of it attaches the readable image.
    upload({PlainStream});
    EXPECT_EQ(slotOf(PlainStream).replacement, streamed);
}
