// Scanning a mods folder made at test time: packages written by our zip writer and by Python's
// zipfile, folders, broken and hostile packages, and mods built into the program.
#include "manifest_fixtures.hpp"
#include "registry_access.hpp"

#include "recomp/config_path.hpp"
#include "recomp/mods/mod_files.hpp"
#include "recomp/mods/mod_registry.hpp"
#include "test_support/files.hpp"
#include "test_support/run_program.hpp"
#include <zipwriter/zip_writer.hpp>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using recomp::config::ConfigValueVariant;
using recomp::mods::ModOpenError;
using recomp::mods::ModRegistry;
using Entries = std::map<std::string, std::string>;

std::string manifest_text(const std::string& id, const std::string& game = "mm", json options = nullptr) {
    return mods_test::edited([&](json& manifest) {
        manifest["id"] = id;
        manifest["game_id"] = game;
        if (!options.is_null()) {
            manifest["config_schema"] = json{{"options", options}};
        }
    });
}

void write_zip(const fs::path& path, const Entries& entries) {
    zipwriter::ZipWriter writer(path);
    for (const auto& [name, text] : entries) {
        writer.add_file(name, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    }
    writer.finish();
}

void python_package(const fs::path& path, const Entries& entries, json extra = json::object()) {
    extra["path"] = path.string();
    extra["entries"] = entries;
    auto script = dwg::test::run_program({DWG_PYTHON3, MAKE_PACKAGE_SCRIPT}, extra.dump());
    ASSERT_TRUE(script.exited && script.status == 0) << script.err;
}

void write_text(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<uint8_t> zip_bytes(const fs::path& scratch, const Entries& entries) {
    write_zip(scratch, entries);
    return dwg::test::read_file_bytes(scratch);
}

const json speed_option = json::array({json{{"id", "speed"}, {"name", "Speed"}, {"type", "Number"}, {"default", 1}}});

// Stands for a package that the user may not read: root reads every file, so CI needs a seam.
int open_unless_locked(const fs::path& path) {
    if (path.filename() == "locked.nrm") {
        return -1;
    }
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

class ModFolderScan : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        root_ = std::make_unique<dwg::test::TempFolder>("mods-scan");
        const fs::path config = root_->path() / "config";
        mods_ = root_->path() / "mods";
        fs::create_directories(mods_);
        recomp::register_config_path(config);

        write_zip(mods_ / "good.nrm", {{"mod.json", manifest_text("good")},
                                       {"thumb.dds", "DDS!"},
                                       {"thumb.png", "PNG!"},
                                       {"mod_syms.bin", "symbols"}});
        python_package(mods_ / "py_made.nrm", {{"mod.json", manifest_text("python_made")}, {"thumb.png", "PNG only"}});
        write_zip(mods_ / "a.NRM", {{"mod.json", manifest_text("upper_case")}});
        write_zip(mods_ / "a.zip", {{"mod.json", manifest_text("zip_extension")}});
        write_text(mods_ / "folder_mod" / "mod.json", manifest_text("folder_mod"));
        write_text(mods_ / "folder_mod" / "patch.bps", "BPS1");
        fs::create_directories(mods_ / "empty_folder");
        write_zip(mods_ / "nested.nrm", {{"inner/mod.json", manifest_text("nested")}});
        write_text(mods_ / "notzip.nrm", "this is no zip archive");
        write_zip(mods_ / "locked.nrm", {{"mod.json", manifest_text("locked")}});
        python_package(mods_ / "corrupt.nrm", {{"mod.json", manifest_text("corrupt")}}, {{"break_crc", {"mod.json"}}});
        python_package(mods_ / "huge.nrm", {{"mod.json", manifest_text("huge")}},
                       {{"claim_size", {{"mod.json", 3000000000u}}}});
        write_zip(mods_ / "twin_a.nrm", {{"mod.json", manifest_text("twin")}});
        write_zip(mods_ / "twin_b.nrm", {{"mod.json", manifest_text("twin")}});
        write_zip(mods_ / "wrong_game.nrm", {{"mod.json", manifest_text("wanderer", "other_game")}});
        write_zip(mods_ / "x.offline.nrm", {{"mod.json", manifest_text("offline_mod")}});
        write_zip(mods_ / "configured.nrm", {{"mod.json", manifest_text("configured", "mm", speed_option)}});
        write_zip(mods_ / "ignored.nrm", {{"mod.json", manifest_text("ignored", "mm", speed_option)}});
        write_text(config / "mod_config" / "configured.json",
                   json{{"mod_id", "configured"}, {"storage", {{"speed", 5}}}}.dump());
        write_text(config / "mod_config" / "ignored.json",
                   json{{"mod_id", "someone_else"}, {"storage", {{"speed", 9}}}}.dump());
        ASSERT_EQ(::mkfifo((mods_ / "pipe.nrm").c_str(), 0600), 0);

        builtin_ = zip_bytes(root_->path() / "builtin.zip", {{"mod.json", manifest_text("builtin")}});
    }

    static void TearDownTestSuite() { root_.reset(); }

    static std::unique_ptr<dwg::test::TempFolder> root_;
    static fs::path mods_;
    static std::vector<uint8_t> builtin_;
};

std::unique_ptr<dwg::test::TempFolder> ModFolderScan::root_;
fs::path ModFolderScan::mods_;
std::vector<uint8_t> ModFolderScan::builtin_;

TEST_F(ModFolderScan, OpensEveryModAndReportsEveryFailure) {
    static const std::string garbage = "not a package";
    ModRegistry registry;
    registry.register_game("mm");
    registry.register_embedded_mod("builtin", builtin_);
    // The folder has a mod with this id, so these bytes are never opened (they would fail with 4).
    registry.register_embedded_mod("good", std::span(reinterpret_cast<const uint8_t*>(garbage.data()), garbage.size()));

    recomp::mods::set_package_file_opener(&open_unless_locked);
    ::testing::internal::CaptureStdout();
    auto failures = registry.scan_mod_folder(mods_);
    std::fflush(stdout);
    std::string printed = ::testing::internal::GetCapturedStdout();
    recomp::mods::set_package_file_opener(nullptr);

    std::map<std::string, std::pair<ModOpenError, std::string>> failed;
    for (const auto& failure : failures) {
        EXPECT_EQ(failure.mod_path.parent_path(), mods_);
        failed[failure.mod_path.filename().string()] = {failure.error, failure.error_param};
    }
    // Listing order decides which twin opens; the other is the duplicate.
    std::string losing_twin = failed.contains("twin_a.nrm") ? "twin_a.nrm" : "twin_b.nrm";
    const std::map<std::string, std::pair<ModOpenError, std::string>> expected = {
        {"empty_folder", {ModOpenError::NoManifest, ""}},
        {"nested.nrm", {ModOpenError::NoManifest, ""}},
        {"notzip.nrm", {ModOpenError::InvalidZip, ""}},
        {"locked.nrm", {ModOpenError::FileError, ""}},
        {"corrupt.nrm", {ModOpenError::FileError, ""}},
        {"huge.nrm", {ModOpenError::FileError, ""}},
        {"wrong_game.nrm", {ModOpenError::WrongGame, "other_game"}},
        {losing_twin, {ModOpenError::DuplicateMod, "twin"}},
    };
    EXPECT_EQ(failed, expected);

    std::set<std::string> opened;
    for (size_t i = 0; i < registry.num_opened_mods(); ++i) {
        opened.insert(registry.get_mod_id(i));
    }
    EXPECT_EQ(opened, (std::set<std::string>{"good", "python_made", "folder_mod", "twin", "offline_mod", "configured",
                                             "ignored", "builtin"}));
    EXPECT_EQ(registry.get_mod_id(registry.num_opened_mods() - 1), "builtin") << "built-in mods come last";
    EXPECT_EQ(registry.get_mod_filename("builtin"), fs::path());

    for (const char* line : {"Opening mod good\n", "Opening mod py_made\n", "Opening mod folder_mod\n",
                             "Opening mod x.offline\n", "Opening mod empty_folder\n", "Skipping non-mod a.NRM\n",
                             "Skipping non-mod a.zip\n", "Skipping non-mod pipe.nrm\n"}) {
        EXPECT_NE(printed.find(line), std::string::npos) << line;
    }
    EXPECT_EQ(printed.find("builtin"), std::string::npos) << "built-in mods open without a message";

    EXPECT_EQ(registry.get_mod_thumbnail("good"), (std::vector<char>{'D', 'D', 'S', '!'}));
    const auto& png = registry.get_mod_thumbnail("python_made");
    EXPECT_EQ(std::string(png.begin(), png.end()), "PNG only");
    EXPECT_TRUE(registry.get_mod_thumbnail("folder_mod").empty());
    EXPECT_EQ(registry.get_mod_filename("good"), mods_ / "good.nrm");
    EXPECT_EQ(registry.get_mod_id_from_filename("x.offline.nrm"), "offline_mod");
    EXPECT_FALSE(registry.get_details_for_mod("good")->runtime_toggleable) << "carries mod_syms.bin";
    EXPECT_FALSE(registry.get_details_for_mod("folder_mod")->runtime_toggleable) << "carries patch.bps";
    EXPECT_TRUE(registry.get_details_for_mod("python_made")->runtime_toggleable);

    EXPECT_EQ(registry.get_mod_config_value("configured", "speed"), ConfigValueVariant{5.0}) << "stored value";
    EXPECT_EQ(registry.get_mod_config_value("ignored", "speed"), ConfigValueVariant{1.0})
        << "a file naming another mod is not taken";
    auto config = registry.get_mod_config("configured");
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->get_id(), "configured");
    EXPECT_EQ(config->get_mod_version(), "1.2.3");
    EXPECT_EQ(registry.get_mod_config_schema("configured").options.size(), 1u);

    // A rescan starts from scratch and finds the same.
    auto again = registry.scan_mod_folder(mods_);
    EXPECT_EQ(again.size(), failures.size() - 1) << "the locked package opens without the seam";
    EXPECT_EQ(registry.num_opened_mods(), opened.size() + 1);
}

