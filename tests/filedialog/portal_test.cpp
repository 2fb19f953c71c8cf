#include "private_bus.hpp"

#include <filedialog/filedialog.hpp>

#include "test_support/bounded_wait.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using filedialog_test::last_portal_request;
using filedialog_test::set_portal_answer;

class PortalDialog : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(filedialog::init()) << filedialog::last_error(); }
    void TearDown() override { filedialog::quit(); }
};

std::string chosen_uris(const std::vector<std::string>& uris) {
    std::string json = R"({"response": 0, "uris": [)";
    for (size_t i = 0; i < uris.size(); ++i) {
        json += (i ? ", \"" : "\"") + uris[i] + "\"";
    }
    return json + "]}";
}

TEST_F(PortalDialog, OneFileComesBackAsItsPath) {
    set_portal_answer(chosen_uris({"file:///home/player/roms/game.z64"}));
    const filedialog::Selection selection = filedialog::open_file();
    EXPECT_TRUE(selection.chosen);
    EXPECT_EQ(selection.paths, std::vector<fs::path>{"/home/player/roms/game.z64"});
    EXPECT_EQ(filedialog::last_error(), "");
    const std::string request = last_portal_request();
    EXPECT_NE(request.find("\"handle_token\""), std::string::npos) << request;
    EXPECT_EQ(request.find("\"multiple\""), std::string::npos) << request;
    EXPECT_FALSE(filedialog::is_open());
}

TEST_F(PortalDialog, SeveralFilesComeBackInOrder) {
    set_portal_answer(chosen_uris({"file:///mods/b.nrm", "file:///mods/a.nrm", "file:///other/c.zip"}));
    const filedialog::Selection selection = filedialog::open_files();
    EXPECT_TRUE(selection.chosen);
    EXPECT_EQ(selection.paths, (std::vector<fs::path>{"/mods/b.nrm", "/mods/a.nrm", "/other/c.zip"}));
    EXPECT_NE(last_portal_request().find("\"multiple\": true"), std::string::npos) << last_portal_request();
}

TEST_F(PortalDialog, LocalFileUrisAreDecoded) {
    const struct {
        const char* uri;
        const char* path;
    } cases[] = {
        {"file:///tmp/a%20dir/100%25%20caf%C3%A9%20%E3%83%AD%E3%83%A0.z64", "/tmp/a dir/100% café ロム.z64"},
        {"file:///tmp/raw space/déjà", "/tmp/raw space/déjà"},
        {"file://localhost/srv/game.z64", "/srv/game.z64"},
        {"FILE://LocalHost/srv/game.z64", "/srv/game.z64"},
        {"file:///a%2fb%2Fc", "/a/b/c"},
        {"file:///%25%25", "/%%"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uri);
        set_portal_answer(chosen_uris({c.uri}));
        const filedialog::Selection selection = filedialog::open_file();
        EXPECT_TRUE(selection.chosen) << filedialog::last_error();
        EXPECT_EQ(selection.paths, std::vector<fs::path>{c.path});
    }
}

TEST_F(PortalDialog, AnythingButALocalFileUriIsAFailedChoice) {
    const char* const refused[] = {
        "http://example.com/game.z64", "file://otherhost/game.z64", "file:///bad%G1escape", "file:///lone%",
        "file:///short%4",             "file:///nul%00byte",        "file://",               "file://localhost",
        "file:/no/authority",          "file:///frag#ment",         "file:///query?x=1",     "",
    };
    for (const char* uri : refused) {
        SCOPED_TRACE(uri);
        set_portal_answer(chosen_uris({uri}));
        const filedialog::Selection selection = filedialog::open_file();
        EXPECT_FALSE(selection.chosen);
        EXPECT_TRUE(selection.paths.empty());
        EXPECT_NE(filedialog::last_error().find("\"" + std::string(uri) + "\""), std::string::npos)
            << filedialog::last_error();
    }
    // One refused URI among good ones fails the whole choice: no partial list is handed on.
    set_portal_answer(chosen_uris({"file:///good/one", "http://example.com/bad", "file:///good/two"}));
    const filedialog::Selection several = filedialog::open_files();
    EXPECT_FALSE(several.chosen);
    EXPECT_TRUE(several.paths.empty());
    EXPECT_NE(filedialog::last_error().find("http://example.com/bad"), std::string::npos);
}

TEST_F(PortalDialog, CancelAnswersFalseWithoutErrorText) {
    // A failure first, so the cancel is seen to clear its text.
    set_portal_answer(R"({"response": 2})");
    EXPECT_FALSE(filedialog::open_file().chosen);
    ASSERT_NE(filedialog::last_error(), "");

    for (const bool multiple : {false, true}) {
        SCOPED_TRACE(multiple ? "several files" : "one file");
        set_portal_answer(R"({"response": 1})");
        const filedialog::Selection selection = multiple ? filedialog::open_files() : filedialog::open_file();
        EXPECT_FALSE(selection.chosen);
        EXPECT_TRUE(selection.paths.empty());
        EXPECT_EQ(filedialog::last_error(), "");
    }
}

