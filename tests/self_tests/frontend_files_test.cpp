// The front-end files self test: its pass with nothing left behind, the refusal of a path that exists
// in any form (left exactly as it was), a path that cannot be created, and the failure path of every
// check, each run in a forked child; and the program's switch, run once.
#include "self_tests/frontend_files.hpp"
#include "self_tests/harness.hpp"

#include "run_support.hpp"

#include "test_support/child_process.hpp"
#include "test_support/files.hpp"
#include "test_support/run_program.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr char pass_line[] = "DWG-96-A1 UTF-8 frontend native file transport PASS\n";
constexpr char refusal_line[] = "Refusing existing frontend file fixture\n";

// Everything below `root` as it stands on disk, links not followed: each entry's type, mode, times,
// and a file's bytes or a link's target. Equal texts mean an untouched tree.
std::string tree(const fs::path& root) {
    std::string text;
    auto describe = [&](const fs::path& path) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) {
            text += path.string() + " (gone)\n";
            return;
        }
        text += path.lexically_relative(root).string() + " mode " + std::to_string(info.st_mode) + " size " +
                std::to_string(info.st_size) + " mtime " + std::to_string(info.st_mtim.tv_sec) + "." +
                std::to_string(info.st_mtim.tv_nsec);
        if (S_ISREG(info.st_mode)) text += " bytes " + dwg::test::read_file_text(path);
        if (S_ISLNK(info.st_mode)) text += " target " + fs::read_symlink(path).string();
        text += "\n";
    };
    describe(root);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) describe(entry.path());
    return text;
}

// The open descriptors of this process that reach the fixture file, one line each.
std::string handles_on_fixture_file() {
    std::string found;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code gone; // the iterator's own descriptor closes while we look
        const fs::path target = fs::read_symlink(entry.path(), gone);
        if (!gone && target.string().find("字体.dat") != std::string::npos) found += "open " + target.string() + "\n";
    }
    return found;
}

class FrontendFiles : public ::testing::Test {
protected:
    // The test in a fresh child with `argument`, `forced` the check made to fail (none when empty),
    // from `start_in` when given; what the child prints after the test's own lines is the fixture
    // file's handles still open.
    dwg::test::ChildResult run(const std::string& argument, const std::string& forced = {},
                               const fs::path& start_in = {}) {
        return dwg::test::run_in_child([&] {
            if (!start_in.empty()) fs::current_path(start_in);
            dwg::self_tests::fail_check_for_testing(forced);
            const int status = dwg_test_frontend_files(argument.c_str());
            std::fputs(handles_on_fixture_file().c_str(), stdout);
            std::fflush(nullptr);
            _exit(status);
        });
    }

    dwg::test::TempFolder scratch_{"self-tests"};
};

