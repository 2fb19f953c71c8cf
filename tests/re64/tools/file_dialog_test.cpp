// The tools' file dialogs on the dialog kit: answered by a stand-in portal on a bus of the test's own,
// by nothing at all, and held by the UI and the renderer at once.
#include "re64/tools/file_dialog.hpp"

#include "test_support/bounded_wait.hpp"
#include "test_support/files.hpp"
#include "test_support/portal_bus.hpp"
#include "test_support/scoped_environment.hpp"

#include <filedialog/filedialog.hpp>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace {

using RE64::FileDialog;
using RE64::FileFilter;
namespace fs = std::filesystem;

class ToolDialogs : public testing::Test {
protected:
    static void SetUpTestSuite() { portal = std::make_unique<dwg::test::PortalBus>(); }
    static void TearDownTestSuite() { portal.reset(); }

    void SetUp() override { FileDialog::initialize(); }
    void TearDown() override { FileDialog::finish(); }

    static nlohmann::json lastRequest() { return nlohmann::json::parse(portal->last_request()); }

    static inline std::unique_ptr<dwg::test::PortalBus> portal;
    dwg::test::ScopedEnvironment bus{"DBUS_SESSION_BUS_ADDRESS", portal->address()};
};

TEST_F(ToolDialogs, EachDialogReturnsTheChosenPathAndACancelAnEmptyOne) {
    const std::vector<FileFilter> filters{{"Image Files", "dds,png"}, {"BIN Files", "bin"}};
    const nlohmann::json sentFilters = nlohmann::json::parse(
        R"([["Image Files", [[0, "*.dds"], [0, "*.png"]]], ["BIN Files", [[0, "*.bin"]]]])");
    const struct {
        const char* what;
        std::function<fs::path()> show;
        const char* method;
        nlohmann::json options; // beside the handle token
    } cases[] = {
        {"folder", [] { return FileDialog::getDirectoryPath(); }, "OpenFile", {{"directory", true}}},
        {"open", [&] { return FileDialog::getOpenFilename(filters); }, "OpenFile", {{"filters", sentFilters}}},
        {"save", [&] { return FileDialog::getSaveFilename(filters, "tile 3.bin"); }, "SaveFile",
         {{"current_name", "tile 3.bin"}, {"filters", sentFilters}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        portal->set_answer(R"({"response": 0, "uris": ["file:///work/a%20b"]})");
        EXPECT_EQ(c.show(), fs::path("/work/a b"));
        nlohmann::json request = lastRequest();
        EXPECT_EQ(request["method"], c.method);
        request["options"].erase("handle_token");
        EXPECT_EQ(request["options"], c.options);

        portal->set_answer(R"({"response": 1})");
        testing::internal::CaptureStderr();
        EXPECT_EQ(c.show(), fs::path());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "a cancel is no failure";
        EXPECT_FALSE(FileDialog::isOpen.load());
    }
}

TEST_F(ToolDialogs, IsOpenOnlyWhileTheDialogWaits) {
    portal->set_answer(R"({"response": 0, "uris": ["file:///held.rtz"], "hold": true})");
    std::atomic<bool> seenOpen{false};
    std::thread watcher([&] {
        dwg::test::wait_until([] { return FileDialog::isOpen.load(); }, "the dialog to be open");
        seenOpen = true;
        portal->release_held_answer();
    });
    const fs::path chosen = FileDialog::getOpenFilename({{"RTZ Files", "rtz"}});
    const bool openAfter = FileDialog::isOpen.load();
    watcher.join();
    EXPECT_TRUE(seenOpen);
    EXPECT_FALSE(openAfter);
    EXPECT_EQ(chosen, "/held.rtz");
}

TEST_F(ToolDialogs, AnUnreadableAnswerOrNoDialogAtAllIsAnEmptyPathAndOneLine) {
    {
        SCOPED_TRACE("a portal answer the kit cannot read");
        portal->set_answer(R"({"response": 0, "uris": ["http://example.com/pack.rtz"]})");
        testing::internal::CaptureStderr();
        EXPECT_EQ(FileDialog::getOpenFilename({}), fs::path());
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(printed.rfind("File dialog failed: ", 0), 0u) << printed;
        EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
    }
    {
        SCOPED_TRACE("no bus and no zenity");
        dwg::test::TempFolder empty("tool-dialogs-nothing");
        dwg::test::ScopedEnvironment noBus{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (empty.path() / "no-bus").string()};
        dwg::test::ScopedEnvironment noZenity{"PATH", empty.path().string()};
        FileDialog::finish();
        FileDialog::initialize(); // nothing to find is no reason to fail
        testing::internal::CaptureStderr();
        EXPECT_EQ(FileDialog::getSaveFilename({{"HLSL", "hlsl"}}), fs::path());
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "File dialog failed: No file dialog is available: no desktop portal answered and zenity is not "
                  "installed\n");
    }
}

// The UI sets the kit up for the whole run; the renderer's application holds it for its own life.
TEST_F(ToolDialogs, TheRendererEndingItsDialogsLeavesTheUisWorking) {
    FileDialog::finish(); // the fixture's
    ASSERT_TRUE(filedialog::init()); // the shell, for the UI
    FileDialog::initialize();
    FileDialog::finish();
    portal->set_answer(R"({"response": 0, "uris": ["file:///roms/game.z64"]})");
    const filedialog::Selection fromUi = filedialog::open_file();
    EXPECT_TRUE(fromUi.chosen) << filedialog::last_error();
    EXPECT_EQ(fromUi.paths, std::vector<fs::path>{"/roms/game.z64"});
    filedialog::quit(); // the last
    EXPECT_FALSE(filedialog::open_file().chosen);
    EXPECT_EQ(filedialog::last_error(), "The file dialogs are not initialised: call filedialog::init first");
    FileDialog::initialize(); // for the fixture's finish
}

} // namespace
