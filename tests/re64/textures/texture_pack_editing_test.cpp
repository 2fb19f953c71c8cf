// Editing the one loaded pack's database on the recording driver: the shift and operation edits and
// what they queue again, new replacements from the pack's images, pruning, and saving the database
// through "re64.json.new" and "re64.json.old" (each file step refused in turn, and the writer killed
// at each step in a child process), read back by Python's json.

#include "texture_cache_support.hpp"
#include "texture_pack_support.hpp"

#include "re64/textures/replacement_files.hpp"
#include "re64/textures/texture_cache.hpp"

#include "filebytes/replace_file.hpp"
#include "test_support/child_process.hpp"
#include "test_support/files.hpp"
#include "test_support/run_program.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <future>
#include <string>
#include <utility>
#include <vector>

namespace texture_pack_editing_test {

namespace fs = std::filesystem;
using RE64::ReplacementDirectory;
using RE64::ReplacementOperation;
using RE64::ReplacementResolvedPath;
using RE64::ReplacementShift;
using RE64::TextureCache;
using texture_cache_test::CacheRig;
using texture_cache_test::waitForIdle;
using texture_pack_test::pngImage;
using texture_pack_test::writeDatabase;
using texture_pack_test::writeFile;

constexpr uint64_t First = 0x91, Second = 0x92, Unlisted = 0x93, Added = 0x94, ByHash = 0x95;

// A database entry found at `path` (without extension; empty: by hash) for `hash`.
RE64::ReplacementTexture entryOf(const std::string& path, uint64_t hash) {
    RE64::ReplacementTexture texture;
    texture.path = path;
    texture.hashes.re64 = RE64::ReplacementDatabase::hashToString(hash);
    return texture;
}

class TexturePackEditing : public testing::Test {
protected:
    // A fresh pack per test, since tests change its files.
    void SetUp() override {
        folder = std::make_unique<dwg::test::TempFolder>("re64-pack-editing");
        packPath = folder->path() / "pack";
        writeDatabase(packPath, {{First, "e/first", "stall", 0, "auto"}, {Second, "e/second", "stall", 0, "none"}});
        writeFile(packPath / "e/first.png", pngImage(8, 8, 1));
        writeFile(packPath / "e/second.png", pngImage(16, 8, 2));
        writeFile(packPath / "textures/a.png", pngImage(24, 8, 3));
        writeFile(packPath / "textures/empty.png", {});
        writeFile(packPath / "textures/text.png", {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
        writeFile(folder->path() / "outside.png", pngImage(8, 8, 4));
        rig = std::make_unique<CacheRig>(texture_cache_test::sharedQueueGPU());
        cache().setReplacementPoolMaxSize(uint64_t(1) << 30);
    }
    void TearDown() override {
        filebytes::fail_replace_step_for_testing(filebytes::ReplaceStep::none);
        rig.reset();
    }

    void load(const std::vector<fs::path>& packs) {
        std::vector<ReplacementDirectory> directories;
        for (const fs::path& path : packs) {
            directories.push_back({path, "", true});
        }
        ASSERT_TRUE(cache().loadReplacementDirectories(directories)) << cache().replacementLoadError();
    }
    TextureCache& cache() { return *rig->cache; }
    // Calls `read` with the replacement map, which stays as it is meanwhile.
    template <typename Read>
    decltype(auto) readMap(Read&& read) {
        return cache().readReplacementMap(std::forward<Read>(read));
    }

    void upload(const std::vector<uint64_t>& hashes) { texture_pack_test::uploadLoads(cache(), hashes); }
    void holdUploadThread(bool held) { texture_pack_test::holdUploadThread(cache(), held); }
    std::vector<ReplacementResolvedPath> queuedPaths() { return cache().uploadQueueState().resolvedPaths; }
    nlohmann::json database() {
        return readMap([](const RE64::ReplacementMap& map) {
            nlohmann::json json;
            to_json(json, map.database);
            return json;
        });
    }
    std::string databaseJson() { return database().dump(); }
    std::pair<uint32_t, uint32_t> replacementSize(uint64_t hash) { return texture_pack_test::replacementSize(cache(), hash); }
    ReplacementResolvedPath record(uint64_t hash) {
        return readMap([&](const RE64::ReplacementMap& map) { return map.resolvedPaths.at(0).at(hash); });
    }
    RE64::ReplacementTexture entry(uint64_t hash) {
        return readMap([&](const RE64::ReplacementMap& map) { return map.database.getReplacement(hash); });
    }
    std::vector<std::string> packFiles() {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(packPath)) {
            if (entry.is_regular_file()) {
                names.push_back(entry.path().filename().string());
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    // The file as Python's json reads it, dumped compact with sorted keys.
    static std::string pythonJson(const fs::path& file) {
        const dwg::test::ProgramResult read = dwg::test::run_program(
            {DWG_PYTHON3, "-c",
             "import json, sys; print(json.dumps(json.load(open(sys.argv[1], encoding='utf-8')), sort_keys=True, "
             "separators=(',', ':'), ensure_ascii=False), end='')",
             file.string()});
        EXPECT_TRUE(read.exited && read.status == 0) << read.err;
        return read.out;
    }

    std::unique_ptr<dwg::test::TempFolder> folder;
    fs::path packPath;
    std::unique_ptr<CacheRig> rig;
};

using Size = std::pair<uint32_t, uint32_t>;

TEST_F(TexturePackEditing, WithTwoPacksEveryEditIsIgnored) {
    writeDatabase(folder->path() / "other", {{Unlisted, "o/other", "stall"}});
    writeFile(folder->path() / "other/o/other.png", pngImage(8, 8, 5));
    load({packPath, folder->path() / "other"});
    upload({First});
    const std::string before = databaseJson();
    const std::string fileBefore = dwg::test::read_file_text(packPath / "re64.json");

    holdUploadThread(true);
    cache().setReplacementShift(First, ReplacementShift::Half);
    cache().setReplacementOperation(First, ReplacementOperation::Preload);
    cache().setReplacementDefaultShift(ReplacementShift::Half);
    cache().setReplacementDefaultOperation(ReplacementOperation::Stall);
    cache().removeUnusedEntriesFromDatabase();
    EXPECT_TRUE(queuedPaths().empty());
    holdUploadThread(false);
    EXPECT_FALSE(cache().addReplacement(Added, "textures/a.png", ReplacementShift::None));
    EXPECT_FALSE(cache().saveReplacementDatabase());

    EXPECT_EQ(databaseJson(), before);
    EXPECT_EQ(dwg::test::read_file_text(packPath / "re64.json"), fileBefore);
    EXPECT_EQ(packFiles(), std::vector<std::string>{"re64.json"});
}

TEST_F(TexturePackEditing, ShiftAndOperationEditsQueueOnlyTheirHash) {
    load({packPath});
    upload({First, Second});
    holdUploadThread(true);

    // Not in the database: nothing.
    const std::string before = databaseJson();
    cache().setReplacementOperation(Unlisted, ReplacementOperation::Preload);
    EXPECT_EQ(databaseJson(), before);
    EXPECT_TRUE(queuedPaths().empty());

    // In the database, not in the pack's map: the entry changes, nothing is queued.
    cache().setReplacementEntry(Unlisted, entryOf("e/none", Unlisted));
    cache().setReplacementOperation(Unlisted, ReplacementOperation::Preload);
    EXPECT_EQ(entry(Unlisted).operation, ReplacementOperation::Preload);
    EXPECT_EQ(readMap([](const RE64::ReplacementMap& map) { return map.resolvedPaths[0].count(Unlisted); }), 0u);
    EXPECT_TRUE(queuedPaths().empty());

    // In both: the record takes the values and only that hash's load is queued again.
    cache().setReplacementShift(First, ReplacementShift::Half);
    const std::vector<ReplacementResolvedPath> queued = queuedPaths();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].hash, First);
    EXPECT_EQ(queued[0].shift, ReplacementShift::Half);
    EXPECT_EQ(record(First).databaseShift, ReplacementShift::Half);
    EXPECT_EQ(record(Second).shift, ReplacementShift::None);
    EXPECT_EQ(entry(First).shift, ReplacementShift::Half);
    cache().setReplacementOperation(Second, ReplacementOperation::Auto);
    EXPECT_EQ(record(Second).databaseOperation, ReplacementOperation::Auto);
    EXPECT_EQ(record(Second).operation, ReplacementOperation::Stream) << "the pack's default";
    holdUploadThread(false);
    waitForIdle(cache());
}

TEST_F(TexturePackEditing, DefaultShiftResolvesAutoRecordsAndQueuesEveryLoad) {
    load({packPath});
    upload({First, Second, Unlisted});
    EXPECT_EQ(record(First).shift, ReplacementShift::None) << "auto follows the default none";
    holdUploadThread(true);
    cache().setReplacementDefaultShift(ReplacementShift::Half);
    EXPECT_EQ(record(First).shift, ReplacementShift::Half);
    EXPECT_EQ(record(First).databaseShift, ReplacementShift::Auto);
    EXPECT_EQ(record(Second).shift, ReplacementShift::None) << "its own shift stays";
    std::vector<uint64_t> hashes;
    for (const ReplacementResolvedPath& path : queuedPaths()) {
        hashes.push_back(path.hash);
    }
    std::sort(hashes.begin(), hashes.end());
    EXPECT_EQ(hashes, (std::vector<uint64_t>{First, Second})) << "every cached load the pack replaces";

    cache().setReplacementDefaultOperation(ReplacementOperation::Preload);
    EXPECT_EQ(record(First).operation, ReplacementOperation::Stall) << "its own operation stays";
    EXPECT_EQ(queuedPaths().size(), 4u);
    holdUploadThread(false);
    waitForIdle(cache());
}

TEST_F(TexturePackEditing, AddedReplacementShowsAfterThePassAndIsReused) {
    load({packPath});
    upload({Added});
    EXPECT_EQ(replacementSize(Added), Size(0, 0));
    // Cleaned as every pack path is: backslashes and "." parts.
    ASSERT_TRUE(cache().addReplacement(Added, "./textures\\a.png", ReplacementShift::Half));
    {
        const RE64::ReplacementTexture added = entry(Added);
        EXPECT_EQ(added.path, "textures/a");
        EXPECT_EQ(added.hashes.re64, "0000000000000094");
        EXPECT_EQ(added.operation, ReplacementOperation::Auto);
        EXPECT_EQ(added.shift, ReplacementShift::Half);
    }
    EXPECT_EQ(record(Added).relativePath, "textures/a.png");
    EXPECT_EQ(record(Added).operation, ReplacementOperation::Stream);
    EXPECT_EQ(record(Added).shift, ReplacementShift::Half);
    waitForIdle(cache());
    EXPECT_EQ(replacementSize(Added), Size(24, 8));

    // The same image for another load: the loaded texture serves, only the record is queued.
    upload({ByHash});
    holdUploadThread(true);
    ASSERT_TRUE(cache().addReplacement(ByHash, "textures/a.png", ReplacementShift::None));
    {
        const TextureCache::UploadQueueState queued = cache().uploadQueueState();
        EXPECT_EQ(queued.streamResults, 0u);
        ASSERT_EQ(queued.resolvedPaths.size(), 1u);
        EXPECT_EQ(queued.resolvedPaths[0].hash, ByHash);
    }
    holdUploadThread(false);
    waitForIdle(cache());
    EXPECT_EQ(replacementSize(ByHash), Size(24, 8));
}

TEST_F(TexturePackEditing, BadImagesAndPathsOutsideThePackChangeNothing) {
    load({packPath});
    const std::string before = databaseJson();
    const std::string paths[] = {"textures/missing.png", "textures/empty.png", "textures/text.png",
                                 "../outside.png",        "textures/../../outside.png", "textures\\..\\..\\outside.png",
                                 (folder->path() / "outside.png").string(), "", "textures/", "textures\\"};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(cache().addReplacement(Added, path, ReplacementShift::None));
        EXPECT_EQ(databaseJson(), before);
        readMap([&](const RE64::ReplacementMap& map) {
            EXPECT_EQ(map.resolvedPaths[0].count(Added), 0u);
            EXPECT_EQ(map.getFromRelativePath(0, path), nullptr);
        });
    }
}

TEST_F(TexturePackEditing, RemovingUnusedEntriesKeepsExplicitPathsAndFoundHashes) {
    writeDatabase(packPath, {{First, "e/missing", "stall"}, {Second, "", "stall"}, {ByHash, "", "stall"}});
    writeFile(packPath / "0000000000000095.png", pngImage(8, 8, 6));
    load({packPath});
    cache().removeUnusedEntriesFromDatabase();
    std::vector<std::string> kept;
    readMap([&](const RE64::ReplacementMap& map) {
        for (const RE64::ReplacementTexture& texture : map.database.textures) {
            kept.push_back(texture.hashes.re64);
        }
    });
    EXPECT_EQ(kept, (std::vector<std::string>{"0000000000000091", "0000000000000095"}));
    EXPECT_TRUE(entry(Second).hashes.re64.empty()) << "the hash index is rebuilt";
}

TEST_F(TexturePackEditing, SavesKeepOnePreviousVersion) {
    load({packPath});
    fs::remove(packPath / "re64.json");
    ASSERT_TRUE(cache().saveReplacementDatabase());
    EXPECT_EQ(packFiles(), std::vector<std::string>{"re64.json"});
    const std::string first = dwg::test::read_file_text(packPath / "re64.json");

    cache().setReplacementShift(First, ReplacementShift::Half);
    ASSERT_TRUE(cache().saveReplacementDatabase());
    cache().setReplacementDefaultOperation(ReplacementOperation::Stall);
    ASSERT_TRUE(cache().saveReplacementDatabase());
    EXPECT_EQ(packFiles(), (std::vector<std::string>{"re64.json", "re64.json.old"}));
    const std::string old = dwg::test::read_file_text(packPath / "re64.json.old");
    EXPECT_NE(old, first);
    EXPECT_NE(old.find("\"shift\": \"half\""), std::string::npos) << "the second save's database";

    const nlohmann::json expected = database();
    EXPECT_EQ(dwg::test::read_file_text(packPath / "re64.json"), expected.dump(4) + "\n");
    EXPECT_EQ(pythonJson(packPath / "re64.json"), expected.dump());
}

TEST_F(TexturePackEditing, AnArchivePackIsNotSaved) {
    const dwg::test::ProgramResult zipped = dwg::test::run_program(
        {DWG_PYTHON3, RE64_MAKE_PACK_ZIP, packPath.string(), (folder->path() / "pack.rtz").string(), "deflated"});
    ASSERT_TRUE(zipped.exited && zipped.status == 0) << zipped.err;
    const std::string archive = dwg::test::read_file_text(folder->path() / "pack.rtz");
    load({folder->path() / "pack.rtz"});
    testing::internal::CaptureStderr();
    EXPECT_FALSE(cache().saveReplacementDatabase());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("is not a folder"), std::string::npos);
    EXPECT_EQ(dwg::test::read_file_text(folder->path() / "pack.rtz"), archive);
    EXPECT_FALSE(fs::exists(folder->path() / "pack.rtz.new"));
}

TEST_F(TexturePackEditing, AnUnserialisableDatabaseTouchesNoFile) {
    load({packPath});
    const std::string file = dwg::test::read_file_text(packPath / "re64.json");
    cache().setReplacementEntry(Unlisted, entryOf("e/\xff\xfe", Unlisted));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(cache().saveReplacementDatabase());
    EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("JSON writing error: ", 0), 0u);
    EXPECT_EQ(dwg::test::read_file_text(packPath / "re64.json"), file);
    EXPECT_EQ(packFiles(), std::vector<std::string>{"re64.json"});
}

