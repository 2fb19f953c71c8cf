// Pack sets on the recording driver: the loader over folder and zip packs written at test time (pack
// priority, refused sets that keep the set in use, preloads, low-mip caches, clearing), switching
// packs on and off through the upload thread, and resolving the cached loads again.

#include "texture_cache_support.hpp"
#include "texture_map_support.hpp"
#include "texture_pack_support.hpp"
#include "low_mip_cache_support.hpp"

#include "re64/textures/texture_cache.hpp"
#include "re64/tmem_hasher.hpp"

#include "test_support/files.hpp"
#include "test_support/run_program.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace texture_pack_sets_test {

namespace fs = std::filesystem;
using RE64::ReplacementDirectory;
using RE64::TextureCache;
using texture_cache_test::CacheRig;
using texture_cache_test::waitForIdle;
using texture_cache_test::waitForUploads;

constexpr uint64_t Both = 0x51, OnlyFolder = 0x52, OnlyZip = 0x53; // the folder pack and the zip pack
constexpr uint64_t PreloadA = 0x61, PreloadB = 0x62, PreloadSame = 0x63;
constexpr uint64_t Streamed = 0x71;
constexpr uint32_t OldVersion = 4;

using texture_pack_test::loadOf;

// The load's hash under an older version, as a version-4 pack keys it.
uint64_t olderHashOf(uint64_t hash) {
    const RE64::TextureUpload load = loadOf(hash);
    return RE64::TMEMHasher::hash(load.bytesTMEM.data(), load.loadTile, 8, 8, 0, OldVersion);
}

constexpr uint64_t VersionedLoad = 0x81;

class TexturePackSets : public testing::Test {
protected:
    static void SetUpTestSuite() {
        using texture_pack_test::pngImage;
        using texture_pack_test::writeDatabase;
        using texture_pack_test::writeFile;
        folder = std::make_unique<dwg::test::TempFolder>("re64-pack-sets");
        const fs::path root = folder->path();
        writeDatabase(root / "folder", {{Both, "a/both", "stall"}, {OnlyFolder, "a/folder", "stall"}});
        writeFile(root / "folder/a/both.png", pngImage(8, 8, 1));
        writeFile(root / "folder/a/folder.png", pngImage(16, 8, 2));
        const fs::path zipSource = root / "zip-source";
        writeDatabase(zipSource, {{Both, "b/both", "stall"}, {OnlyZip, "b/zip", "stall"}});
        writeFile(zipSource / "b/both.png", pngImage(24, 24, 3));
        writeFile(zipSource / "b/zip.png", pngImage(32, 8, 4));
        zipOf(zipSource, root / "zip.rtz");

        writeDatabase(root / "preloads", {{PreloadA, "p/a", "preload"},
                                          {PreloadB, "p/b", "preload"},
                                          {PreloadSame, "p/a", "preload"},
                                          {Streamed, "s/streamed", "stream"}});
        writeFile(root / "preloads/p/a.png", pngImage(8, 8, 5));
        writeFile(root / "preloads/p/b.png", pngImage(8, 16, 6));
        writeFile(root / "preloads/s/streamed.png", pngImage(16, 16, 7));
        const auto lowMips = re64_test::makeLowMipCaches(
            R"({"low.bin": [{"width": 4, "height": 4, "dxgi": 28, "mips": 1, "path": "s\\streamed.png"}]})");
        writeFile(root / "preloads" / std::string(RE64::ReplacementLowMipCacheFilename), lowMips.at("low.bin"));

        writeDatabase(root / "empty", {});
        writeDatabase(root / "bad-low-mip", {{Both, "c/both", "stall"}});
        writeFile(root / "bad-low-mip/c/both.png", pngImage(8, 8, 8));
        writeFile(root / "bad-low-mip" / std::string(RE64::ReplacementLowMipCacheFilename), {1, 2, 3, 4, 5});
        writeFile(root / "corrupt" / std::string(RE64::ReplacementDatabaseFilename), {'{', '"', 't'});
        writeFile(root / "no-database/a/both.png", pngImage(8, 8, 1));

        writeDatabase(root / "versioned", {{olderHashOf(VersionedLoad), "v/old", "stall"}}, OldVersion);
        writeFile(root / "versioned/v/old.png", pngImage(8, 24, 9));
    }
    static void TearDownTestSuite() { folder.reset(); }

