#include "local_aot/files.hpp"
#include "local_aot/kit.hpp"

#include "fake_services.hpp"
#include "test_files.hpp"
#include "test_support/child_process.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using dwg::local_aot::Cancelled;
using dwg::local_aot::digest;
using dwg::local_aot::extract;
using dwg::local_aot::kit_archive;
using dwg::local_aot::kKitIdentity;
using dwg::local_aot::Progress;
using dwg::local_aot::test::command_output;
using dwg::local_aot::test::FakeServices;
using dwg::local_aot::test::read_file;
using dwg::local_aot::test::snapshot;
using dwg::local_aot::test::TempDir;
using dwg::local_aot::test::write_file;
using Tree = std::map<std::string, std::string>;

const fs::path kFixtures = DWG_KIT_FIXTURES;

std::vector<uint8_t> bytes_of(const fs::path& path) {
    std::string text = read_file(path);
    return {text.begin(), text.end()};
}

// Extracts an archive file, checked against its own digest, into a fresh "tools" folder.
void extract_file(const fs::path& archive, const fs::path& tools, Progress& progress) {
    std::vector<uint8_t> bytes = bytes_of(archive);
    fs::create_directories(tools);
    extract(tools, progress, bytes, digest(bytes));
}

bool owner_executable(const fs::path& path) {
    return (fs::status(path).permissions() & fs::perms::owner_exec) != fs::perms::none;
}

std::string pack(const fs::path& archive, const fs::path& header, const std::vector<fs::path>& folders) {
    std::string command = "'" + std::string(DWG_KIT_PACK) + "' '" + archive.string() + "' '" + header.string() + "'";
    for (const fs::path& folder : folders) {
        command += " '" + folder.string() + "'";
    }
    std::string identity = command_output(command);
    return identity.substr(0, identity.find('\n'));
}

TEST(KitArchive, EmbeddedKitMatchesItsIdentityAndExtractsToTheBundleTree) {
    EXPECT_EQ(kKitIdentity.size(), 64u);
    EXPECT_EQ(digest(kit_archive()), kKitIdentity);

    TempDir dir;
    FakeServices ui;
    Progress progress(ui);
    fs::create_directory(dir / "tools");
    extract(dir / "tools", progress);
    // The kit is bundle/ with the build's generated kit files laid over it.
    auto expected = snapshot(DWG_BUNDLE_DIR);
    expected.merge(snapshot(DWG_GENERATED_BUNDLE_DIR));
    EXPECT_EQ(snapshot(dir / "tools"), expected);
    EXPECT_FALSE(snapshot(dir / "tools").empty());
}

TEST(KitArchive, PackingTheSameSourcesTwiceGivesTheSameBytesAndTheBuiltIdentity) {
    TempDir dir;
    std::string first = pack(dir / "one/bundle.zip", dir / "one/kit_identity.hpp", {DWG_BUNDLE_DIR, DWG_GENERATED_BUNDLE_DIR});
    std::string second = pack(dir / "two/bundle.zip", dir / "two/kit_identity.hpp", {DWG_BUNDLE_DIR, DWG_GENERATED_BUNDLE_DIR});
    EXPECT_EQ(first, std::string(kKitIdentity));
    EXPECT_EQ(second, first);
    EXPECT_EQ(read_file(dir / "one/bundle.zip"), read_file(dir / "two/bundle.zip"));
    EXPECT_EQ(read_file(dir / "one/kit_identity.hpp"), read_file(dir / "two/kit_identity.hpp"));
    EXPECT_NE(read_file(dir / "one/kit_identity.hpp").find(first), std::string::npos);
}

TEST(KitArchive, PackerRefusesWhatTheReaderWouldRefuse) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        const char* message;
    };
    const Case cases[] = {
        {"link", [](const fs::path& root) { fs::create_symlink("/etc/passwd", root / "passwd"); },
         "dwg_kit_pack: kit folder holds a link, which the kit may not carry: passwd\n"},
        {"letter case",
         [](const fs::path& root) {
             write_file(root / "Tool", "1");
             write_file(root / "tool", "2");
         },
         "dwg_kit_pack: kit entries differ only in letter case: "},
        {"colon", [](const fs::path& root) { write_file(root / "a:b", "1"); },
         "dwg_kit_pack: kit entry name holds a colon: a:b\n"},
        {"file in both folders", [](const fs::path& root) { write_file(root / "../generated/ok.txt", "again"); },
         "dwg_kit_pack: kit entry comes from two folders: ok.txt\n"},
        {"letter case across folders", [](const fs::path& root) { write_file(root / "../generated/OK.txt", "x"); },
         "dwg_kit_pack: kit entries differ only in letter case: ok.txt and OK.txt\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        fs::create_directories(dir / "bundle");
        write_file(dir / "bundle/ok.txt", "fine");
        fs::create_directories(dir / "generated/include");
        c.make(dir / "bundle");
        auto result = dwg::test::run_in_child([&] {
            std::string command = "'" + std::string(DWG_KIT_PACK) + "' '" + (dir / "out/bundle.zip").string() + "' '" +
                                  (dir / "out/kit.hpp").string() + "' '" + (dir / "bundle").string() + "' '" +
                                  (dir / "generated").string() + "'";
            _exit(std::system(command.c_str()) == 0 ? 0 : 1);
        });
        EXPECT_EQ(result.status, 1);
        EXPECT_THAT(result.err, testing::HasSubstr(c.message));
        EXPECT_FALSE(fs::exists(dir / "out/bundle.zip"));
        EXPECT_FALSE(fs::exists(dir / "out/kit.hpp"));
    }
}

