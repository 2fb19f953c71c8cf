#include "uikit/file_interface.hpp"

#include "test_support/files.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// The steps the UI's file self-check runs: a folder and a file named in Chinese and Japanese
// characters, read, told and sought with the C library's origins.
TEST(FileInterface, StdioPassesTheFrontEndFileSteps) {
    dwg::test::TempFolder folder("uikit-files");
    const fs::path file = folder.path() / fs::path(u8"Portable 日本語") / fs::path(u8"字体.dat");
    fs::create_directories(file.parent_path());
    {
        std::ofstream out(file, std::ios::binary);
        out << "abcdef";
    }
    const std::string utf8 = file.string();
    ASSERT_EQ(fs::path(utf8), file);

    uikit::StdioFileInterface files;
    const uikit::FileHandle handle = files.Open(utf8);
    ASSERT_NE(handle, 0u);
    char buffer[16] = {};
    ASSERT_EQ(files.Read(buffer, 3, handle), 3u);
    EXPECT_EQ(std::string(buffer, 3), "abc");
    EXPECT_EQ(files.Tell(handle), 3u);
    ASSERT_TRUE(files.Seek(handle, -2, 2));
    EXPECT_EQ(files.Tell(handle), 4u);
    ASSERT_EQ(files.Read(buffer, 8, handle), 2u); // bounded by the end of the file
    EXPECT_EQ(std::string(buffer, 2), "ef");
    EXPECT_TRUE(files.Seek(handle, 0, 0));
    EXPECT_TRUE(files.Seek(handle, 1, 1));
    EXPECT_EQ(files.Tell(handle), 1u);
    EXPECT_EQ(files.Open(utf8 + ".missing"), 0u);

    // Built on top: the length leaves the position alone; a whole file in one call.
    EXPECT_EQ(files.length(handle), 6u);
    EXPECT_EQ(files.Tell(handle), 1u);
    // Positions before the start and unknown origins are refused.
    EXPECT_FALSE(files.Seek(handle, -10, 0));
    EXPECT_FALSE(files.Seek(handle, 0, 3));
    EXPECT_EQ(files.Tell(handle), 1u);
    files.Close(handle);

    std::string whole = "stale";
    EXPECT_TRUE(files.load_file(utf8, whole));
    EXPECT_EQ(whole, "abcdef");
    EXPECT_FALSE(files.load_file(utf8 + ".missing", whole));
    EXPECT_EQ(whole, "");
    // A folder is not a file.
    EXPECT_EQ(files.Open(file.parent_path().string()), 0u);
    EXPECT_FALSE(files.load_file(file.parent_path().string(), whole));
    // An empty file loads as empty.
    std::ofstream(folder.path() / "empty.txt").close();
    EXPECT_TRUE(files.load_file((folder.path() / "empty.txt").string(), whole));
    EXPECT_EQ(whole, "");
    // Handle 0 is harmless everywhere.
    EXPECT_EQ(files.Read(buffer, 4, 0), 0u);
    EXPECT_FALSE(files.Seek(0, 0, 0));
    EXPECT_EQ(files.Tell(0), 0u);
    files.Close(0);
}

} // namespace