    static void zipOf(const fs::path& source, const fs::path& zip) {
        const dwg::test::ProgramResult zipped = dwg::test::run_program(
            {DWG_PYTHON3, RE64_MAKE_PACK_ZIP, source.string(), zip.string(), "deflated"});
        ASSERT_TRUE(zipped.exited && zipped.status == 0) << zipped.err;
    }
    static ReplacementDirectory pack(const std::string& name) { return {folder->path() / name, "", true}; }

    ~TexturePackSets() override { rig.reset(); }

    void makeRig() {
        rig = std::make_unique<CacheRig>(texture_cache_test::sharedQueueGPU());
        cache().setReplacementPoolMaxSize(uint64_t(1) << 30);
    }
    void load(const std::vector<ReplacementDirectory>& packs) {
        ASSERT_TRUE(cache().loadReplacementDirectories(packs)) << cache().replacementLoadError();
    }
    TextureCache& cache() { return *rig->cache; }
    // Calls `read` with the replacement map, which stays as it is meanwhile.
    template <typename Read>
    decltype(auto) readMap(Read&& read) {
        return cache().readReplacementMap(std::forward<Read>(read));
    }

    void upload(const std::vector<uint64_t>& hashes) { texture_pack_test::uploadLoads(cache(), hashes); }
    // Streams settled and their results taken.
    void settle() {
        auto done = std::async(std::launch::async, [&] { cache().waitForAllStreamThreads(false); });
        dwg::test::wait_for_future(done, "the stream threads to rest");
        done.get();
        waitForIdle(cache());
    }
    void holdUploadThread(bool held) { texture_pack_test::holdUploadThread(cache(), held); }
    std::pair<uint32_t, uint32_t> replacementSize(uint64_t hash) { return texture_pack_test::replacementSize(cache(), hash); }
    RE64::Texture* loaded(const std::string& path, uint32_t index = 0) {
        return readMap([&](const RE64::ReplacementMap& map) { return map.getFromRelativePath(index, path); });
    }
    std::vector<bool> activeStates() {
        std::vector<bool> states;
        for (const ReplacementDirectory& directory : cache().loadedReplacementDirectories()) {
            states.push_back(directory.active);
        }
        return states;
    }

    static inline std::unique_ptr<dwg::test::TempFolder> folder;
    std::unique_ptr<CacheRig> rig;
};

using Size = std::pair<uint32_t, uint32_t>;

TEST_F(TexturePackSets, AFolderPackAndAZipPackReplaceByPriority) {
    makeRig();
    load({pack("folder"), pack("zip.rtz")});
    readMap([&](const RE64::ReplacementMap& map) {
        ASSERT_EQ(map.directories.size(), 2u);
        EXPECT_EQ(map.directories[1].path, pack("zip.rtz").path) << "kept as given";
        EXPECT_FALSE(map.singleDirectory);
        EXPECT_EQ(map.hashVersions, std::vector<uint32_t>{6});
    });
    upload({Both, OnlyFolder, OnlyZip});
    EXPECT_EQ(replacementSize(Both), Size(24, 24)) << "the later pack wins";
    EXPECT_EQ(replacementSize(OnlyFolder), Size(16, 8));
    EXPECT_EQ(replacementSize(OnlyZip), Size(32, 8));
    EXPECT_EQ(cache().replacementLoadError(), "");

    // The same packs the other way round: the folder pack wins. The old set's replacements are
    // detached at once; the loads already cached take the new set's on the upload thread.
    load({pack("zip.rtz"), pack("folder")});
    EXPECT_NE(replacementSize(Both), Size(24, 24)) << "the old set's replacements are detached";
    waitForIdle(cache());
    EXPECT_EQ(replacementSize(Both), Size(8, 8));
    EXPECT_EQ(replacementSize(OnlyZip), Size(32, 8));
}

TEST_F(TexturePackSets, ARefusedSetNamesThePackAndKeepsTheSetInUse) {
    makeRig();
    load({pack("folder")});
    struct Case {
        const char* pack;
        const char* reason;
    };
    const Case cases[] = {{"corrupt", "the texture database is not JSON"},
                          {"no-database", "no \"re64.json\""},
                          {"missing", "no such folder or file"}};
    for (const Case& refused : cases) {
        SCOPED_TRACE(refused.pack);
        EXPECT_FALSE(cache().loadReplacementDirectories({pack("zip.rtz"), pack(refused.pack)}));
        const std::string error = cache().replacementLoadError();
        EXPECT_EQ(error.find("Texture pack " + pack(refused.pack).path.string() + ": "), 0u) << error;
        EXPECT_NE(error.find(refused.reason), std::string::npos) << error;
        upload({OnlyFolder});
        EXPECT_EQ(replacementSize(OnlyFolder), Size(16, 8)) << "the first set still replaces";
        readMap([&](const RE64::ReplacementMap& map) {
            ASSERT_EQ(map.directories.size(), 1u);
            EXPECT_EQ(map.directories[0].path, pack("folder").path);
        });
    }
    load({pack("zip.rtz")});
    EXPECT_EQ(cache().replacementLoadError(), "") << "a load that succeeds forgets the failure";
}

