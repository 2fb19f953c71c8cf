#include "local_aot/files.hpp"
#include "local_aot/kit.hpp"

#include "fake_services.hpp"
#include "test_files.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <random>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using dwg::local_aot::Cancelled;
using dwg::local_aot::checksum;
using dwg::local_aot::clear_tree;
using dwg::local_aot::kKitIdentity;
using dwg::local_aot::Progress;
using dwg::local_aot::regular;
using dwg::local_aot::test::command_output;
using dwg::local_aot::test::error_of;
using dwg::local_aot::test::FakeServices;
using dwg::local_aot::test::snapshot;
using dwg::local_aot::test::TempDir;
using dwg::local_aot::test::write_file;

constexpr const char* kLinkMessage = "Local compilation cache contains a symbolic link";

std::string sha256sum(const fs::path& path) {
    return command_output("sha256sum '" + path.string() + "'").substr(0, 64);
}

TEST(Digest, IsTheLowercaseHexSha256) {
    const std::string abc = "abc";
    EXPECT_EQ(dwg::local_aot::digest({reinterpret_cast<const uint8_t*>(abc.data()), abc.size()}),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(dwg::local_aot::digest({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(Checksum, IsKitIdentitySizeAndTheDigestThatSha256sumGives) {
    TempDir dir;
    std::mt19937 random(18);
    for (size_t size : {size_t{0}, size_t{1}, size_t{65535}, size_t{65536}, size_t{65537}, size_t{300001}}) {
        std::string data(size, '\0');
        for (char& c : data) {
            c = static_cast<char>(random());
        }
        fs::path module = dir / ("game" + std::to_string(size) + ".so");
        write_file(module, data);
        EXPECT_EQ(checksum(module), std::string(kKitIdentity) + ":" + std::to_string(size) + ":" + sha256sum(module));
    }
}

TEST(Checksum, RefusesLinksFoldersMissingAndOversizedFiles) {
    TempDir dir;
    write_file(dir / "game.so", "module");
    fs::create_symlink(dir / "game.so", dir / "link.so");
    fs::create_directory(dir / "folder.so");
    // Sparse: one byte over the 256 MiB limit without using the disk.
    int fd = ::open((dir / "huge.so").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 0x10000001), 0);
    ::close(fd);

    EXPECT_EQ(error_of([&] { checksum(dir / "link.so"); }), kLinkMessage);
    for (const char* name : {"folder.so", "missing.so", "huge.so"}) {
        EXPECT_EQ(error_of([&] { checksum(dir / name); }), "Native module has an invalid file type or size") << name;
    }
}

TEST(Regular, RefusesOnlyLinks) {
    TempDir dir;
    write_file(dir / "file", "x");
    fs::create_directory(dir / "folder");
    fs::create_symlink(dir / "file", dir / "link");
    fs::create_symlink(dir / "nowhere", dir / "dangling");
    fs::create_directory_symlink(dir / "folder", dir / "folder_link");
    for (const char* name : {"file", "folder", "missing"}) {
        EXPECT_NO_THROW(regular(dir / name)) << name;
    }
    for (const char* name : {"link", "dangling", "folder_link"}) {
        EXPECT_EQ(error_of([&] { regular(dir / name); }), kLinkMessage) << name;
    }
}

TEST(ClearTree, RemovesFoldersNeverFollowingLinks) {
    TempDir dir;
    FakeServices ui;
    Progress progress(ui);
    write_file(dir / "outside/keep.txt", "keep");
    write_file(dir / "pending/a/b/c.txt", "c");
    write_file(dir / "pending/a/d.txt", "d");
    fs::create_directory(dir / "pending/empty");
    fs::create_directory_symlink(dir / "outside", dir / "pending/a/to_outside");
    fs::create_symlink(dir / "outside/keep.txt", dir / "pending/file_link");
    write_file(dir / "plain", "not a folder");
    fs::create_directory_symlink(dir / "outside", dir / "folder_link");

    clear_tree(dir / "pending", progress, true);
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "pending")));
    // The link targets survive.
    EXPECT_EQ(snapshot(dir / "outside"), (std::map<std::string, std::string>{{"keep.txt", "keep"}}));

    EXPECT_NO_THROW(clear_tree(dir / "missing", progress, true));
    EXPECT_EQ(error_of([&] { clear_tree(dir / "folder_link", progress, true); }), kLinkMessage);
    EXPECT_EQ(error_of([&] { clear_tree(dir / "plain", progress, true); }),
              "Invalid local compilation staging directory");
    EXPECT_TRUE(fs::exists(dir / "plain"));
    EXPECT_TRUE(fs::is_symlink(dir / "folder_link"));
    EXPECT_EQ(snapshot(dir / "outside"), (std::map<std::string, std::string>{{"keep.txt", "keep"}}));
}

TEST(ClearTree, StopsOnCancelOnlyWithChecksOn) {
    TempDir dir;
    FakeServices ui;
    Progress progress(ui);
    ui.drain();
    for (int i = 0; i < 20; ++i) {
        write_file(dir / "pending" / ("f" + std::to_string(i)), "x");
    }
    ui.press_button();
    EXPECT_THROW(clear_tree(dir / "pending", progress, true), Cancelled);
    EXPECT_EQ(snapshot(dir / "pending").size(), 20u); // the stop came before any removal

    clear_tree(dir / "pending", progress, false);
    EXPECT_FALSE(fs::exists(dir / "pending"));
}

} // namespace
