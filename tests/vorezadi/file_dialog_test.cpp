#include <vorezadi/file.hpp>

#include <filedialog/filedialog.hpp>

#include "test_support/files.hpp"
#include "test_support/scoped_environment.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <list>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using dwg::test::ScopedEnvironment;

// The dialog kit without a desktop portal: its zenity stand-in (or nothing) first on PATH.
class FileDialogs : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(filedialog::init()); }
    void TearDown() override { filedialog::quit(); }

    void zenity_answers(const std::string& output, int status) {
        if (!fs::exists(folder.path() / "zenity")) {
            fs::create_symlink(DWG_ZENITY_STANDIN, folder.path() / "zenity");
        }
        std::ofstream(folder.path() / "output") << output;
        std::ofstream(folder.path() / "status") << status;
    }

    struct Single {
        int calls = 0;
        bool chosen = false;
        fs::path path;
    };
    Single open_one() {
        Single got;
        vorezadi::file::open_file_dialog([&](bool chosen, fs::path path) {
            ++got.calls;
            got.chosen = chosen;
            got.path = std::move(path);
        });
        return got;
    }

    dwg::test::TempFolder folder{"vorezadi-dialogs"};
    ScopedEnvironment no_bus{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (folder.path() / "no-bus").string()};
    ScopedEnvironment path{"PATH", folder.path().string() + ":" + std::getenv("PATH")};
};

TEST_F(FileDialogs, AChoiceReachesTheCallback) {
    zenity_answers("/home/player/roms/game ü.z64\n", 0);
    const Single one = open_one();
    EXPECT_EQ(one.calls, 1);
    EXPECT_TRUE(one.chosen);
    EXPECT_EQ(one.path, "/home/player/roms/game ü.z64");

    zenity_answers("/mods/b.nrm///mods/a.nrm\n", 0);
    int calls = 0;
    std::list<fs::path> paths;
    vorezadi::file::open_file_dialog_multiple([&](bool chosen, std::list<fs::path> chosen_paths) {
        ++calls;
        EXPECT_TRUE(chosen);
        paths = std::move(chosen_paths);
    });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(paths, (std::list<fs::path>{"/mods/b.nrm", "/mods/a.nrm"}));
}

TEST_F(FileDialogs, CancelCallsBackOnceWithNothingAndLogsNothing) {
    zenity_answers("", 1);
    testing::internal::CaptureStderr();
    const Single one = open_one();
    int calls = 0;
    vorezadi::file::open_file_dialog_multiple([&](bool chosen, std::list<fs::path> paths) {
        ++calls;
        EXPECT_FALSE(chosen);
        EXPECT_TRUE(paths.empty());
    });
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(one.calls, 1);
    EXPECT_FALSE(one.chosen);
    EXPECT_EQ(one.path, fs::path());
    EXPECT_EQ(calls, 1);
}

TEST_F(FileDialogs, FailuresAreCancelsWithTheReasonLoggedOnce) {
    const struct {
        const char* what;
        bool zenity;
        std::string error;
    } cases[] = {
        // An answer the kit refuses is never handed on as a path.
        {"refused answer", true, "zenity answered with a path that is not absolute: \"roms/game.z64\""},
        {"no backend", false, "No file dialog is available: no desktop portal answered and zenity is not installed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<ScopedEnvironment> only_ours;
        if (c.zenity) {
            zenity_answers("roms/game.z64\n", 0);
        } else {
            only_ours.emplace("PATH", folder.path().string() + "/empty");
        }
        testing::internal::CaptureStderr();
        const Single one = open_one();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "File dialog failed: " + c.error + "\n");
        EXPECT_EQ(one.calls, 1);
        EXPECT_FALSE(one.chosen);
        EXPECT_EQ(one.path, fs::path());
    }
}

TEST_F(FileDialogs, EmptyCallbackThrowsBeforeAnyDialog) {
    zenity_answers("/a.z64\n", 0);
    EXPECT_THROW(vorezadi::file::open_file_dialog({}), std::bad_function_call);
    EXPECT_THROW(vorezadi::file::open_file_dialog_multiple({}), std::bad_function_call);
    EXPECT_FALSE(fs::exists(folder.path() / "arguments")); // zenity never ran
}

} // namespace