TEST_F(TexturePackEditing, ARefusedFileStepKeepsTheDatabase) {
    using filebytes::ReplaceStep;
    load({packPath});
    cache().setReplacementShift(First, ReplacementShift::Half);
    const std::string file = dwg::test::read_file_text(packPath / "re64.json");
    const ReplaceStep steps[] = {ReplaceStep::create_new,  ReplaceStep::write,         ReplaceStep::sync,
                                 ReplaceStep::close,       ReplaceStep::open_folder,   ReplaceStep::keep_previous,
                                 ReplaceStep::rename,      ReplaceStep::sync_folder};
    for (ReplaceStep step : steps) {
        SCOPED_TRACE(int(step));
        fs::remove(packPath / "re64.json.old");
        filebytes::fail_replace_step_for_testing(step);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(cache().saveReplacementDatabase());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(std::strerror(EIO)) + "\n");
        filebytes::fail_replace_step_for_testing(ReplaceStep::none);
        if (step == ReplaceStep::sync_folder) {
            // In place, only not known to be on disk.
            EXPECT_NE(dwg::test::read_file_text(packPath / "re64.json"), file);
            ASSERT_TRUE(fs::remove(packPath / "re64.json"));
            fs::rename(packPath / "re64.json.old", packPath / "re64.json");
        }
        EXPECT_EQ(dwg::test::read_file_text(packPath / "re64.json"), file);
        EXPECT_FALSE(fs::exists(packPath / "re64.json.new"));
    }
}

