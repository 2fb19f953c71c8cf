#include "filebytes/descriptor.hpp"

#include "test_support/files.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(CreateExclusive, CreatesANewFileAndRefusesEveryExistingNameWithoutFollowingLinks) {
    dwg::test::TempFolder folder("filebytes-exclusive");
    const fs::path target = folder.path() / "target.txt";
    std::ofstream(target, std::ios::binary) << "kept";
    fs::create_directory(folder.path() / "folder");
    fs::create_symlink(target, folder.path() / "link-to-file");
    fs::create_symlink(folder.path() / "absent.txt", folder.path() / "dangling-link");

    {
        filebytes::Descriptor created = filebytes::create_exclusive(folder.path() / "new.txt");
        ASSERT_TRUE(created.valid());
        ASSERT_TRUE(filebytes::write_all(created.get(), "fresh", 5));
        EXPECT_TRUE(created.close());
    }
    EXPECT_EQ(dwg::test::read_file_text(folder.path() / "new.txt"), "fresh");

    for (const char* name : {"new.txt", "target.txt", "folder", "link-to-file", "dangling-link"}) {
        SCOPED_TRACE(name);
        errno = 0;
        filebytes::Descriptor refused = filebytes::create_exclusive(folder.path() / name);
        EXPECT_FALSE(refused.valid());
        EXPECT_EQ(errno, EEXIST);
    }
    EXPECT_EQ(dwg::test::read_file_text(target), "kept");
    EXPECT_FALSE(fs::exists(folder.path() / "absent.txt")) << "the dangling link's target was created";
}

} // namespace