TEST(KitArchive, GeneratedKitExtractsToTheSameTreeWithOnlyToolsExecutable) {
    TempDir dir;
    const fs::path source = dir / "bundle";
    Tree files = {
        {"compiler/zig", "zig"},
        {"compiler/lib/std/std.zig", "std"},
        {"generators/MipsXlat", "mips"},
        {"generators/RspXlat", "rsp"},
        {"shader/bin/dxc", "dxc"},
        {"shader/lib/libdxcompiler.so", "lib"},
        {"include/recomp.h", "header"},
        {"image.recipe", std::string(100000, 'r')},
        {"empty", ""},
    };
    for (int i = 0; i < 150; ++i) {
        files["licences/licence" + std::to_string(i)] = "licence " + std::to_string(i);
    }
    for (const auto& [name, data] : files) {
        write_file(source / name, data);
    }
    fs::create_directories(source / "folder/without/files");
    // Modes in the source tree do not matter; only the entry kind does.
    fs::permissions(source / "image.recipe", fs::perms::owner_exec, fs::perm_options::add);

    // A second folder laid over the first, as generated kit files are.
    const fs::path generated = dir / "generated";
    write_file(generated / "include/generated.h", "generated");
    write_file(generated / "imports.c", "glue");
    std::string identity = pack(dir / "out/bundle.zip", dir / "out/kit_identity.hpp", {source, generated});
    std::vector<uint8_t> bytes = bytes_of(dir / "out/bundle.zip");
    EXPECT_EQ(identity, digest(bytes));

    FakeServices ui;
    Progress progress(ui);
    fs::create_directory(dir / "tools");
    testing::internal::CaptureStderr();
    extract(dir / "tools", progress, bytes, identity);
    std::string stages = testing::internal::GetCapturedStderr();

    Tree expected_tree = snapshot(source);
    expected_tree["include/generated.h"] = "generated";
    expected_tree["imports.c"] = "glue";
    EXPECT_EQ(snapshot(dir / "tools"), expected_tree);
    for (const auto& [name, data] : files) {
        bool tool = name == "compiler/zig" || name == "shader/bin/dxc" || name.starts_with("generators/");
        EXPECT_EQ(owner_executable(dir / "tools" / name), tool) << name;
    }
    // 161 files and 12 folders in name order: entry 0 is the folder "compiler/", entry 100 a
    // licence file, so one stage line.
    EXPECT_EQ(stages, "DWG_LOCAL_AOT stage=Preparing offline tools completed=100 total=173\n");
}

TEST(KitArchive, ExecuteBitComesFromTheEntryKindNotFromTheArchive) {
    TempDir dir;
    FakeServices ui;
    Progress progress(ui);
    extract_file(kFixtures / "modes.zip", dir / "tools", progress);
    const std::pair<const char*, bool> expected[] = {
        {"compiler/zig", true},        {"compiler/zigzag", false}, {"compiler/lib/std.zig", false},
        {"shader/bin/dxc", true},      {"shader/bin/dxc2", false}, {"generators/MipsXlat", true},
        {"generators/sub/helper", true}, {"docs/readme.txt", false}, {"empty.txt", false},
    };
    for (const auto& [name, executable] : expected) {
        EXPECT_EQ(owner_executable(dir / "tools" / name), executable) << name;
    }
    EXPECT_TRUE(fs::is_directory(dir / "tools/folder/only"));
    EXPECT_EQ(read_file(dir / "tools/docs/readme.txt"), "executable in the archive");
    // Apart from the execute bit, files get the process's default mode.
    mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(static_cast<mode_t>(fs::status(dir / "tools/empty.txt").permissions()), 0666 & ~mask);
}

