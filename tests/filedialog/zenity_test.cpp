#include <filedialog/filedialog.hpp>

#include "test_support/files.hpp"
#include "test_support/scoped_environment.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using dwg::test::ScopedEnvironment;

void write_text(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// No portal answers: the session bus address names nothing. PATH leads to a folder of our own,
// holding the stand-in zenity or nothing at all.
class ZenityDialog : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(filedialog::init()) << filedialog::last_error(); }
    void TearDown() override { filedialog::quit(); }

    void install_zenity() { fs::create_symlink(DWG_ZENITY_STANDIN, folder.path() / "zenity"); }

    void answer(const std::string& output, int status) {
        write_text(folder.path() / "output", output);
        write_text(folder.path() / "status", std::to_string(status));
    }

    std::string arguments() const { return dwg::test::read_file_text(folder.path() / "arguments"); }

    dwg::test::TempFolder folder{"filedialog-zenity"};
    ScopedEnvironment no_bus{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (folder.path() / "no-bus").string()};
    ScopedEnvironment path{"PATH", folder.path().string() + ":" + std::getenv("PATH")};
};

TEST_F(ZenityDialog, OneFile) {
    install_zenity();
    answer("/home/player/my roms/game.z64\n", 0);
    const filedialog::Selection selection = filedialog::open_file();
    EXPECT_TRUE(selection.chosen) << filedialog::last_error();
    EXPECT_EQ(selection.paths, std::vector<fs::path>{"/home/player/my roms/game.z64"});
    EXPECT_EQ(arguments(), "--file-selection\n");
    EXPECT_FALSE(filedialog::is_open());
}

TEST_F(ZenityDialog, TwoFilesInOrderWhateverTheirNamesHold) {
    install_zenity();
    // Joined by the "//" separator; a line feed inside a name is just part of that name.
    answer("/mods/second\nline.nrm///mods/a.nrm\n", 0);
    const filedialog::Selection selection = filedialog::open_files();
    EXPECT_TRUE(selection.chosen) << filedialog::last_error();
    EXPECT_EQ(selection.paths, (std::vector<fs::path>{"/mods/second\nline.nrm", "/mods/a.nrm"}));
    EXPECT_EQ(arguments(), "--file-selection\n--multiple\n--separator=//\n");
}

// Every option is one argument of its own, however many spaces or quotes it holds.
TEST_F(ZenityDialog, SaveFolderAndFiltersArriveAsOneArgumentEach) {
    install_zenity();
    const std::vector<filedialog::Filter> filters{{"Image Files", "dds, png"}, {"Shader source", "hlsl"}};
    const struct {
        const char* what;
        std::function<filedialog::Selection()> show;
        const char* arguments;
    } cases[] = {
        {"open with filters", [&] { return filedialog::open_file(filters); },
         "--file-selection\n--file-filter=Image Files | *.dds *.png\n--file-filter=Shader source | *.hlsl\n"},
        {"save with a suggested name", [&] { return filedialog::save_file({filters[1]}, "/tmp/my \"draw\" call.hlsl"); },
         "--file-selection\n--save\n--confirm-overwrite\n--filename=/tmp/my \"draw\" call.hlsl\n"
         "--file-filter=Shader source | *.hlsl\n"},
        {"folder", [] { return filedialog::choose_folder(); }, "--file-selection\n--directory\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        answer("/chosen/place\n", 0);
        const filedialog::Selection selection = c.show();
        EXPECT_TRUE(selection.chosen) << filedialog::last_error();
        EXPECT_EQ(selection.paths, std::vector<fs::path>{"/chosen/place"});
        EXPECT_EQ(arguments(), c.arguments);
        answer("", 1);
        EXPECT_FALSE(c.show().chosen);
        EXPECT_EQ(filedialog::last_error(), "");
    }
}

TEST_F(ZenityDialog, CancelAnswersFalseWithoutErrorText) {
    install_zenity();
    answer("", 1);
    const filedialog::Selection one = filedialog::open_file();
    EXPECT_FALSE(one.chosen);
    EXPECT_TRUE(one.paths.empty());
    EXPECT_EQ(filedialog::last_error(), "");
    const filedialog::Selection several = filedialog::open_files();
    EXPECT_FALSE(several.chosen);
    EXPECT_EQ(filedialog::last_error(), "");
}

TEST_F(ZenityDialog, BadEndsAndBadAnswersAreFailedChoices) {
    install_zenity();
    const struct {
        const char* what;
        std::string output;
        int status;
        bool killed;
        const char* error;
    } cases[] = {
        {"relative path", "roms/game.z64\n", 0, false, "zenity answered with a path that is not absolute: \"roms/game.z64\""},
        {"no output", "", 0, false, "zenity answered without a file"},
        {"other status", "/a.z64\n", 5, false, "zenity ended with status 5"},
        {"killed", "/a.z64\n", 0, true, "zenity was ended by signal 9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        answer(c.output, c.status);
        if (c.killed) {
            write_text(folder.path() / "signal", "KILL");
        }
        const filedialog::Selection selection = filedialog::open_file();
        EXPECT_FALSE(selection.chosen);
        EXPECT_TRUE(selection.paths.empty());
        EXPECT_EQ(filedialog::last_error(), c.error);
        fs::remove(folder.path() / "signal");
    }
    // A relative path among absolute ones fails the whole multiple choice.
    answer("/a.z64//b.z64\n", 0);
    EXPECT_FALSE(filedialog::open_files().chosen);
    EXPECT_EQ(filedialog::last_error(), "zenity answered with a path that is not absolute: \"b.z64\"");
}

TEST_F(ZenityDialog, WithoutZenityAnOpenFailsWithTheClearError) {
    ScopedEnvironment only_ours{"PATH", folder.path().string()};
    filedialog::quit();
    ASSERT_TRUE(filedialog::init());
    EXPECT_EQ(filedialog::last_error(), "");
    const filedialog::Selection selection = filedialog::open_file();
    EXPECT_FALSE(selection.chosen);
    EXPECT_TRUE(selection.paths.empty());
    EXPECT_EQ(filedialog::last_error(),
              "No file dialog is available: no desktop portal answered and zenity is not installed");
    EXPECT_FALSE(filedialog::open_files().chosen);
    EXPECT_FALSE(filedialog::is_open());
}

} // namespace