TEST_F(PortalDialog, FailedDialogAnswersFalseWithErrorText) {
    set_portal_answer(R"({"response": 2})");
    const filedialog::Selection selection = filedialog::open_file();
    EXPECT_FALSE(selection.chosen);
    EXPECT_TRUE(selection.paths.empty());
    EXPECT_EQ(filedialog::last_error(), "The desktop portal's file dialog failed (response 2)");

    // Success without any file is no choice either.
    set_portal_answer(R"({"response": 0})");
    EXPECT_FALSE(filedialog::open_files().chosen);
    EXPECT_EQ(filedialog::last_error(), "The desktop portal's file dialog answered without a file");
}

TEST_F(PortalDialog, IsOpenOnlyWhileTheCallWaits) {
    EXPECT_FALSE(filedialog::is_open());
    // The stand-in holds its answer until the watching thread has seen the dialog open.
    set_portal_answer(R"({"response": 0, "uris": ["file:///held.z64"], "hold": true})");
    std::atomic<bool> seen_open{false};
    std::thread watcher([&] {
        dwg::test::wait_until([] { return filedialog::is_open(); }, "the dialog to be open");
        seen_open = true;
        filedialog_test::release_held_answer();
    });
    const filedialog::Selection selection = filedialog::open_file();
    const bool open_after = filedialog::is_open();
    watcher.join();
    EXPECT_TRUE(seen_open);
    EXPECT_FALSE(open_after);
    EXPECT_TRUE(selection.chosen);
    EXPECT_EQ(selection.paths, std::vector<fs::path>{"/held.z64"});
}

// Each kind of dialog: the method and options the portal gets, and the path it answers.
TEST_F(PortalDialog, SaveFolderAndFilteredOpenSendTheirOptionsAndAnswerAPath) {
    const std::vector<filedialog::Filter> filters{{"Image Files", "dds, png"}, {"RTZ Files", "rtz"}};
    const nlohmann::json sent_filters = nlohmann::json::parse(
        R"([["Image Files", [[0, "*.dds"], [0, "*.png"]]], ["RTZ Files", [[0, "*.rtz"]]]])");
    const struct {
        const char* what;
        std::function<filedialog::Selection()> show;
        const char* method;
        const char* title;
        nlohmann::json options; // beside the handle token
    } cases[] = {
        {"open with filters", [&] { return filedialog::open_file(filters); }, "OpenFile", "Open File",
         {{"filters", sent_filters}}},
        {"save with a suggested name", [&] { return filedialog::save_file(filters, "draw call \"7\".hlsl"); },
         "SaveFile", "Save File", {{"current_name", "draw call \"7\".hlsl"}, {"filters", sent_filters}}},
        {"save without one", [] { return filedialog::save_file(); }, "SaveFile", "Save File", nlohmann::json::object()},
        {"folder", [] { return filedialog::choose_folder(); }, "OpenFile", "Select Folder", {{"directory", true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        set_portal_answer(chosen_uris({"file:///chosen/place"}));
        const filedialog::Selection selection = c.show();
        EXPECT_TRUE(selection.chosen) << filedialog::last_error();
        EXPECT_EQ(selection.paths, std::vector<fs::path>{"/chosen/place"});
        nlohmann::json request = nlohmann::json::parse(last_portal_request());
        EXPECT_EQ(request["method"], c.method);
        EXPECT_EQ(request["title"], c.title);
        EXPECT_TRUE(request["options"]["handle_token"].is_string());
        request["options"].erase("handle_token");
        EXPECT_EQ(request["options"], c.options);

        set_portal_answer(R"({"response": 1})");
        const filedialog::Selection cancelled = c.show();
        EXPECT_FALSE(cancelled.chosen);
        EXPECT_TRUE(cancelled.paths.empty());
        EXPECT_EQ(filedialog::last_error(), "");
    }
}

// Two holders, as the UI and the renderer each set the library up: dialogs work until the last quit.
TEST_F(PortalDialog, InitsNestAndOnlyTheLastQuitEndsTheDialogs) {
    ASSERT_TRUE(filedialog::init());
    ASSERT_TRUE(filedialog::init());
    filedialog::quit();
    filedialog::quit();
    set_portal_answer(chosen_uris({"file:///still.z64"}));
    EXPECT_TRUE(filedialog::open_file().chosen) << filedialog::last_error();
    filedialog::quit(); // the fixture's own
    EXPECT_FALSE(filedialog::open_file().chosen);
    EXPECT_EQ(filedialog::last_error(), "The file dialogs are not initialised: call filedialog::init first");
    filedialog::quit(); // one too many does nothing
    ASSERT_TRUE(filedialog::init());
    EXPECT_TRUE(filedialog::open_file().chosen) << filedialog::last_error();
}

TEST_F(PortalDialog, OpensFailUntilInitialised) {
    filedialog::quit();
    set_portal_answer(chosen_uris({"file:///never.z64"}));
    const filedialog::Selection selection = filedialog::open_file();
    EXPECT_FALSE(selection.chosen);
    EXPECT_NE(filedialog::last_error().find("not initialised"), std::string::npos) << filedialog::last_error();
    EXPECT_EQ(last_portal_request(), "");
    ASSERT_TRUE(filedialog::init());
    EXPECT_TRUE(filedialog::open_file().chosen);
}

} // namespace
