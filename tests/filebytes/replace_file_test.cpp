#include "filebytes/replace_file.hpp"

#include "test_support/child_process.hpp"
#include "test_support/files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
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

TEST_F(ReplaceFile, KeepingPreviousCreatesThenKeepsOneOlderVersion) {
    fs::path target = folder.path() / "re64.json";
    ASSERT_EQ(filebytes::replace_file_keeping_previous(target, bytesOf("first")), ReplaceResult::durable);
    EXPECT_EQ(dwg::test::read_file_text(target), "first");
    EXPECT_EQ(entries(folder.path()), std::vector<std::string>{"re64.json"});

    ASSERT_EQ(filebytes::replace_file_keeping_previous(target, bytesOf("second")), ReplaceResult::durable);
    ASSERT_EQ(filebytes::replace_file_keeping_previous(target, bytesOf("third")), ReplaceResult::durable);
    EXPECT_EQ(dwg::test::read_file_text(target), "third");
    EXPECT_EQ(dwg::test::read_file_text(folder.path() / "re64.json.old"), "second");
    EXPECT_EQ(entries(folder.path()), (std::vector<std::string>{"re64.json", "re64.json.old"}));
    struct stat status {};
    ASSERT_EQ(stat(target.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644u);
}

TEST_F(ReplaceFile, KeepingPreviousFailedStepKeepsTheFileAndLeavesNoNewFile) {
    struct Case {
        ReplaceStep step;
        const char* name;
        ReplaceResult result;
        const char* old; // "re64.json.old" afterwards; null: none
    };
    const ReplaceResult failed = ReplaceResult::failed;
    const Case cases[] = {
        {ReplaceStep::create_new, "create", failed, "older"},
        {ReplaceStep::write, "write", failed, "older"},
        {ReplaceStep::sync, "sync", failed, "older"},
        {ReplaceStep::close, "close", failed, "older"},
        {ReplaceStep::open_folder, "open folder", failed, "older"},
        {ReplaceStep::keep_previous, "keep previous", failed, "older"},
        // The previous version is already kept when the rename is refused.
        {ReplaceStep::rename, "rename", failed, "current"},
        {ReplaceStep::sync_folder, "sync folder", ReplaceResult::not_durable, "current"},
        // The other form's own step never runs here.
        {ReplaceStep::create_temporary, "other form's step", ReplaceResult::durable, "current"},
    };
    fs::path target = folder.path() / "re64.json";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New files each time: the kept version may be a hard link of the file.
        fs::remove(target);
        fs::remove(folder.path() / "re64.json.old");
        writePlain(target, "current");
        writePlain(folder.path() / "re64.json.old", "older");
        filebytes::fail_replace_step_for_testing(c.step);
        errno = 0;
        EXPECT_EQ(filebytes::replace_file_keeping_previous(target, bytesOf("new")), c.result);
        if (c.result == failed) {
            EXPECT_EQ(errno, EIO);
        }
        filebytes::fail_replace_step_for_testing(ReplaceStep::none);
        EXPECT_EQ(dwg::test::read_file_text(target), c.result == failed ? "current" : "new");
        EXPECT_EQ(dwg::test::read_file_text(folder.path() / "re64.json.old"), c.old);
        EXPECT_EQ(entries(folder.path()), (std::vector<std::string>{"re64.json", "re64.json.old"}));
    }
}

TEST_F(ReplaceFile, KeepingPreviousKilledAtAnyStepLeavesTheOldOrTheNewFile) {
    const ReplaceStep steps[] = {ReplaceStep::create_new,  ReplaceStep::write,         ReplaceStep::sync,
                                 ReplaceStep::close,       ReplaceStep::open_folder,   ReplaceStep::keep_previous,
                                 ReplaceStep::rename,      ReplaceStep::sync_folder};
    fs::path target = folder.path() / "re64.json";
    for (ReplaceStep step : steps) {
        SCOPED_TRACE(int(step));
        fs::remove(target);
        writePlain(target, "current");
        dwg::test::ChildResult child = dwg::test::run_in_child([&] {
            filebytes::fail_replace_step_for_testing(step, filebytes::StepFault::kill);
            (void)filebytes::replace_file_keeping_previous(target, bytesOf("new"));
        });
        EXPECT_FALSE(child.exited);
        EXPECT_EQ(child.status, SIGKILL);
        const std::string text = dwg::test::read_file_text(target);
        EXPECT_TRUE(text == "current" || text == "new") << text;
        if (step == ReplaceStep::sync_folder) {
            EXPECT_EQ(text, "new");
        }
        fs::remove(folder.path() / "re64.json.new");
    }
}

} // namespace