TEST_F(ModFolderScan, EmptyOrMissingFolderOpensOnlyBuiltInMods) {
    for (fs::path folder : {root_->path() / "empty_mods", root_->path() / "missing_mods"}) {
        SCOPED_TRACE(folder.string());
        if (folder.filename() == "empty_mods") {
            fs::create_directories(folder);
        }
        ModRegistry registry;
        registry.register_game("mm");
        registry.register_embedded_mod("builtin", builtin_);
        EXPECT_TRUE(registry.scan_mod_folder(folder).empty());
        ASSERT_EQ(registry.num_opened_mods(), 1u);
        EXPECT_EQ(registry.get_mod_id(0), "builtin");
    }
}

TEST_F(ModFolderScan, OpeningSinglePathsAndRepeatedIds) {
    ModRegistry registry;
    registry.register_game("mm");
    std::string error_param = "stale";
    EXPECT_EQ(registry.open_mod_from_path(mods_ / "no_such.nrm", error_param, {}, true), ModOpenError::DoesNotExist);
    EXPECT_EQ(error_param, "");
    EXPECT_EQ(registry.open_mod_from_path(mods_ / "pipe.nrm", error_param, {}, true), ModOpenError::NotAFileOrFolder);

    const fs::path strays = root_->path() / "strays";
    fs::create_directories(strays);
    write_zip(strays / "first.nrm", {{"mod.json", manifest_text("stray", "unknown_game")}});
    write_zip(strays / "second.nrm", {{"mod.json", manifest_text("stray")}});
    EXPECT_EQ(registry.open_mod_from_path(strays / "first.nrm", error_param, {}, true), ModOpenError::WrongGame);
    EXPECT_EQ(error_param, "unknown_game");
    EXPECT_EQ(registry.open_mod_from_path(strays / "second.nrm", error_param, {}, true), ModOpenError::DuplicateMod)
        << "the id stays recorded after a failed game check";
    EXPECT_EQ(error_param, "stray");
    EXPECT_EQ(registry.num_opened_mods(), 0u);

    // Without a registered game every mod naming one is for a different game.
    ModRegistry no_games;
    EXPECT_EQ(no_games.open_mod_from_path(mods_ / "good.nrm", error_param, {}, true), ModOpenError::WrongGame);
    EXPECT_EQ(error_param, "mm");

    // A package whose manifest is broken reports the manifest's own error.
    write_zip(strays / "bad_version.nrm", {{"mod.json", mods_test::edited([](json& m) { m["version"] = "1.0"; })}});
    EXPECT_EQ(registry.open_mod_from_path(strays / "bad_version.nrm", error_param, {}, true),
              ModOpenError::InvalidVersionString);
    EXPECT_EQ(error_param, "1.0");
}

