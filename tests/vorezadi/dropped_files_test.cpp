// Files dropped onto the window: real SDL drop events through the input layer's event filter into
// the UI's routing hooks, a recording mod installer lent to its link, the prompt on the
// recording seam and the registry double behind the mods facade. The registry is the process's one,
// and this program's texture-pack cases install the real one, so these cases run in a process of
// their own.

#include "mods_ui_stand_in.hpp"
#include "own_process.hpp"
#include "prompt_world.hpp"
#include "settings_stand_ins.hpp"

#include <vorezadi/dropped_files.hpp>
#include <vorezadi/links/mod_installer_link.hpp>
#include <vorezadi/ui_input.hpp>

#include <gameinput/events.hpp>
#include <gameinput/ui_hooks.hpp>

#include "mod_registry_double.hpp"
#include "recomp/game_status.hpp"
#include "recomp/mods.hpp"
#include "test_support/files.hpp"
#include "test_support/run_program.hpp"

#include <cstdlib>
#include <fstream>
#include <list>
#include <string>
#include <vector>

namespace prompt_test {
namespace {

namespace fs = std::filesystem;
using vorezadi::ButtonStyle;
using vorezadi::ModInstaller::Installation;
using vorezadi::ModInstaller::Result;
using Log = std::vector<std::string>;

constexpr const char* own_process_variable = "DWG_DROPPED_FILES_OWN_PROCESS";

bool in_own_process() { return vorezadi_test::in_own_process(own_process_variable); }

recomp::Version version(int32_t major, int32_t minor, int32_t patch) { return {major, minor, patch, ""}; }

// The registry double with two installed mods, "alpha.mod" (Alpha 1.0.0) and "beta.mod" (Beta 2.0.0).
struct InstalledMods {
    InstalledMods() : registry(mod_double::install()) {
        registry.register_game("g");
        std::ofstream(folder.path() / "alpha.mod") << "id=alpha\nname=Alpha\ngame=g\nversion=1.0.0\n";
        std::ofstream(folder.path() / "beta.mod") << "id=beta\nname=Beta\ngame=g\nversion=2.0.0\n";
    }
    // Overwriting closes the mods; every case starts from a fresh scan.
    void rescan() {
        recomp::mods::close_mods();
        EXPECT_TRUE(registry.scan_mod_folder(folder.path()).empty());
    }

    dwg::test::TempFolder folder{"dropped-mods-installed"};
    mod_double::Registry& registry;
};

InstalledMods& installed_mods() {
    static InstalledMods mods;
    return mods;
}

// A mod installer that plans what the case gives it and records every call with what the UI showed
// at that moment.
struct RecordingInstaller final : vorezadi::ModInstallerLink {
    Result plan;
    std::vector<std::string> finish_errors;
    std::vector<std::string> cancel_errors;
    // Runs a frame during the planning to read the notification's texts. Off where focus matters: a
    // frame that applied the notification's hidden buttons keeps the next question's cancel button
    // from taking focus when it is shown.
    bool read_notification = true;
    Log log;
    std::list<fs::path> received;

    void start_mod_installation(const std::list<fs::path>& files, vorezadi::ModInstaller::ProgressCallback progress,
                                Result& result) override {
        received = files;
        std::string shown = vorezadi::is_prompt_open() ? "a prompt" : "no prompt";
        if (read_notification) {
            PromptWorld::frame();
            shown = PromptWorld::text("prompt-header") + " / " + PromptWorld::text("prompt-body");
        }
        log.push_back("start with " + shown + (progress ? " and a progress callback" : "") +
                      (result.pending_installations.empty() && result.error_messages.empty() ? ""
                                                                                              : " into a filled result"));
        result = plan;
    }
    std::vector<std::string> finish_mod_installation(const Result& result) override {
        const bool closed = recomp::mods::get_mod_id_from_filename("alpha.mod").empty();
        log.push_back("finish " + std::to_string(result.pending_installations.size()) +
                      (closed ? " after the mods closed" : ""));
        return finish_errors;
    }
    std::vector<std::string> cancel_mod_installation(const Result& result) override {
        log.push_back("cancel " + std::to_string(result.pending_installations.size()));
        return cancel_errors;
    }

    void install() {
        vorezadi::lend<vorezadi::ModInstallerLink>(*this);

        vorezadi::lend<vorezadi::SettingsModalLink>(settings);
        vorezadi::lend<vorezadi::ModsUiLink>(mods_ui);
    }