TEST_F(TexturePackSets, PreloadsArriveResidentOncePerFile) {
    makeRig();
    load({pack("preloads")});
    settle();
    RE64::Texture* a = loaded("p/a.png");
    RE64::Texture* b = loaded("p/b.png");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(loaded("s/streamed.png"), nullptr) << "a streamed entry waits for its load";
    readMap([&](const RE64::ReplacementMap& map) {
        EXPECT_FALSE(map.isPooled(a));
        EXPECT_FALSE(map.isPooled(b));
        EXPECT_EQ(map.usedBytes, a->memorySize + b->memorySize);
        EXPECT_EQ(map.loadedTextures.size(), 2u);
        EXPECT_TRUE(map.singleDirectory);
        EXPECT_EQ(map.lowMipTextures[0].count("s/streamed.png"), 1u);
        texture_map_test::expectCountersMatchEntries(map);
    });
    EXPECT_EQ(cache().streamQueueState().loadCount, 2u) << "p/a is read once for its two entries";
}

TEST_F(TexturePackSets, AnEmptyDatabaseLoadsAndARefusedLowMipCacheIsReported) {
    makeRig();
    load({pack("empty")});
    readMap([](const RE64::ReplacementMap& map) {
        ASSERT_EQ(map.directories.size(), 1u);
        EXPECT_TRUE(map.resolvedPaths[0].empty());
    });
    testing::internal::CaptureStderr();
    const bool loadedSet = cache().loadReplacementDirectories({pack("bad-low-mip")});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(loadedSet) << "the pack loads without its low-mip textures";
    EXPECT_NE(err.find("Failed to load low mip cache.\n"), std::string::npos) << err;
    upload({Both});
    EXPECT_EQ(replacementSize(Both), Size(8, 8));
    readMap([](const RE64::ReplacementMap& map) { EXPECT_TRUE(map.lowMipTextures[0].empty()); });
}

TEST_F(TexturePackSets, LoadThenClearLeavesNoTextureBehind) {
    makeRig();
    load({pack("folder"), pack("preloads")});
    upload({Both, Streamed, PreloadA});
    settle();
    cache().clearReplacementDirectories();
    readMap([](const RE64::ReplacementMap& map) {
        EXPECT_TRUE(map.directories.empty());
        EXPECT_TRUE(map.loadedTextures.empty());
        EXPECT_TRUE(map.lowMipTextures.empty());
        EXPECT_TRUE(map.fileSystems.empty());
        EXPECT_EQ(map.cachedBytes, 0u);
    });
    {
        const TextureCache::TextureLifetimeState lifetime = cache().textureLifetimeState();
        EXPECT_TRUE(lifetime.retiredTextures.empty()) << "no read was open: every texture was freed";
        const std::vector<TextureCache::TextureSlotView> slots = cache().textureSlots();
        EXPECT_TRUE(std::all_of(slots.begin(), slots.end(),
                                [](const TextureCache::TextureSlotView& slot) { return slot.replacement == nullptr; }));
        EXPECT_EQ(lifetime.residentTextures, 3u) << "the native textures stay";
    }
    EXPECT_FALSE(cache().queueReplacementDirectoryEnabled(pack("folder").path, false));
    upload({OnlyFolder});
    EXPECT_EQ(replacementSize(OnlyFolder), Size(0, 0));

    // An empty set unloads as a clear does.
    load({pack("folder")});
    load({});
    readMap([](const RE64::ReplacementMap& map) {
        EXPECT_TRUE(map.directories.empty());
        EXPECT_FALSE(map.singleDirectory);
    });
}