TEST_F(ModFolderScan, ContainerWithoutManifestGetsDefaultData) {
    ModRegistry registry;
    registry.register_game("mm");
    registry.register_game("zz");
    ASSERT_TRUE(registry.register_container_type("pak", {recomp::mods::ModContentTypeId{1}}, false));
    const fs::path folder = root_->path() / "paks";
    fs::create_directories(folder);
    write_zip(folder / "plain_pak.pak", {{"patch.bps", "BPS1"}, {"mod_syms.bin", "ignored by this container"}});
    auto failures = registry.scan_mod_folder(folder);
    ASSERT_TRUE(failures.empty());
    ASSERT_EQ(registry.num_opened_mods(), 1u);
    auto details = registry.get_details_for_mod("plain_pak");
    ASSERT_TRUE(details.has_value());
    EXPECT_EQ(details->display_name, "plain_pak");
    EXPECT_EQ(details->authors, std::vector<std::string>{"Unknown"});
    EXPECT_EQ(details->version, (recomp::Version{0, 0, 0, {}}));
    EXPECT_TRUE(details->enabled_by_default);
    EXPECT_FALSE(details->runtime_toggleable) << "patch.bps, the one content type this container looks for";
    EXPECT_EQ(recomp::mods::ModRegistryTestAccess::handle(registry, 0).game_indices, (std::vector<size_t>{0, 1}));
    EXPECT_EQ(recomp::mods::ModRegistryTestAccess::handle(registry, 0).content_types,
              std::vector<recomp::mods::ModContentTypeId>{recomp::mods::ModContentTypeId{1}});
}

