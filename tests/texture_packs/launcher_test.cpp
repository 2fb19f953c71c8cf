// The texture launcher driven frame by frame, as the UI drives it, with doubles of the pause and the
// renderer and scripted pack operations on its real worker thread: every state of an install and a
// removal, cancelling, every failure's message and prompt, the progress texts, and the shutdown.

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "game_profile/game_profile.hpp"
#include "launcher_doubles.hpp"
#include "save_states/rendezvous.hpp"
#include "test_support/bounded_wait.hpp"
#include "test_support/files.hpp"
#include "recomp/game.hpp"
#include "texture_launcher/program_services.hpp"
#include "vorezadi/launcher_menu.hpp"
#include "vorezadi/ui_actions.hpp"

namespace {

using namespace launcher_test;
using Action = tex::Launcher::Action;

constexpr const char* wrong_rom_text = "The selected ROM is missing or has the wrong size. Select it again with Load ROM.";

TEST(TextureLauncherProgress, TextsFollowThePhaseAndTruncatePercents) {
    struct Case {
        tex::PreparationProgress progress;
        const char* text;
    };
    const Case cases[] = {
        {{1, 64, 0}, "Prepared 64 textures..."},
        {{0, 50, 100}, "Checking existing textures: 50%"},
        {{2, 100, 100}, "Verifying completed textures: 100%"},
        {{0, 7, 0}, "Checking existing textures: 0%"},
        {{2, 1, 3}, "Verifying completed textures: 33%"},
        {{0, 300, 100}, "Checking existing textures: 300%"},
        {{7, 2, 4}, "Verifying completed textures: 50%"},
        {{1, 18446744073709551615ull, 0}, "Prepared 18446744073709551615 textures..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(tex::progress_text(c.progress), c.text);
    }
}

// The table of failures arranges the fixture from outside: its members are public.
class TextureLauncher : public testing::Test {
public:
    // A small stored ROM keeps each install quick; the game's real size is checked by its own case.
    dwg::profile::GameProfile game = [] {
        dwg::profile::GameProfile small;
        small.rom_size = 64 * 1024;
        return small;
    }();
    dwg::test::TempFolder app{"texture-launcher"};
    FakeServices services;
    ScriptedPack pack;
    std::optional<tex::Launcher> launcher;

    fs::path rom() const { return app.path() / "game.z64"; }
    fs::path installed_pack() const { return app.path() / "cache" / "textures" / "coordinate-v7.rtz"; }

    // A stored ROM of the game's size (sparse: its bytes do not matter to the scripted preparation).
    void store_rom(uintmax_t size) {
        std::ofstream(rom()).close();
        fs::resize_file(rom(), size);
    }
    void make() { launcher.emplace(app.path(), game, services, pack.operations()); }
    void make_with_rom() {
        store_rom(game.rom_size);
        make();
    }
    // Frames until `done`, bounded.
    template <typename Done>
    void frames_until(Done&& done, const std::string& what) {
        dwg::test::wait_until([&] {
            launcher->update();
            return done();
        }, what);
    }
    void until_idle() { frames_until([&] { return !launcher->is_busy(); }, "the operation's end"); }
    void start(Action action) {
        launcher->request(action);
        launcher->update();
        ASSERT_TRUE(launcher->is_busy());
    }
    void expect_failure(const std::string& message) {
        EXPECT_FALSE(launcher->is_busy());
        EXPECT_FALSE(launcher->is_installed());
        EXPECT_EQ(launcher->status(), message);
        ASSERT_FALSE(services.availability.empty());
        EXPECT_FALSE(services.availability.back());
        ASSERT_EQ(services.prompts.size(), 1u);
        EXPECT_EQ(services.prompts[0], "Enhanced textures|" + message + "|OK");
        EXPECT_FALSE(launcher->is_pause_held());
        EXPECT_EQ(services.pause_releases, services.pause_requests);
    }
};

TEST_F(TextureLauncher, ConstructionReportsTheInstalledPackAndRegistersWithTheUi) {
    make();
    EXPECT_EQ(launcher->status(), original_text);
    EXPECT_EQ(services.availability, std::vector<bool>{false});
    EXPECT_EQ(services.renderer_paths, std::vector<fs::path>{fs::path()});
    launcher.reset();

    fs::create_directories(installed_pack().parent_path());
    std::ofstream(installed_pack()).close();
    services.reset();
    make();
    EXPECT_EQ(launcher->status(), "Existing textures need verification. Install will check and reuse them.");
    EXPECT_TRUE(launcher->is_pack_present());
    launcher.reset();

    pack.installed_path = installed_pack();
    make();
    EXPECT_EQ(launcher->status(), installed_text);
    EXPECT_TRUE(services.availability.back());
    EXPECT_EQ(services.renderer_paths.back(), installed_pack());

    // The UI's per-frame callback is the launcher's update until the launcher goes.
    store_rom(game.rom_size);
    launcher->request(Action::Install);
    vorezadi::run_ui_update_callback();
    EXPECT_TRUE(launcher->is_busy());
    dwg::test::wait_until([&] {
        vorezadi::run_ui_update_callback();
        return launcher->has_renderer_change();
    }, "the publication");
    services.answer_renderer(true);
    vorezadi::run_ui_update_callback();
    EXPECT_FALSE(launcher->is_busy());
    launcher.reset();
    EXPECT_NO_THROW(vorezadi::run_ui_update_callback());
}

TEST_F(TextureLauncher, InstallWithoutAGameSkipsThePauseAndPublishes) {
    pack.reports = {{1, 64, 0}};
    pack.installed_path = installed_pack();
    make_with_rom();
    start(Action::Install);
    frames_until([&] { return launcher->has_renderer_change(); }, "the publication");
    EXPECT_EQ(services.pause_requests, 0);
    EXPECT_EQ(launcher->status(), publishing_text);
    EXPECT_EQ(services.renderer_paths.back(), installed_pack());
    launcher->cancel(); // the hand-off cannot be cancelled
    EXPECT_EQ(launcher->status(), publishing_text);

    launcher->update();
    EXPECT_TRUE(launcher->is_busy()); // the renderer has not answered
    services.answer_renderer(true);
    launcher->update();
    EXPECT_FALSE(launcher->is_busy());
    EXPECT_EQ(launcher->status(), installed_text);
    EXPECT_TRUE(launcher->is_installed());
    EXPECT_TRUE(services.prompts.empty());
}

TEST_F(TextureLauncher, AStartedGameStaysHeldUntilTheEnd) {
    services.game_started = true;
    pack.installed_path = installed_pack();
    make_with_rom();
    start(Action::Install);
    EXPECT_EQ(launcher->status(), "Pausing gameplay...");
    EXPECT_TRUE(launcher->is_pause_held());
    for (int frame = 0; frame < 3; ++frame) {
        launcher->update();
    }
    EXPECT_EQ(pack.prepares, 0);
    EXPECT_EQ(launcher->status(), "Pausing gameplay...");

    services.hold_game();
    frames_until([&] { return launcher->has_renderer_change(); }, "the publication");
    EXPECT_EQ(pack.prepares, 1);
    EXPECT_EQ(services.pause_releases, 0);
    services.answer_renderer(true);
    launcher->update();
    launcher->update();
    EXPECT_FALSE(launcher->is_busy());
    EXPECT_FALSE(launcher->is_pause_held());
    EXPECT_EQ(services.pause_releases, 1);
}

TEST_F(TextureLauncher, CancelWhilePausingEndsWithoutAWorker) {
    services.game_started = true;
    make_with_rom();
    start(Action::Install);
    launcher->cancel();
    EXPECT_EQ(launcher->status(), cancelling_text);
    launcher->update();
    EXPECT_TRUE(launcher->is_busy());
    services.hold_game();
    launcher->update();
    EXPECT_FALSE(launcher->is_busy());
    EXPECT_EQ(launcher->status(), cancelled_text);
    EXPECT_EQ(pack.prepares, 0);
    EXPECT_EQ(services.pause_releases, 1);
    EXPECT_TRUE(services.prompts.empty());
}

TEST_F(TextureLauncher, CancelStopsTheWorkerOnceAndKeepsItsText) {
    pack.prepare_script = Script::WaitForStop;
    pack.reports = {{0, 50, 100}};
    make_with_rom();
    start(Action::Install);
    // The worker reports before it waits, so the frame that shows the report may come before the wait:
    // that frame is the one asked to refresh the views.
    const auto shows_the_report = [&] {
        return launcher->status() == "Checking existing textures: 50%" && launcher->views_need_refresh();
    };
    bool report_refreshed = shows_the_report();
    frames_until([&] {
        report_refreshed = report_refreshed || shows_the_report();
        return pack.waiting.load() && report_refreshed;
    }, "the worker's report");
    launcher->update(); // the same report again changes nothing
    EXPECT_FALSE(launcher->views_need_refresh());
    EXPECT_EQ(launcher->status(), "Checking existing textures: 50%");

    launcher->cancel();
    EXPECT_EQ(launcher->status(), cancelling_text);
    launcher->update();
    launcher->cancel(); // a second cancel does nothing
    EXPECT_FALSE(launcher->views_need_refresh());
    until_idle();
    EXPECT_EQ(launcher->status(), cancelled_text);
    EXPECT_TRUE(services.prompts.empty());
}

TEST_F(TextureLauncher, RemoveReleasesThePackFirstAndCannotBeCancelled) {
    pack.installed_path = installed_pack();
    make_with_rom();
    start(Action::Remove);
    EXPECT_EQ(launcher->status(), releasing_text);
    EXPECT_TRUE(launcher->has_renderer_change());
    EXPECT_EQ(services.renderer_paths.back(), fs::path());
    EXPECT_FALSE(services.availability.back());
    launcher->cancel();
    EXPECT_EQ(launcher->status(), releasing_text);
    launcher->update();
    EXPECT_EQ(pack.removes, 0); // not before the renderer let go

    pack.installed_path.clear();
    services.answer_renderer(true);
    until_idle();
    EXPECT_EQ(pack.removes, 1);
    EXPECT_EQ(launcher->status(), "Enhanced textures removed. Original textures are ready to play.");
}

TEST_F(TextureLauncher, AFailedRemoveLeavesTheTextureOptionUnavailable) {
    pack.installed_path = installed_pack();
    pack.remove_script = Script::Fail;
    make_with_rom();
    start(Action::Remove);
    services.answer_renderer(true);
    until_idle();
    expect_failure("The pack could not be removed");
}

TEST_F(TextureLauncher, TheRendererRefusingThePackFailsTheInstall) {
    pack.installed_path = installed_pack();
    make_with_rom();
    start(Action::Install);
    frames_until([&] { return launcher->has_renderer_change(); }, "the publication");
    services.answer_renderer(false);
    launcher->update();
    expect_failure("The renderer could not update the texture pack. Files have been kept. Try again.");
}

TEST_F(TextureLauncher, RequestsWaitForTheRunningOperation) {
    pack.prepare_script = Script::WaitForStop;
    make_with_rom();
    start(Action::Install);
    launcher->request(Action::Remove);
    launcher->cancel();
    until_idle();
    EXPECT_EQ(pack.removes, 0);
    launcher->update();
    EXPECT_EQ(launcher->running_action(), Action::Remove);
    EXPECT_TRUE(launcher->is_busy());
}

// Every failure before or in the worker ends the operation with its message and a prompt.
TEST_F(TextureLauncher, FailuresEndWithTheirMessage) {
    struct Case {
        const char* name;
        std::function<void(TextureLauncher&)> arrange;
        std::string message;
    };
    const Case cases[] = {
        {"no stored ROM", [](TextureLauncher&) {}, wrong_rom_text},
        {"ROM of 32 MiB and a byte",
         [](TextureLauncher& t) {
             t.game.rom_size = 32 * 1024 * 1024;
             t.store_rom(t.game.rom_size + 1);
         },
         wrong_rom_text},
        {"ROM a byte short", [](TextureLauncher& t) { t.store_rom(t.game.rom_size - 1); }, wrong_rom_text},
        {"preparation fails",
         [](TextureLauncher& t) {
             t.store_rom(t.game.rom_size);
             t.pack.prepare_script = Script::Fail;
         },
         "The pack could not be written"},
        {"no verified pack after success", [](TextureLauncher& t) { t.store_rom(t.game.rom_size); },
         "The generated texture pack could not be verified. Install again to repair it."},
        {"no supported game",
         [](TextureLauncher& t) {
             t.store_rom(t.game.rom_size);
             t.services.no_game = true;
         },
         "no supported game"},
        {"game still loading",
         [](TextureLauncher& t) {
             t.services.game_started = true;
             t.services.pause_refusal = dwg::state::pause_not_running_message;
         },
         dwg::state::pause_not_running_message},
        {"save in progress",
         [](TextureLauncher& t) {
             t.services.game_started = true;
             t.services.pause_refusal = dwg::state::pause_busy_message;
         },
         dwg::state::pause_busy_message},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        services.reset();
        pack.prepare_script = Script::Succeed;
        fs::remove(rom());
        game.rom_size = 64 * 1024;
        c.arrange(*this);
        make();
        launcher->request(Action::Install); // a refusal ends the operation in the same frame
        until_idle();
        expect_failure(c.message);
        launcher.reset();
    }
}

TEST_F(TextureLauncher, APauseThatFailsAfterTheRequestIsReleased) {
    services.game_started = true;
    make_with_rom();
    start(Action::Install);
    services.pause->set_exception(std::make_exception_ptr(std::runtime_error(dwg::state::pause_quit_message)));
    launcher->update();
    expect_failure(dwg::state::pause_quit_message);
    EXPECT_EQ(pack.prepares, 0);
}

TEST_F(TextureLauncher, ShutdownCancelsTheInstall) {
    pack.prepare_script = Script::WaitForStop;
    make_with_rom();
    start(Action::Install);
    frames_until([&] { return pack.waiting.load(); }, "the worker");
    services.shutdown.request_stop();
    until_idle();
    EXPECT_EQ(launcher->status(), cancelled_text);
}

TEST_F(TextureLauncher, TheDestructorStopsAndJoinsTheWorkerAndReleasesThePause) {
    services.game_started = true;
    pack.prepare_script = Script::WaitForStop;
    make_with_rom();
    start(Action::Install);
    services.hold_game();
    frames_until([&] { return pack.waiting.load(); }, "the worker");
    launcher.reset();
    EXPECT_EQ(services.pause_releases, 1);
    EXPECT_EQ(pack.prepares, 1);
}

} // namespace

namespace {

// The program's services name the launcher's first supported game's stored ROM, and only a
// supported game's.
TEST(TextureLauncherProgramServices, TheStoredRomIsTheFirstSupportedGames) {
    tex::ProgramLauncherServices services;
    vorezadi::set_supported_games({});
    EXPECT_THROW(services.stored_rom_filename(), std::out_of_range);
    recomp::GameEntry first;
    first.display_name = "First";
    first.game_id = u8"first";
    recomp::GameEntry second = first;
    second.game_id = u8"second";
    vorezadi::set_supported_games({first, second});
    EXPECT_EQ(services.stored_rom_filename(), fs::path("first.z64"));
    EXPECT_FALSE(services.is_game_started());
    vorezadi::set_supported_games({});
}

} // namespace