TEST_F(TexturePackSets, SwitchingOffAndOnBeforeThePassLeavesOnePairAndChangesNothing) {
    makeRig();
    load({pack("folder"), pack("zip.rtz")});
    upload({Both});
    const uint32_t version = cache().textureLifetimeState().mapVersion;
    holdUploadThread(true);
    EXPECT_TRUE(cache().queueReplacementDirectoryEnabled(pack("zip.rtz").path, false));
    EXPECT_TRUE(cache().queueReplacementDirectoryEnabled(pack("zip.rtz").path, true));
    EXPECT_EQ(cache().uploadQueueState().directoryChanges, (std::vector<std::pair<uint64_t, bool>>{{1, true}}));
    holdUploadThread(false);
    waitForIdle(cache());
    EXPECT_EQ(activeStates(), (std::vector<bool>{true, true}));
    EXPECT_EQ(cache().textureLifetimeState().mapVersion, version) << "nothing was detached or resolved again";
}

TEST_F(TexturePackSets, TheLastActivePackSupplies) {
    makeRig();
    load({pack("folder"), pack("zip.rtz")});
    upload({Both});
    EXPECT_EQ(replacementSize(Both), Size(24, 24));
    ASSERT_TRUE(cache().queueReplacementDirectoryEnabled(pack("zip.rtz").path, false));
    waitForIdle(cache());
    EXPECT_EQ(activeStates(), (std::vector<bool>{true, false}));
    EXPECT_EQ(replacementSize(Both), Size(8, 8)) << "pack 0 supplies once pack 1 is off";
    ASSERT_TRUE(cache().queueReplacementDirectoryEnabled(pack("zip.rtz").path, true));
    waitForIdle(cache());
    EXPECT_EQ(replacementSize(Both), Size(24, 24));
    readMap([](const RE64::ReplacementMap& map) { texture_map_test::expectCountersMatchEntries(map); });
}

TEST_F(TexturePackSets, AnOlderVersionPackMatchesByItsOwnHashWhenTheBytesArePresent) {
    makeRig();
    load({pack("versioned")});
    upload({VersionedLoad});
    EXPECT_EQ(replacementSize(VersionedLoad), Size(8, 24));

    const RE64::TextureUpload load = loadOf(VersionedLoad);
    const uint64_t older = olderHashOf(VersionedLoad);
    struct Case {
        uint64_t given;
        bool present;
        bool found;
    };
    const Case cases[] = {{VersionedLoad, true, true}, {VersionedLoad, false, false}, {older, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.given << " present " << c.present);
        std::vector<RE64::ReplacementResolvedPath> out;
        // Resolved under the map's mutex, which a read of the replacement map holds.
        readMap([&](const RE64::ReplacementMap&) {
            cache().addResolvedPaths(c.given, 8, 8, 0, load.loadTile, load.bytesTMEM, c.present, out);
        });
        ASSERT_EQ(out.size(), c.found ? 1u : 0u);
        if (c.found) {
            EXPECT_EQ(out[0].hash, c.given);
            EXPECT_EQ(out[0].relativePath, "v/old.png");
        }
    }
}

TEST_F(TexturePackSets, AFilteredReloadQueuesOnlyTheMatchingLoads) {
    makeRig();
    load({pack("folder"), pack("versioned")});
    upload({Both, OnlyFolder, VersionedLoad});
    holdUploadThread(true);
    struct Case {
        uint64_t filter;
        std::vector<uint64_t> queued;
    };
    const Case cases[] = {{OnlyFolder, {OnlyFolder}},
                          {olderHashOf(VersionedLoad), {VersionedLoad}},
                          {VersionedLoad, {}},
                          {0, {Both, OnlyFolder, VersionedLoad}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.filter);
        cache().reloadReplacements(true, c.filter);
        std::vector<uint64_t> queued;
        for (const RE64::ReplacementResolvedPath& path : cache().uploadQueueState().resolvedPaths) {
            queued.push_back(path.hash);
        }
        std::sort(queued.begin(), queued.end());
        EXPECT_EQ(queued, c.queued);
    }
    cache().reloadReplacements(false, OnlyFolder);
    EXPECT_EQ(cache().uploadQueueState().resolvedPaths.size(), 4u) << "without clearing, the queue grows";
    holdUploadThread(false);
    waitForIdle(cache());
    EXPECT_EQ(replacementSize(OnlyFolder), Size(16, 8));
    EXPECT_EQ(replacementSize(VersionedLoad), Size(8, 24));
}

