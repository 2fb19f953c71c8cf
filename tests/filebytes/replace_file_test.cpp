#include "filebytes/replace_file.hpp"

#include "test_support/files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using filebytes::ReplaceResult;
using filebytes::ReplaceStep;

std::span<const uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

void writePlain(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class ReplaceFile : public ::testing::Test {
protected:
    void TearDown() override { filebytes::fail_replace_step_for_testing(ReplaceStep::none); }
    dwg::test::TempFolder folder{"filebytes"};
};

TEST_F(ReplaceFile, CreatesAndReplacesWithExactlyTheBytes) {
    fs::path target = folder.path() / "settings.json";
    std::string first(70000, 'a');
    first[12345] = '\0';
    ASSERT_EQ(filebytes::replace_file(target, bytesOf(first)), ReplaceResult::durable);
    EXPECT_EQ(dwg::test::read_file_text(target), first);

    ASSERT_EQ(filebytes::replace_file(target, bytesOf("short")), ReplaceResult::durable);
    EXPECT_EQ(dwg::test::read_file_text(target), "short");
    ASSERT_EQ(filebytes::replace_file(target, {}), ReplaceResult::durable);
    EXPECT_EQ(fs::file_size(target), 0u);

    struct stat status {};
    ASSERT_EQ(stat(target.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644u);
    EXPECT_EQ(entries(folder.path()), std::vector<std::string>{"settings.json"});
}

TEST_F(ReplaceFile, AFailedStepKeepsTheOldFileAndLeavesNoTemporary) {
    struct Case {
        ReplaceStep step;
        const char* name;
        ReplaceResult result;
    };
    const ReplaceResult failed = ReplaceResult::failed;
    const Case cases[] = {
        {ReplaceStep::create_temporary, "create", failed}, {ReplaceStep::write, "write", failed},
        {ReplaceStep::sync, "sync", failed},               {ReplaceStep::close, "close", failed},
        {ReplaceStep::open_folder, "open folder", failed}, {ReplaceStep::rename, "rename", failed},
        // After the rename the new file is complete and in place, but not known to be on disk.
        {ReplaceStep::sync_folder, "sync folder", ReplaceResult::not_durable},
    };
    fs::path target = folder.path() / "re64.json";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writePlain(target, "old settings");
        filebytes::fail_replace_step_for_testing(c.step);
        EXPECT_EQ(filebytes::replace_file(target, bytesOf("new settings")), c.result);
        filebytes::fail_replace_step_for_testing(ReplaceStep::none);
        EXPECT_EQ(dwg::test::read_file_text(target), c.result == failed ? "old settings" : "new settings");
        EXPECT_EQ(entries(folder.path()), std::vector<std::string>{"re64.json"});
    }
}

TEST_F(ReplaceFile, RefusalsOfTheSystemLeaveNothing) {
    // No such folder: nothing is created.
    EXPECT_EQ(filebytes::replace_file(folder.path() / "missing" / "file.bin", bytesOf("x")), ReplaceResult::failed);
    EXPECT_FALSE(fs::exists(folder.path() / "missing"));
    // A folder cannot be renamed over: the temporary file goes again.
    fs::create_directory(folder.path() / "taken");
    fs::path inside = folder.path() / "taken" / "keep.txt";
    writePlain(inside, "kept");
    EXPECT_EQ(filebytes::replace_file(folder.path() / "taken", bytesOf("x")), ReplaceResult::failed);
    EXPECT_EQ(entries(folder.path()), std::vector<std::string>{"taken"});
    EXPECT_EQ(dwg::test::read_file_text(inside), "kept");
}

TEST_F(ReplaceFile, RelativePathUsesTheCurrentFolder) {
    fs::path previous = fs::current_path();
    fs::current_path(folder.path());
    ReplaceResult replaced = filebytes::replace_file("plain.txt", bytesOf("here"));
    fs::current_path(previous);
    ASSERT_EQ(replaced, ReplaceResult::durable);
    EXPECT_EQ(dwg::test::read_file_text(folder.path() / "plain.txt"), "here");
    EXPECT_EQ(entries(folder.path()), std::vector<std::string>{"plain.txt"});
}

} // namespace