TEST(KitArchive, StageLineEveryHundredthEntryThatIsAFile) {
    TempDir dir;
    FakeServices ui;
    Progress progress(ui);
    testing::internal::CaptureStderr();
    extract_file(kFixtures / "progress.zip", dir / "tools", progress);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "DWG_LOCAL_AOT stage=Preparing offline tools completed=0 total=301\n"
              "DWG_LOCAL_AOT stage=Preparing offline tools completed=200 total=301\n"
              "DWG_LOCAL_AOT stage=Preparing offline tools completed=300 total=301\n");
    EXPECT_EQ(snapshot(dir / "tools").size(), 301u);
    ui.drain();
    ASSERT_TRUE(ui.shown().has_value());
    EXPECT_THAT(ui.shown()->body, testing::StartsWith("Preparing offline tools: 300 / 301\n"));
}

TEST(KitArchive, BadArchivesFailWithTheirMessageAndWriteNothingOutsideTools) {
    struct Case {
        const char* name;
        std::string archive; // fixture file; empty for inline bytes
        std::vector<uint8_t> bytes;
        const char* message;
        bool wrong_identity = false;
    };
    const std::string not_zip = "this is not a zip archive at all";
    const Case cases[] = {
        {"link by attributes", "link_attr.zip", {}, "Compilation kit must not contain symbolic links"},
        {"link stored by zip -y", "zip_y_link.zip", {}, "Compilation kit must not contain symbolic links"},
        {"parent", "parent.zip", {}, "Unsafe compilation kit path"},
        {"inner parent", "inner_parent.zip", {}, "Unsafe compilation kit path"},
        {"rooted", "rooted.zip", {}, "Unsafe compilation kit path"},
        {"colon", "colon.zip", {}, "Unsafe compilation kit path"},
        {"dot", "dot.zip", {}, "Unsafe compilation kit path"},
        {"letter case", "case.zip", {}, "Duplicate compilation kit path"},
        {"too many entries", "too_many.zip", {}, "Invalid compilation kit inventory"},
        {"over 2 GiB", "too_large.zip", {}, "Compilation kit entry is too large"},
        {"corrupt deflate", "corrupt.zip", {}, "Cannot unpack offline compilation kit"},
        {"empty", "", {}, "The offline compilation kit is missing or damaged"},
        {"not a zip", "", {not_zip.begin(), not_zip.end()}, "The offline compilation kit is missing or damaged"},
        {"identity mismatch", "many.zip", {}, "The offline compilation kit checksum does not match this build", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        FakeServices ui;
        Progress progress(ui);
        std::vector<uint8_t> bytes = c.archive.empty() ? c.bytes : bytes_of(kFixtures / c.archive);
        std::string identity = digest(bytes);
        if (c.wrong_identity) {
            identity[0] = identity[0] == '0' ? '1' : '0';
        }
        fs::create_directory(dir / "tools");
        std::string message = "(no error)";
        try {
            extract(dir / "tools", progress, bytes, identity);
        } catch (const std::runtime_error& e) {
            message = e.what();
        }
        EXPECT_EQ(message, c.message);
        for (const auto& [name, kind] : snapshot(dir.path())) {
            EXPECT_TRUE(name == "tools" || name.starts_with("tools/")) << name;
        }
        EXPECT_TRUE(fs::is_directory(dir / "tools"));
    }
}

TEST(KitArchive, StopBetweenEntriesKeepsEarlierEntriesAndThrowsCancelled) {
    TempDir dir;
    FakeServices ui;
    Progress progress(ui);
    // The UI runs as soon as the stage update of entry 100 is queued, and the user presses Cancel.
    int updates = 0;
    ui.set_on_queued([&] {
        ui.drain();
        if (++updates == 2) { // the updates of entries 0 and 100
            ui.press_button();
        }
    });
    EXPECT_THROW(extract_file(kFixtures / "many.zip", dir / "tools", progress), Cancelled);
    ui.set_on_queued({});
    Tree tree = snapshot(dir / "tools");
    ASSERT_EQ(tree.size(), 101u);
    EXPECT_EQ(tree.begin()->first, "f000");
    EXPECT_EQ(tree.rbegin()->first, "f100");
    EXPECT_EQ(tree["f100"], "file 100\n");
}

TEST(KitArchive, ShutdownBeforeTheFirstEntryWritesNothing) {
    TempDir dir;
    FakeServices ui;
    Progress progress(ui);
    ui.request_shutdown();
    EXPECT_THROW(extract_file(kFixtures / "many.zip", dir / "tools", progress), Cancelled);
    EXPECT_TRUE(snapshot(dir / "tools").empty());
}

} // namespace
