#pragma once

// A file's inode and modification time: a file reused in place keeps both, a replaced one does not.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

namespace texture_test {

struct FileIdentity {
    ino_t inode = 0;
    timespec modified{};

    // Of the path itself, a link not followed.
    static FileIdentity of(const std::filesystem::path& path) {
        struct stat s {};
        EXPECT_EQ(::lstat(path.c_str(), &s), 0) << path;
        return {s.st_ino, s.st_mtim};
    }
    bool operator==(const FileIdentity& o) const {
        return inode == o.inode && modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec;
    }
};

} // namespace texture_test