    // The mod list's update, recorded with whether a context was open.
    struct ListUpdates final : vorezadi_test::ModsUiStandIn {
        explicit ListUpdates(Log& into) : log(into) {}
        void update_mod_list(bool rescan) override {
            log.push_back(std::string(rescan ? "rescan" : "refresh") +
                          (vorezadi::has_open_context() ? " with a context open" : ""));
        }
        Log& log;
    };
    ListUpdates mods_ui{log};

    // The settings requests, recorded.
    struct SettingsRequests final : vorezadi_test::SettingsModalStandIn {
        explicit SettingsRequests(Log& into) : log(into) {}
        void set_tab(const std::string& tab) override { log.push_back("tab " + tab); }
        void open() override { log.push_back("open settings"); }
        Log& log;
    };
    SettingsRequests settings{log};
};

Installation installation(const std::string& id, const std::string& name, recomp::Version v, const std::string& file,
                          bool replaces) {
    Installation planned;
    planned.mod_id = id;
    planned.display_name = name;
    planned.mod_version = v;
    planned.mod_file = installed_mods().folder.path() / file;
    planned.needs_overwrite_confirmation = replaces;
    return planned;
}

// One drop as SDL delivers it: begin, one event per file, complete, through the input layer's filter.
void drop(const std::vector<fs::path>& files) {
    SDL_Event event{};
    event.type = SDL_DROPBEGIN;
    gameinput::sdl_event_filter(nullptr, &event, false);
    for (const fs::path& file : files) {
        event = SDL_Event{};
        event.type = SDL_DROPFILE;
        event.drop.file = SDL_strdup(file.c_str());
        gameinput::sdl_event_filter(nullptr, &event, false);
    }
    event = SDL_Event{};
    event.type = SDL_DROPCOMPLETE;
    gameinput::sdl_event_filter(nullptr, &event, false);
}

class DroppedFiles : public testing::Test {
protected:
    static void SetUpTestSuite() { vorezadi_test::start_dummy_video(own_process_variable); }
    static void TearDownTestSuite() { vorezadi_test::stop_video(own_process_variable); }
    void SetUp() override {
        if (!in_own_process()) {
            GTEST_SKIP() << "runs in a process of its own (DroppedFilesProcess)";
        }
        world = std::make_unique<PromptWorld>();
        {
            vorezadi::UiStateLock lock;
            vorezadi::get_ui_state()->mouse_active = false; // focus goes to a button only outside mouse mode
        }
        installed_mods().rescan();
        installer.install();
        gameinput::set_ui_hooks(std::make_shared<vorezadi::RoutingInputHooks>());
        std::ofstream(dropped.path() / "new.mod") << "id=gamma\n";
    }
    void TearDown() override {
        if (!in_own_process()) {
            return;
        }
        gameinput::set_ui_hooks(nullptr);
        vorezadi::close_prompt();
        vorezadi::lend_null<vorezadi::ModInstallerLink>();
        vorezadi::lend_null<vorezadi::SettingsModalLink>();
        vorezadi::lend_null<vorezadi::ModsUiLink>();
        world.reset();
    }

    // The prompt's body after a frame applied it.
    static std::string body() {
        PromptWorld::frame();
        return PromptWorld::text("prompt-body");
    }
    // A body text as the prompt shows it: escaped, its line breaks as markup.
    static std::string shown(const std::string& text) {
        std::string markup;
        for (char c : text) {
            markup += c == '>' ? std::string("&gt;") : c == '\n' ? std::string("<br/>") : std::string(1, c);
        }
        return markup;
    }