TEST_F(ModFolderScan, FileHandlesReadExactNamesAndRefuseOversizedFiles) {
    auto bytes = zip_bytes(root_->path() / "handles.zip", {{"mod.json", "{}"}, {"dir/file.txt", "inside"}});
    ModOpenError error = ModOpenError::DoesNotExist;
    recomp::mods::ZipModFileHandle memory(bytes, error);
    ASSERT_EQ(error, ModOpenError::Good);
    EXPECT_TRUE(memory.file_exists("mod.json"));
    EXPECT_FALSE(memory.file_exists("MOD.JSON"));
    EXPECT_FALSE(memory.file_exists("file.txt"));
    bool exists = false;
    auto inside = memory.read_file("dir/file.txt", exists);
    EXPECT_TRUE(exists);
    EXPECT_EQ(std::string(inside.begin(), inside.end()), "inside");
    exists = true;
    EXPECT_TRUE(memory.read_file("missing", exists).empty());
    EXPECT_FALSE(exists);

    const std::string not_zip = "PK but not really";
    recomp::mods::ZipModFileHandle broken(std::span(reinterpret_cast<const uint8_t*>(not_zip.data()), not_zip.size()),
                                          error);
    EXPECT_EQ(error, ModOpenError::InvalidZip);
    EXPECT_FALSE(broken.file_exists("mod.json"));

    // An entry claiming gigabytes is refused before anything of that size is allocated.
    recomp::mods::ZipModFileHandle huge(mods_ / "huge.nrm", error);
    ASSERT_EQ(error, ModOpenError::Good);
    EXPECT_TRUE(huge.file_exists("mod.json"));
    EXPECT_TRUE(huge.read_file("mod.json", exists).empty());
    EXPECT_FALSE(exists);

    // A size raised only a little reads short, which counts as a failed read too.
    const fs::path short_read = root_->path() / "short.nrm";
    python_package(short_read, {{"mod.json", manifest_text("short")}},
                   {{"claim_size", {{"mod.json", manifest_text("short").size() + 10}}}});
    recomp::mods::ZipModFileHandle shorter(short_read, error);
    ASSERT_EQ(error, ModOpenError::Good);
    EXPECT_TRUE(shorter.read_file("mod.json", exists).empty());
    EXPECT_FALSE(exists);

    const fs::path loose = root_->path() / "loose";
    write_text(loose / "mod.json", "{}");
    fs::create_directories(loose / "a_folder");
    {
        // Sparse: takes no disk space, but its size is past what a mod file may be.
        std::ofstream big(loose / "big.bin", std::ios::binary);
    }
    fs::resize_file(loose / "big.bin", recomp::mods::max_mod_file_size + 1);
    recomp::mods::LooseModFileHandle folder(loose, error);
    EXPECT_EQ(error, ModOpenError::Good);
    auto text = folder.read_file("mod.json", exists);
    EXPECT_TRUE(exists);
    EXPECT_EQ(std::string(text.begin(), text.end()), "{}");
    EXPECT_FALSE(folder.file_exists("a_folder"));
    EXPECT_TRUE(folder.read_file("a_folder", exists).empty());
    EXPECT_FALSE(exists);
    EXPECT_TRUE(folder.file_exists("big.bin"));
    EXPECT_TRUE(folder.read_file("big.bin", exists).empty());
    EXPECT_FALSE(exists);

    // A loose mod.json too large to read is reported as unreadable, not as missing.
    const fs::path oversized = root_->path() / "oversized";
    fs::create_directories(oversized);
    {
        std::ofstream manifest(oversized / "mod.json", std::ios::binary);
    }
    fs::resize_file(oversized / "mod.json", recomp::mods::max_mod_file_size + 1);
    ModRegistry registry;
    std::string error_param;
    EXPECT_EQ(registry.open_mod_from_path(oversized, error_param, {}, true), ModOpenError::FileError);
}