TEST_F(TexturePackSets, SwitchingAPackOffDropsItsQueuedStreamsAndKeepsItsPreloads) {
    // No stream thread: what is queued stays queued.
    auto& gpu = texture_cache_test::sharedQueueGPU();
    texture_cache_test::CacheWorkers workers(gpu.device.get());
    TextureCache cache(&workers.direct, &workers.copy, &workers.workload, &workers.framebuffer, 0, &gpu.library);
    ASSERT_TRUE(cache.loadReplacementDirectories({pack("preloads")})) << cache.replacementLoadError();
    cache.queueGPUUploads({loadOf(Streamed)});
    waitForUploads(cache);
    waitForIdle(cache);
    const auto requests = [&] {
        std::vector<std::pair<std::string, bool>> queued;
        for (const TextureCache::StreamDescription& request : cache.streamQueueState().requests) {
            queued.emplace_back(request.relativePath, request.fromPreload);
        }
        std::sort(queued.begin(), queued.end());
        return queued;
    };
    using Requests = std::vector<std::pair<std::string, bool>>;
    EXPECT_EQ(requests(), (Requests{{"p/a.png", true}, {"p/b.png", true}, {"s/streamed.png", false}}));

    ASSERT_TRUE(cache.queueReplacementDirectoryEnabled(pack("preloads").path, false));
    waitForIdle(cache);
    EXPECT_EQ(requests(), (Requests{{"p/a.png", true}, {"p/b.png", true}}));
    cache.readReplacementMap([](const RE64::ReplacementMap& replacements) {
        EXPECT_TRUE(replacements.streamedPaths[0].empty());
        EXPECT_TRUE(replacements.pendingPaths[0].empty());
    });
    const auto streamed = cache.findTextureSlot(Streamed);
    ASSERT_TRUE(streamed.has_value());
    EXPECT_EQ(streamed->replacement, nullptr) << "the low-mip placeholder went with the pack";
    // Back on: the load is resolved again and its stream queued again.
    ASSERT_TRUE(cache.queueReplacementDirectoryEnabled(pack("preloads").path, true));
    waitForIdle(cache);
    EXPECT_EQ(requests(), (Requests{{"p/a.png", true}, {"p/b.png", true}, {"s/streamed.png", false}}));
}

TEST_F(TexturePackSets, AnUnknownPathQueuesNothing) {
    makeRig();
    load({pack("folder")});
    const fs::path spelledOtherwise = folder->path() / "." / "folder";
    for (const fs::path& path : {pack("zip.rtz").path, spelledOtherwise, fs::path("folder")}) {
        SCOPED_TRACE(path.string());
        EXPECT_FALSE(cache().queueReplacementDirectoryEnabled(path, false));
    }
    EXPECT_TRUE(cache().uploadQueueState().directoryChanges.empty());
}

// The map a pack set of two is loaded into refuses activation states for another number of packs.
TEST(TexturePackSetsActivation, AnActiveVectorOfTheWrongSizeThrows) {
    RE64::TextureMap textureMap;
    textureMap.replacementMap.directories = {{"first", "", true}, {"second", "", true}};
    textureMap.replacementMap.resolvedPaths.resize(2);
    std::vector<RE64::ReplacementResolvedPath> missing;
    for (size_t size : {size_t(1), size_t(3)}) {
        SCOPED_TRACE(size);
        try {
            textureMap.activateReplacementDirectories(std::vector<bool>(size, false), missing);
            ADD_FAILURE() << "no exception";
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), "Replacement activation does not match mounted directories");
        }
    }
    EXPECT_EQ(textureMap.replacementMap.directories[0].active, true);
    EXPECT_EQ(textureMap.replacementMap.directories[1].active, true);
}

TEST_F(TexturePackSets, AChangeForAPackOutsideTheSetIsDropped) {
    makeRig();
    load({pack("folder"), pack("zip.rtz")});
    upload({Both});
    // As if queued for a larger set replaced since: both reach one pass.
    holdUploadThread(true);
    cache().queueReplacementDirectoryEnabled(uint64_t(5), false);
    cache().queueReplacementDirectoryEnabled(uint64_t(1), false);
    EXPECT_EQ(cache().uploadQueueState().directoryChanges,
              (std::vector<std::pair<uint64_t, bool>>{{5, false}, {1, false}}));
    EXPECT_TRUE(cache().uploadQueueState().intakeHeld);
    holdUploadThread(false);
    waitForIdle(cache());
    EXPECT_EQ(activeStates(), (std::vector<bool>{true, false}));
    EXPECT_EQ(replacementSize(Both), Size(8, 8));
    EXPECT_THROW(cache().releaseUploadIntake(), std::logic_error) << "released once already";
}

} // namespace texture_pack_sets_test
