// The shell's VI callback. In-process: thread names and the VI-rate report on a fake clock. In the
// headless game world (a child process per scenario, the shell's tables handed to recomp::start):
// the command-line game's start, the VI count, the scripted save-state requests, the crash report's
// VI, and the diagnostic quits.

#include "app_shell/crash_reporter.hpp"
#include "app_shell/scripted_input.hpp"
#include "app_shell/shell_state.hpp"
#include "app_shell/vi_callback.hpp"

#include "gameinput/ui_hooks.hpp"
#include "re64/performance_profiler.hpp"
#include "recomp/game_status.hpp"
#include "recomp/start.hpp"
#include "vorezadi/ui_state_calls.hpp"

#include "recorder_double.hpp"
#include "shell_world.hpp"
#include "test_support/bounded_wait.hpp"
#include "test_support/files.hpp"

#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace app = dwg::app;
using namespace std::chrono_literals;

std::vector<std::string> text_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> lines_starting_with(const std::vector<std::string>& lines, const std::string& prefix) {
    std::vector<std::string> found;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(found),
                 [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
    return found;
}

// Ends the world's run once the game has counted `vi` ticks.
std::function<void()> quit_after(std::uint64_t vi) {
    return [vi] {
        dwg::test::wait_until([vi] { return app::vi_number.load() >= vi; }, "VI " + std::to_string(vi));
        dazaredovir::quit();
    };
}

// Records each rumble update (the first thing it asks the UI) with the VI count at the time; no
// rumble option, so nothing reaches SDL. Only the VI thread updates rumble.
struct RumbleProbe : gameinput::UiHooks {
    std::vector<std::uint64_t> updates;
    bool has_rumble_strength_option() override {
        updates.push_back(app::vi_number.load());
        return false;
    }
};

TEST(ViCallback, GuestThreadsAreNamedAfterTheirIds) {
    EXPECT_EQ(app::game_thread_name(nullptr), "SMR");
    dazaredovir::OSThread thread{};
    thread.id = -3;
    EXPECT_EQ(app::game_thread_name(&thread), "SMR -3");
    thread.id = 12;
    EXPECT_EQ(app::game_thread_name(&thread), "SMR 12");
}

TEST(ViCallback, EveryTickGoesToTheProfilerAndEveryIntervalPrintsTheRate) {
    RecorderDouble recorder(1, true);
    RE64::PerformanceProfiler::installRecorder(&recorder);
    gameinput::set_ui_hooks(std::make_shared<RumbleProbe>());
    // The first two windows see no time pass, the next two a tick every 1/58 s.
    std::chrono::steady_clock::time_point time{1s};
    bool advancing = false;
    app::install_vi_calls({{}, {}, [&] {
                               if (advancing) {
                                   time += std::chrono::nanoseconds(1000000000 / 58);
                               }
                               return time;
                           }});
    app::profile_vi_interval = 30;

    testing::internal::CaptureStderr();
    for (int tick = 1; tick <= 120; ++tick) {
        advancing = tick > 60;
        app::on_vi();
    }
    const auto lines = text_lines(testing::internal::GetCapturedStderr());

    app::profile_vi_interval = 0;
    app::install_vi_calls({});
    gameinput::set_ui_hooks(nullptr);
    RE64::PerformanceProfiler::installRecorder(nullptr);

    // No game runs, so every tick is VI 0, and still counts for the rate.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "DWG_PROFILE vi_events=30 vi_hz=0.00", "DWG_PROFILE vi_events=30 vi_hz=0.00",
                         "DWG_PROFILE vi_events=30 vi_hz=58.00", "DWG_PROFILE vi_events=30 vi_hz=58.00"}));
    EXPECT_EQ(recorder.lines(), std::vector<std::string>(120, "vi 0 0 false"));
    EXPECT_EQ(app::vi_number.load(), 0u);
}

// Filled on the VI thread of the child, printed once the runtime has returned.
std::vector<std::string> start_calls;
std::atomic<int> ticks_before_running{0};
std::atomic<std::uint64_t> early_count{0};
std::atomic<std::uint64_t> first_counted_vi{0};