TEST_F(TexturePackEditing, AWriterKilledAtAnyStepLeavesTheOldOrTheNewDatabase) {
    using filebytes::ReplaceStep;
    load({packPath});
    cache().setReplacementShift(First, ReplacementShift::Half);
    waitForIdle(cache()); // no thread of the cache holds a mutex the child needs
    const std::string oldJson = pythonJson(packPath / "re64.json");
    const nlohmann::json expected = database();
    const ReplaceStep steps[] = {ReplaceStep::create_new,  ReplaceStep::write,         ReplaceStep::sync,
                                 ReplaceStep::close,       ReplaceStep::open_folder,   ReplaceStep::keep_previous,
                                 ReplaceStep::rename,      ReplaceStep::sync_folder};
    for (ReplaceStep step : steps) {
        SCOPED_TRACE(int(step));
        const dwg::test::ChildResult child = dwg::test::run_in_child([&] {
            filebytes::fail_replace_step_for_testing(step, filebytes::StepFault::kill);
            (void)cache().saveReplacementDatabase();
        });
        EXPECT_FALSE(child.exited);
        EXPECT_EQ(child.status, SIGKILL);
        const std::string now = pythonJson(packPath / "re64.json");
        EXPECT_TRUE(now == oldJson || now == expected.dump()) << now;
        if (step == ReplaceStep::sync_folder) {
            EXPECT_EQ(now, expected.dump());
        }
    }
}

} // namespace texture_pack_editing_test