// Every check real, against the UI's file interface: a read past the end gives only the remaining
// bytes, a seek of -2 from the end lands at 4 of 6, a suffix added to the name opens nothing.
TEST_F(FrontendFiles, PassesAndLeavesNothingBehind) {
    struct Case {
        const char* name;
        std::string argument;
        fs::path start_in;
        std::string forced; // a text that is no check's message forces nothing
    };
    const Case cases[] = {
        {"absolute", (scratch_.path() / "fixture").string(), {}, {}},
        {"missing parents", (scratch_.path() / "a" / "b" / "fixture").string(), {}, {}},
        {"relative, trailing separator", "rel/fixture/", scratch_.path(), {}},
        {"a prefix of a message", (scratch_.path() / "fixture").string(), {}, "Frontend read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto child = run(c.argument, c.forced, c.start_in);
        ASSERT_TRUE(child.exited);
        EXPECT_EQ(child.status, 0) << child.err;
        EXPECT_EQ(child.out, pass_line);
        EXPECT_EQ(child.err, "");
        EXPECT_TRUE(fs::is_empty(scratch_.path())) << tree(scratch_.path());
    }
}

TEST_F(FrontendFiles, RefusesWhateverIsAtThePathAndLeavesItAsItWas) {
    const fs::path at = scratch_.path() / "fixture";
    const fs::path elsewhere = scratch_.path() / "elsewhere";
    struct Case {
        const char* name;
        std::function<void()> make;
        std::string suffix = {};
    };
    const Case cases[] = {
        {"empty directory", [&] { fs::create_directory(at); }},
        {"directory with contents",
         [&] {
             fs::create_directories(at / "inner");
             std::ofstream(at / "inner" / "kept.txt") << "kept";
         }},
        {"directory named with a separator", [&] { fs::create_directory(at); }, "/"},
        {"file", [&] { std::ofstream(at, std::ios::binary) << "abcdef"; }},
        {"dangling link", [&] { fs::create_directory_symlink(elsewhere, at); }},
        {"link to a directory",
         [&] {
             fs::create_directory(elsewhere);
             fs::create_directory_symlink(elsewhere, at);
         }},
        {"pipe", [&] { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        const std::string before = tree(scratch_.path());
        const auto child = run(at.string() + c.suffix);
        ASSERT_TRUE(child.exited);
        EXPECT_EQ(child.status, 1);
        EXPECT_EQ(child.err, refusal_line);
        EXPECT_EQ(child.out, "");
        EXPECT_EQ(tree(scratch_.path()), before);
        for (const fs::path& made : {at, elsewhere}) fs::remove_all(made);
    }
}

// The file system's own text alone; nothing the run made is left, and nothing else is touched.
TEST_F(FrontendFiles, APathThatCannotBeCreatedFailsWithTheSystemsText) {
    std::ofstream(scratch_.path() / "file") << "kept";
    struct Case {
        const char* name;
        std::string argument;
        std::string reason; // in the file system's text
    };
    const Case cases[] = {
        {"below a file", (scratch_.path() / "file" / "sub" / "fixture").string(), "Not a directory"},
        {"a name too long, below a new folder", (scratch_.path() / "new" / std::string(300, 'n')).string(),
         "File name too long"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = tree(scratch_.path());
        const auto child = run(c.argument);
        ASSERT_TRUE(child.exited);
        EXPECT_EQ(child.status, 1);
        EXPECT_EQ(child.err.rfind("filesystem error: ", 0), 0u) << child.err;
        EXPECT_NE(child.err.find(c.reason), std::string::npos) << child.err;
        EXPECT_EQ(child.err.find('\n'), child.err.size() - 1) << child.err;
        EXPECT_EQ(child.out, "");
        // The folder the second case made is gone again, so only the scratch folder's time moved.
        const std::string after = tree(scratch_.path());
        EXPECT_EQ(after.substr(after.find('\n')), before.substr(before.find('\n')));
    }
}

TEST_F(FrontendFiles, EachCheckFailsAloneAndEverythingIsReleasedFirst) {
    const char* checks[] = {
        "UTF-8 path lost characters",
        "Cannot open Unicode frontend asset",
        "Frontend read failed",
        "Frontend tell failed",
        "Frontend end seek failed",
        "Frontend bounded EOF read failed",
        "Frontend relative seek failed",
        "Frontend relative position failed",
        "Missing asset did not fail closed",
    };
    for (const std::string check : checks) {
        SCOPED_TRACE(check);
        const auto child = run((scratch_.path() / "fixture").string(), check);
        ASSERT_TRUE(child.exited);
        EXPECT_EQ(child.status, 1);
        EXPECT_EQ(child.err, check + "\n");
        EXPECT_EQ(child.out, ""); // neither the pass line nor a handle left open on the fixture file
        EXPECT_TRUE(fs::is_empty(scratch_.path())) << tree(scratch_.path());
    }
}

// The program itself: the switch runs alone, before anything that would need a display, SDL's video
// or a GPU (none of which this environment offers), and creates no configuration folder.
TEST(FrontendFilesProgram, TheSwitchRunsTheTestAloneAndLeavesNothing) {
    const dwg::test::TempFolder scratch("self-tests-program");
    const fs::path fixture = scratch.path() / "fixture";
    dwg::test::ProgramOptions options;
    options.environment = self_tests_test::program_environment({
        {"APP_FOLDER_PATH", (scratch.path() / "data").string()},
        {"VK_ICD_FILENAMES", (scratch.path() / "no-driver.json").string()},
    });

    const auto run = dwg::test::run_program({DWG_PROGRAM_FILE, "--test-frontend-files", fixture.string()}, options);
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, pass_line);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(fs::is_empty(scratch.path())) << tree(scratch.path());
}

} // namespace
