// The texture launcher's worker against the present thread: a worker reporting progress while
// `update` copies it, a cancel on the present thread and a shutdown from a third thread stopping a
// reporting worker, and a shutdown that came before the worker. Each run ends in one `finish`: the
// held pause is released exactly once.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "game_profile/game_profile.hpp"
#include "launcher_doubles.hpp"
#include "test_support/bounded_wait.hpp"
#include "test_support/files.hpp"

namespace {

using namespace launcher_test;
using Action = tex::Launcher::Action;

constexpr const char* cancelled_text = "Installation cancelled. Original textures are ready to play.";

// Pack operations whose preparation reports as fast as it can: `reports` times, or until stopped.
struct ReportingPack {
    uint64_t reports = 0; // 0: until stopped
    std::atomic<uint64_t> sent{0};

    tex::PackOperations operations() {
        return {
            .installed = [](const dwg::profile::GameProfile&, const fs::path&) { return fs::path(); },
            .prepare =
                [this](const dwg::profile::GameProfile&, std::span<const uint8_t>, const fs::path&, std::stop_token stop,
                       const tex::ProgressCallback& progress) {
                    for (uint64_t n = 1; reports == 0 || n <= reports; ++n) {
                        if (stop.stop_requested()) {
                            throw tex::PreparationCancelled();
                        }
                        progress({1, n, 0});
                        sent.store(n, std::memory_order_relaxed);
                    }
                },
            .remove = [](const fs::path&) {},
        };
    }
};

class TextureLauncherThreads : public testing::Test {
protected:
    dwg::profile::GameProfile game = [] {
        dwg::profile::GameProfile small;
        small.rom_size = 4096;
        return small;
    }();
    dwg::test::TempFolder app{"texture-launcher-threads"};
    FakeServices services;
    ReportingPack pack;
    std::optional<tex::Launcher> launcher;

    // Installs with the game held; the pack's script is set before.
    void start() {
        std::ofstream(app.path() / "game.z64").close();
        fs::resize_file(app.path() / "game.z64", game.rom_size);
        services.game_started = true;
        launcher.emplace(app.path(), game, services, pack.operations());
        launcher->request(Action::Install);
        launcher->update();
        services.hold_game();
        launcher->update();
    }
    void until_idle() {
        dwg::test::wait_until([&] {
            launcher->update();
            return !launcher->is_busy();
        }, "the operation's end");
        EXPECT_EQ(services.pause_releases, 1);
        launcher->update();
        EXPECT_EQ(services.pause_releases, 1);
    }
    void until_reported(uint64_t count) {
        dwg::test::wait_until([&] {
            launcher->update();
            return pack.sent.load(std::memory_order_relaxed) >= count;
        }, "the worker's reports");
    }
};

TEST_F(TextureLauncherThreads, UpdateCopiesWhileTheWorkerReports) {
    pack.reports = 20000;
    start();
    until_idle();
    // The scripted preparation installs nothing: the last report was shown before the verdict.
    EXPECT_EQ(launcher->status(), "The generated texture pack could not be verified. Install again to repair it.");
    EXPECT_EQ(pack.sent, 20000u);
}

TEST_F(TextureLauncherThreads, ACancelStopsAReportingWorker) {
    start();
    until_reported(100);
    launcher->cancel();
    until_idle();
    EXPECT_EQ(launcher->status(), cancelled_text);
}

TEST_F(TextureLauncherThreads, AShutdownFromAnotherThreadStopsAReportingWorker) {
    start();
    until_reported(100);
    std::thread quitting([&] { services.shutdown.request_stop(); });
    until_idle();
    quitting.join();
    EXPECT_EQ(launcher->status(), cancelled_text);
}

TEST_F(TextureLauncherThreads, TheDestructorStopsAReportingWorker) {
    start();
    until_reported(100);
    launcher.reset();
    EXPECT_EQ(services.pause_releases, 1);
}

// A shutdown before the worker starts runs its stop callback at once.
TEST(TextureLauncherShutdown, AnEarlierShutdownCancelsAtOnce) {
    dwg::profile::GameProfile game;
    game.rom_size = 4096;
    dwg::test::TempFolder app{"texture-launcher-threads"};
    std::ofstream(app.path() / "game.z64").close();
    fs::resize_file(app.path() / "game.z64", game.rom_size);
    FakeServices services;
    ReportingPack pack;
    services.shutdown.request_stop();
    tex::Launcher launcher(app.path(), game, services, pack.operations());
    launcher.request(Action::Install);
    dwg::test::wait_until([&] {
        launcher.update();
        return !launcher.is_busy();
    }, "the operation's end");
    EXPECT_EQ(launcher.status(), cancelled_text);
    EXPECT_EQ(pack.sent, 0u);
}

} // namespace