// Ticks that began and ended before the game ran, and the count the first counting tick left.
void counting_on_vi() {
    const auto running = static_cast<int32_t>(recomp::GameStatus::Running);
    const int32_t status_before = recomp::game_status.load();
    const std::uint64_t count_before = app::vi_number.load();
    app::on_vi();
    const int32_t status_after = recomp::game_status.load();
    const std::uint64_t count_after = app::vi_number.load();
    if (status_before < running && status_after < running) {
        ++ticks_before_running;
        early_count = std::max(early_count.load(), count_after);
    }
    if (count_after != count_before && first_counted_vi == 0) {
        first_counted_vi = count_after;
    }
}

TEST(ViCallback, StartsTheCommandLineGameOnceAfterHidingTheUiAndCountsItsTicksFromOne) {
    game_world::Options options = shell_world::options();
    options.events->on_vi = counting_on_vi;
    const auto base_before = options.before_start;
    options.before_start = [base_before] {
        base_before();
        app::install_vi_calls({[] {
                                   start_calls.push_back("hide_all_contexts status " +
                                                         std::to_string(recomp::game_status.load()));
                                   vorezadi::hide_all_contexts();
                               },
                               [](const std::u8string& game, const std::string& mode) {
                                   start_calls.push_back("start_game " + std::string(game.begin(), game.end()) +
                                                         " [" + mode + "] status " +
                                                         std::to_string(recomp::game_status.load()));
                                   recomp::start_game(game, mode);
                               },
                               {}});
    };
    const auto base_after = options.after_start;
    options.after_start = [base_after] {
        base_after();
        for (const auto& call : start_calls) {
            game_world::print_line("call " + call);
        }
        game_world::print_line("ticks before running " + std::to_string(ticks_before_running.load() > 0) +
                               " counted " + std::to_string(early_count.load()));
        game_world::print_line("first counted tick vi " + std::to_string(first_counted_vi.load()));
    };
    // The preparation spans VI ticks, so some ticks come before the game is initialised.
    options.on_prepare = [] {
        const std::uint64_t first = dazaredovir::get_total_vis();
        dwg::test::wait_until([first] { return dazaredovir::get_total_vis() >= first + 3; },
                              "three VI ticks during the preparation");
    };
    options.main_body = [](uint8_t*, recomp_context*) {
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof(name));
        game_world::print_line(std::string("main thread named ") + name);
        game_world::game_done().release();
    };
    // The game's main thread may first run after VI 3 on a loaded machine: wait for both.
    options.driver = [] {
        game_world::game_done().acquire();
        quit_after(3)();
    };

    const auto result = game_world::run(options);
    ASSERT_TRUE(result.child.exited) << result.child.err;
    ASSERT_EQ(result.child.status, 0) << result.child.err;
    EXPECT_EQ(result.starting_with("call "),
              (std::vector<std::string>{"call hide_all_contexts status 0", "call start_game dwg-test [] status 0"}));
    EXPECT_TRUE(result.has("ticks before running 1 counted 0")) << result.child.out;
    EXPECT_TRUE(result.has("first counted tick vi 1")) << result.child.out;
    EXPECT_TRUE(result.has("main thread named SMR 3")) << result.child.out;
    // No VI number was ever set, so no save state was asked for.
    EXPECT_TRUE(result.starting_with("neighbour save_states").empty());
}

TEST(ViCallback, SaveRestoreAndProbeRequestsFireAtTheirVi) {
    game_world::Options options = shell_world::options();
    const auto base_before = options.before_start;
    options.before_start = [base_before] {
        base_before();
        shell_world::links().restore_accepted = false;
        app::state_save_vi = 2;
        app::state_restore_vi = 2;
        app::state_probe_vi = 3;
    };
    options.driver = quit_after(5);

    const auto result = game_world::run(options);
    ASSERT_TRUE(result.child.exited) << result.child.err;
    ASSERT_EQ(result.child.status, 0) << result.child.err;
    EXPECT_EQ(lines_starting_with(text_lines(result.child.err), "DWG_STATE"),
              (std::vector<std::string>{"DWG_STATE scripted_save_requested=1 vi=2",
                                        "DWG_STATE scripted_restore_requested=0 vi=2",
                                        "DWG_STATE_PROBE requested=1 vi=3 no_state_written=1"}));
    // The probe goes to the rendezvous directly, never through a save.
    EXPECT_EQ(result.starting_with("neighbour save_states"),
              (std::vector<std::string>{"neighbour save_states.save 0", "neighbour save_states.restore 0",
                                        "neighbour save_states.request 1"}));
}