// Runs only as the child of the test below, where ASan refuses any allocation above 64 MiB: reading
// the entry that claims gigabytes must fail before it asks for that much.
TEST(ModFileLimits, DISABLED_ReadHugeClaimChild) {
    const char* package = std::getenv("DWG_HUGE_PACKAGE");
    ASSERT_NE(package, nullptr);
    ModOpenError error = ModOpenError::DoesNotExist;
    recomp::mods::ZipModFileHandle handle(fs::path(package), error);
    ASSERT_EQ(error, ModOpenError::Good);
    bool exists = true;
    EXPECT_TRUE(handle.read_file("mod.json", exists).empty());
    EXPECT_FALSE(exists);
}

// The installer's view of a package: entries in directory order with their stored names and sizes,
// a name found whatever its ASCII case, and an entry streamed into a descriptor, which refuses an
// entry that yields more or less than it declares.
TEST_F(ModFolderScan, ZipHandlesListEntriesAndStreamThemIntoADescriptor) {
    const fs::path package = root_->path() / "listed.zip";
    write_zip(package, {{"b/RE64.JSON", "{}"}, {"a.nrm", std::string(300000, 'a')}});
    ModOpenError error = ModOpenError::DoesNotExist;
    recomp::mods::ZipModFileHandle handle(package, error);
    ASSERT_EQ(error, ModOpenError::Good);
    ASSERT_EQ(handle.entry_count(), 2u);
    EXPECT_EQ(handle.entry_name(0), "a.nrm"); // the kit writes names in map order
    EXPECT_EQ(handle.entry_name(1), "b/RE64.JSON");
    EXPECT_EQ(handle.entry_name(2), std::nullopt);
    EXPECT_EQ(handle.entry_size(0), 300000u);
    EXPECT_TRUE(handle.file_exists_ignoring_case("B/re64.json"));
    EXPECT_FALSE(handle.file_exists_ignoring_case("re64.json")); // the whole path counts

    const fs::path out = root_->path() / "streamed";
    auto stream = [&](const recomp::mods::ZipModFileHandle& archive, uint64_t index) {
        int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        bool ok = archive.extract_entry(index, fd);
        ::close(fd);
        return ok;
    };
    EXPECT_TRUE(stream(handle, 0));
    EXPECT_EQ(dwg::test::read_file_text(out), std::string(300000, 'a'));

    const std::string text = manifest_text("lying");
    for (uint64_t claimed : {text.size() - 10, text.size() + 10}) {
        SCOPED_TRACE(claimed);
        const fs::path lying = root_->path() / "lying.zip";
        python_package(lying, {{"mod.json", text}}, {{"claim_size", {{"mod.json", claimed}}}});
        recomp::mods::ZipModFileHandle liar(lying, error);
        ASSERT_EQ(error, ModOpenError::Good);
        EXPECT_FALSE(stream(liar, 0));
        EXPECT_LE(fs::file_size(out), claimed);
    }
}

TEST_F(ModFolderScan, HugeClaimIsRefusedUnderAnAllocationCap) {
    const char* inherited = std::getenv("ASAN_OPTIONS");
    std::string options = inherited != nullptr ? inherited : "";
    ::setenv("ASAN_OPTIONS", (options + (options.empty() ? "" : ":") + "max_allocation_size_mb=64").c_str(), 1);
    ::setenv("DWG_HUGE_PACKAGE", (mods_ / "huge.nrm").c_str(), 1);
    auto child = dwg::test::run_program({fs::read_symlink("/proc/self/exe").string(), "--gtest_also_run_disabled_tests",
                                         "--gtest_filter=ModFileLimits.DISABLED_ReadHugeClaimChild"});
    if (inherited != nullptr) {
        ::setenv("ASAN_OPTIONS", inherited, 1);
    } else {
        ::unsetenv("ASAN_OPTIONS");
    }
    ::unsetenv("DWG_HUGE_PACKAGE");
    EXPECT_TRUE(child.exited && child.status == 0) << child.out << child.err;
    EXPECT_NE(child.out.find("[  PASSED  ] 1 test"), std::string::npos) << child.out;
}

} // namespace