    std::unique_ptr<PromptWorld> world;
    RecordingInstaller installer;
    dwg::test::TempFolder dropped{"dropped-mods-drop"};
};

TEST_F(DroppedFiles, ANewModInstallsBehindTheNotificationAndTheCallersContextOpensAgain) {
    installer.plan.pending_installations = {installation("gamma", "Gamma", version(1, 0, 0), "gamma.mod", false)};
    const vorezadi::ContextId shown = vorezadi::create_context();
    vorezadi::show_context(shown, "shown");
    const vorezadi::ContextId mine = vorezadi::create_context();
    mine.open();

    drop({dropped.path() / "new.mod"});

    EXPECT_EQ(vorezadi::get_current_context(), mine);
    mine.close();
    EXPECT_EQ(installer.log, (Log{"tab mods", "open settings", "start with Installing Mods / Please Wait",
                                  "finish 1", "rescan"}));
    EXPECT_EQ(installer.received, std::list<fs::path>{dropped.path() / "new.mod"});
    EXPECT_FALSE(vorezadi::is_prompt_open());
    EXPECT_FALSE(vorezadi::is_context_shown(shown));
}

TEST_F(DroppedFiles, TheOverwriteQuestionNamesEachReplacedModInPlannedOrder) {
    struct Case {
        const char* name;
        std::vector<Installation> plan;
        const char* body;
    };
    const std::vector<Case> cases = {
        {"same name", {installation("alpha", "Alpha", version(1, 1, 0), "alpha.mod", true)}, "Alpha (1.0.0 -> 1.1.0)"},
        {"renamed", {installation("alpha", "Alpha Two", version(1, 1, 0), "alpha.mod", true)},
         "Alpha (1.0.0) -> Alpha Two (1.1.0)"},
        {"two in planned order",
         {installation("beta", "Beta", {2, 1, 0, "-rc1"}, "beta.mod", true),
          installation("gamma", "Gamma", version(1, 0, 0), "gamma.mod", false),
          installation("alpha", "Alpha", version(1, 1, 0), "alpha.mod", true)},
         "Beta (2.0.0 -> 2.1.0-rc1)\nAlpha (1.0.0 -> 1.1.0)"},
        {"unknown installed mod", {installation("delta", "Delta", version(3, 0, 0), "delta.mod", true)},
         "? (0.0.0) -> Delta (3.0.0)"},
    };
    installer.read_notification = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        installer.plan.pending_installations = c.plan;
        installer.log.clear();
        drop({dropped.path() / "new.mod"});
        ASSERT_TRUE(vorezadi::is_prompt_open());
        EXPECT_EQ(PromptWorld::focused(), PromptWorld::engine_element("prompt-cancel"));
        EXPECT_EQ(body(), shown(c.body));
        EXPECT_EQ(PromptWorld::text("prompt-header"), "Overwrite Mods?");
        EXPECT_EQ(PromptWorld::button_text("prompt-confirm"), "Overwrite");
        EXPECT_EQ(PromptWorld::button_text("prompt-cancel"), "Cancel");
        EXPECT_EQ(PromptWorld::button("prompt-confirm")->get_button_style(), ButtonStyle(3));
        EXPECT_EQ(PromptWorld::button("prompt-cancel")->get_button_style(), ButtonStyle(5));
        // Nothing is finished or undone while the question is open.
        EXPECT_EQ(installer.log, (Log{"tab mods", "open settings", "start with a prompt"}));
        vorezadi::close_prompt();
        EXPECT_EQ(installer.log.back(), "cancel " + std::to_string(c.plan.size()));
    }
}

TEST_F(DroppedFiles, OverwriteClosesTheModsBeforeFinishingAndCancelUndoesTheStaging) {
    installer.plan.pending_installations = {installation("alpha", "Alpha", version(1, 1, 0), "alpha.mod", true)};
    drop({dropped.path() / "new.mod"});
    PromptWorld::frame();
    PromptWorld::click("prompt-cancel");
    EXPECT_EQ(installer.log.back(), "cancel 1");
    EXPECT_FALSE(vorezadi::is_prompt_open());

    installer.log.clear();
    drop({dropped.path() / "new.mod"});
    PromptWorld::frame();
    PromptWorld::click("prompt-confirm");
    EXPECT_EQ(installer.log, (Log{"tab mods", "open settings", "start with Installing Mods / Please Wait",
                                  "finish 1 after the mods closed", "rescan"}));
    EXPECT_FALSE(vorezadi::is_prompt_open());
}

TEST_F(DroppedFiles, RefusedFilesShowTheInstallersErrorsAndUndoTheStaging) {
    // A shared library, a folder and a file nobody may read, as a drop delivers them.
    std::ofstream(dropped.path() / "libmod.so") << "\x7f" "ELF";
    fs::create_directory(dropped.path() / "folder");
    std::ofstream(dropped.path() / "locked.mod") << "id=locked\n";
    fs::permissions(dropped.path() / "locked.mod", fs::perms::none);
    installer.plan.error_messages = {"libmod.so is not a mod", "folder is a folder", "locked.mod cannot be read"};
    installer.cancel_errors = {"a staged copy stayed"};
    const std::vector<fs::path> files = {dropped.path() / "libmod.so", dropped.path() / "folder",
                                         dropped.path() / "locked.mod"};

    drop(files);

    EXPECT_EQ(installer.received, std::list<fs::path>(files.begin(), files.end()));
    EXPECT_EQ(installer.log, (Log{"tab mods", "open settings", "start with Installing Mods / Please Wait",
                                  "cancel 0"}));
    ASSERT_TRUE(vorezadi::is_prompt_open());
    // What the cancel could not undo follows the refusals.
    EXPECT_EQ(body(), shown("libmod.so is not a mod\nfolder is a folder\nlocked.mod cannot be read\na staged copy stayed"));
    EXPECT_EQ(PromptWorld::text("prompt-header"), "Error Installing Mods");
    // An info prompt's one button is the cancel button.
    EXPECT_EQ(PromptWorld::button_text("prompt-cancel"), "OK");
    EXPECT_EQ(PromptWorld::button("prompt-cancel")->get_button_style(), ButtonStyle(2));
    EXPECT_FALSE(PromptWorld::displayed("prompt-confirm"));
    PromptWorld::click("prompt-cancel");
    EXPECT_FALSE(vorezadi::is_prompt_open());
    EXPECT_EQ(installer.log.back(), "cancel 0");
}

TEST_F(DroppedFiles, FilesThatCouldNotBeMovedIntoPlaceAreShownAfterTheRescan) {
    installer.plan.pending_installations = {installation("gamma", "Gamma", version(1, 0, 0), "gamma.mod", false)};
    installer.finish_errors = {"gamma.mod could not be moved into place"};
    drop({dropped.path() / "new.mod"});
    EXPECT_EQ(installer.log, (Log{"tab mods", "open settings", "start with Installing Mods / Please Wait",
                                  "finish 1", "rescan"}));
    ASSERT_TRUE(vorezadi::is_prompt_open());
    EXPECT_EQ(body(), "gamma.mod could not be moved into place");
    EXPECT_EQ(PromptWorld::text("prompt-header"), "Error Installing Mods");
    EXPECT_EQ(PromptWorld::button_text("prompt-cancel"), "OK");
}

TEST_F(DroppedFiles, WhatACancelOfTheQuestionCouldNotUndoIsReported) {
    installer.plan.pending_installations = {installation("alpha", "Alpha", version(1, 1, 0), "alpha.mod", true)};
    installer.cancel_errors = {"alpha.mod.new stayed"};
    installer.read_notification = false;
    drop({dropped.path() / "new.mod"});
    PromptWorld::frame();
    PromptWorld::click("prompt-cancel");
    EXPECT_EQ(installer.log.back(), "cancel 1");
    ASSERT_TRUE(vorezadi::is_prompt_open());
    EXPECT_EQ(body(), "alpha.mod.new stayed");
    EXPECT_EQ(PromptWorld::text("prompt-header"), "Error Installing Mods");
    vorezadi::close_prompt();

    // A question displaced by another prompt cancels, and leaves that prompt in place.
    drop({dropped.path() / "new.mod"});
    testing::internal::CaptureStderr();
    vorezadi::open_info_prompt("Other", "other body", "OK", {}, ButtonStyle(2));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(installer.log.back(), "cancel 1");
    EXPECT_EQ(err, "Error Installing Mods: alpha.mod.new stayed\n");
    EXPECT_EQ(body(), "other body");
    EXPECT_EQ(PromptWorld::text("prompt-header"), "Other");
}

TEST_F(DroppedFiles, NothingHappensWhileAGameRuns) {
    installer.plan.pending_installations = {installation("gamma", "Gamma", version(1, 0, 0), "gamma.mod", false)};
    recomp::game_status.store(static_cast<int32_t>(recomp::GameStatus::Running));
    drop({dropped.path() / "new.mod"});
    recomp::game_status.store(static_cast<int32_t>(recomp::GameStatus::None));
    EXPECT_TRUE(installer.log.empty());
    EXPECT_TRUE(installer.received.empty());
    EXPECT_FALSE(vorezadi::is_prompt_open());
}

// The registry double must be the process's one registry: the cases above run in a fresh process.
TEST(DroppedFilesProcess, TheCasesPassInAProcessOfTheirOwn) {
    if (in_own_process()) {
        GTEST_SKIP();
    }
    vorezadi_test::expect_cases_pass_in_own_process(own_process_variable, "DroppedFiles.*", 7);
}

} // namespace
} // namespace prompt_test