void abort_after_vi_3() {
    app::on_vi();
    if (app::vi_number.load() == 3) {
        std::abort();
    }
}

TEST(ViCallback, ACrashReportNamesTheViOfTheCrash) {
    dwg::test::TempFolder folder;
    game_world::Options options = shell_world::options();
    options.events->on_vi = abort_after_vi_3;
    const auto base_before = options.before_start;
    const std::filesystem::path report_folder = folder.path();
    options.before_start = [base_before, report_folder] {
        base_before();
        dwg::crash_reporter::install(report_folder);
    };
    options.driver = [] {};

    const auto result = game_world::run(options);
    ASSERT_FALSE(result.child.exited) << result.child.err;
    EXPECT_EQ(result.child.status, SIGABRT);
    const auto report = text_lines(dwg::test::read_file_text(folder.path() / "crash-last.txt"));
    EXPECT_NE(std::find(report.begin(), report.end(), "vi=3"), report.end()) << result.child.err;
    EXPECT_NE(std::find(report.begin(), report.end(), "signal=6"), report.end());
}

// Filled on the VI thread of the child.
RumbleProbe* rumble_probe = nullptr;

TEST(ViCallback, TheGracefulQuitEndsTheRunThroughTheRuntimeAndWinsOverTheExit) {
    game_world::Options options = shell_world::options();
    const auto base_before = options.before_start;
    options.before_start = [base_before] {
        base_before();
        auto probe = std::make_shared<RumbleProbe>();
        rumble_probe = probe.get();
        gameinput::set_ui_hooks(probe);
        app::scripted_inputs = dwg::scripted_input::parse("1-1000:0:0:0:0:0:0:7:-2");
        // Both at one VI: the reader refuses this, the callback must still be sound.
        app::graceful_quit_after_vi = 2;
        app::exit_after_vi = 2;
    };
    const auto base_after = options.after_start;
    options.after_start = [base_after] {
        base_after();
        for (std::uint64_t vi : rumble_probe->updates) {
            game_world::print_line("rumble at vi " + std::to_string(vi));
        }
    };
    options.driver = [] {};

    const auto result = game_world::run(options);
    ASSERT_TRUE(result.child.exited) << result.child.err;
    ASSERT_EQ(result.child.status, 0) << result.child.err;
    // recomp::start returned: the runtime shut down rather than the process ending on the spot.
    EXPECT_EQ(result.starting_with("start returned").size(), 1u) << result.child.out;
    const auto err = text_lines(result.child.err);
    EXPECT_EQ(lines_starting_with(err, "DWG_DIAGNOSTIC"), std::vector<std::string>{"DWG_DIAGNOSTIC graceful_quit vi=2"});
    // VI 1 injects the mouse and updates rumble; the quitting tick does neither.
    EXPECT_EQ(lines_starting_with(err, "DWG_SCRIPTED_MOUSE vi=1 ").size(), 1u) << result.child.err;
    EXPECT_TRUE(lines_starting_with(err, "DWG_SCRIPTED_MOUSE vi=2 ").empty()) << result.child.err;
    EXPECT_TRUE(result.has("rumble at vi 1")) << result.child.out;
    EXPECT_FALSE(result.has("rumble at vi 2")) << result.child.out;
}

TEST(ViCallback, ExitAfterViEndsTheProcessAfterThatTicksRequests) {
    game_world::Options options = shell_world::options();
    const auto base_before = options.before_start;
    options.before_start = [base_before] {
        base_before();
        app::exit_after_vi = 1;
        app::state_save_vi = 1;
    };
    options.driver = [] {};

    const auto result = game_world::run(options);
    ASSERT_TRUE(result.child.exited) << result.child.err;
    EXPECT_EQ(result.child.status, 0) << result.child.err;
    EXPECT_EQ(lines_starting_with(text_lines(result.child.err), "DWG_STATE"),
              std::vector<std::string>{"DWG_STATE scripted_save_requested=1 vi=1"});
    // Ended on the VI thread: recomp::start never returned.
    EXPECT_TRUE(result.starting_with("start returned").empty()) << result.child.out;
}

} // namespace
