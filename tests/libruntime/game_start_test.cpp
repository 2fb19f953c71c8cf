#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "dazaredovir/dazaredovir.hpp"
#include "recomp/config_path.hpp"
#include "recomp/game_status.hpp"
#include "recomp/mods.hpp"
#include "recomp/start.hpp"

#include "game_world.hpp"
#include "mod_registry_double.hpp"
#include "test_support/bounded_wait.hpp"

namespace {

using game_world::Options;
using game_world::Result;

void expect_in_order(const Result& result, const std::vector<std::string>& lines) {
    int previous = -1;
    for (const auto& line : lines) {
        int at = result.index_of(line);
        EXPECT_GT(at, previous) << "missing or out of order: " << line << "\n" << result.child.out;
        previous = std::max(previous, at);
    }
}

int count(const Result& result, const std::string& line) {
    int n = 0;
    for (const auto& seen : result.lines) {
        n += seen == line ? 1 : 0;
    }
    return n;
}

TEST(GameEntry, RunsThroughStartUsingTheEntryPointsAndQuitsWithEveryThreadJoined) {
    Result result = game_world::run({});
    ASSERT_TRUE(result.child.exited) << result.child.err;
    ASSERT_EQ(result.child.status, 0) << result.child.err;

    expect_in_order(result, {
                                "select 0",
                                "create_gfx",
                                "create_window with gfx data",
                                "prepare true",
                                "on_init rom at entry copied",
                                "Initializing recomp heap at offset 0x01000000 with size 0x1F000000",
                                "start returned, threads left 0",
                                "latest game mode []",
                                "trace boot words 1 B0000000 0 800000 sp 0 fodd f0h",
                                "trace idle runs",
                                "trace main runs",
                                "trace vi 11 11 11",
                                "trace timer 22",
                                "trace dma handle 80800000 message 0 matches",
                                "trace flash handle 808000B8 page matches",
                                "trace audio 32000 queued 128",
                                "trace controller pattern 1 si 33 button 8000",
                                "trace worker waits",
                                "trace main priority A",
                                "trace main done",
                            });
    EXPECT_TRUE(result.has("trace idle pauses"));
    EXPECT_FALSE(result.has("trace main woke"));
    EXPECT_FALSE(result.has("trace worker woke"));
    EXPECT_EQ(count(result, "log entry called"), 1);
    EXPECT_TRUE(result.starting_with("box").empty());

    // The guest heap starts at 0x81000000 when no mods are loaded.
    auto heap = result.starting_with("trace heap block ");
    ASSERT_EQ(heap.size(), 1u);
    uint32_t block = static_cast<uint32_t>(std::stoul(heap[0].substr(17), nullptr, 16));
    EXPECT_GE(block, 0x81000000u);
    EXPECT_LT(block, 0x81001000u);
}

// A window handed to recomp::start is used as it is: the gfx data is still created, the window is not.
TEST(GameEntry, AWindowPassedInIsUsedWithoutCreatingOne) {
    Options options;
    options.pass_window = true;
    Result result = game_world::run(options);
    ASSERT_EQ(result.child.status, 0) << result.child.err;
    expect_in_order(result, {"create_gfx", "update_gfx with gfx data", "trace main done", "log entry called"});
    EXPECT_TRUE(result.starting_with("create_window").empty()) << result.child.out;
}

// The renderer is shut down only after the last guest thread ended; audio stops after it.
TEST(GameEntry, ShutdownOrderKeepsTheRendererUntilAllGuestCodeEnded) {
    Result result = game_world::run({});
    ASSERT_EQ(result.child.status, 0) << result.child.err;
    int shutdown = result.index_of("log shutdown");
    ASSERT_GE(shutdown, 0) << result.child.out;
    for (const char* end : {"log guest end main", "log guest end idle", "log guest end worker"}) {
        int at = result.index_of(end);
        EXPECT_GE(at, 0) << end;
        EXPECT_LT(at, shutdown) << end;
    }
    expect_in_order(result, {"log create dev 0", "log entry called", "log audio activity 3", "log shutdown",
                             "log audio shutdown"});
}

// The named threads of the process, for waiting on one to end.
bool thread_named(const std::string& name) {
    bool found = false;
    DIR* tasks = opendir("/proc/self/task");
    while (dirent* entry = readdir(tasks)) {
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string line;
        std::getline(comm, line);
        found = found || line == name.substr(0, 15); // the kernel keeps 15 bytes of a thread name
    }
    closedir(tasks);
    return found;
}

struct StatusCase {
    const char* name;
    Options options;
    std::vector<std::string> expected_in_order;
    int entry_calls;
    int boxes;
};

std::vector<StatusCase> status_cases() {
    std::vector<StatusCase> cases;

    Options twice;
    twice.start_from_vi = false;
    twice.driver = [] {
        recomp::start_game(game_world::game_id, "mode-a");
        recomp::start_game(u8"other-game", "mode-b"); // ignored: a start is already requested
        game_world::game_done().acquire();
        dazaredovir::quit();
    };
    cases.push_back({"a second start request is ignored", twice, {"prepare true", "latest game mode [mode-a]"}, 1, 0});

    Options unregistered;
    unregistered.start_from_vi = false;
    unregistered.driver = [] {
        recomp::start_game(u8"not-registered", "");
        game_world::boxes_shown().acquire();
        game_world::wait_for_status(0);
        game_world::print_line("status back to 0");
        recomp::start_game(game_world::game_id, "");
        game_world::game_done().acquire();
        dazaredovir::quit();
    };
    cases.push_back({"an unregistered game id",
                     unregistered,
                     {"box Error opening stored ROM! Please restart this program.", "status back to 0", "prepare true"},
                     1,
                     1});

    Options refused;
    refused.start_from_vi = false;
    refused.prepare_answers = {false};
    refused.driver = [] {
        recomp::start_game(game_world::game_id, "");
        game_world::prepare_calls().acquire();
        game_world::wait_for_status(0);
        game_world::print_line("status back to 0");
        recomp::start_game(game_world::game_id, "");
        game_world::game_done().acquire();
        dazaredovir::quit();
    };
    cases.push_back({"the prepare hook refuses", refused, {"prepare false", "status back to 0", "prepare true"}, 1, 0});

    Options refused_quitting;
    refused_quitting.start_from_vi = false;
    refused_quitting.prepare_answers = {false};
    refused_quitting.on_prepare = [] { dazaredovir::quit(); };
    refused_quitting.driver = [] { recomp::start_game(game_world::game_id, ""); };
    cases.push_back({"the prepare hook refuses while quitting",
                     refused_quitting,
                     {"prepare false", "start returned, threads left 0"},
                     0,
                     0});

    Options quit_first;
    quit_first.start_from_vi = false;
    quit_first.driver = [] { dazaredovir::quit(); };
    cases.push_back({"a quit before any start request", quit_first, {"start returned, threads left 0"}, 0, 0});

    // The save file is a FIFO: opening it blocks the game-start thread inside the save media
    // set-up until a writer comes, so the quit lands between that set-up and the switch to running.
    Options late_quit;
    late_quit.start_from_vi = false;
    late_quit.driver = [] {
        std::filesystem::path saves = recomp::get_config_path() / "saves";
        std::filesystem::create_directories(saves);
        std::string fifo = (saves / "dwg-test.bin").string();
        mkfifo(fifo.c_str(), 0600);
        recomp::start_game(game_world::game_id, "");
        bool quit_sent = false;
        dwg::test::wait_until(
            [&] {
                int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    if (!quit_sent) {
                        dazaredovir::quit();
                        quit_sent = true;
                    }
                    close(fd);
                    return false;
                }
                return quit_sent && !thread_named("Game Start Thread");
            },
            "the game-start thread to open the save file and end after the quit");
    };
    cases.push_back({"a quit between the save set-up and running",
                     late_quit,
                     {"prepare true", "on_init rom at entry copied", "start returned, threads left 0"},
                     0,
                     0});
    return cases;
}

TEST(GameStart, StatusTransitions) {
    for (const StatusCase& c : status_cases()) {
        SCOPED_TRACE(c.name);
        Result result = game_world::run(c.options);
        ASSERT_TRUE(result.child.exited) << result.child.err;
        ASSERT_EQ(result.child.status, 0) << result.child.err;
        expect_in_order(result, c.expected_in_order);
        EXPECT_EQ(count(result, "log entry called"), c.entry_calls) << result.child.out;
        EXPECT_EQ(static_cast<int>(result.starting_with("box").size()), c.boxes) << result.child.out;
        EXPECT_TRUE(result.has("start returned, threads left 0")) << result.child.out;
    }
}

// Failed mods: one line per failure, the display name or else the id, the detail in parentheses
// only when there is one; the start goes back to waiting. With the failing mods disabled the next
// start loads the rest and places the heap behind them.
TEST(GameStart, ModLoadFailuresAreListedAndTheHeapFollowsLoadedMods) {
    Options options;
    options.start_from_vi = false;
    options.mod_game_id = "dwgmods";
    options.mod_files = {
        {"a.mod", "id=alpha\nname=Alpha Mod\ngame=dwgmods\nbytes=32\nfail=3\ndetail=beta\n"},
        {"b.mod", "id=bravo\nname=Bravo\ngame=dwgmods\nbytes=16\nfail=5\nfail_id=ghost\n"},
        {"c.mod", "id=charlie\nname=Charlie\ngame=dwgmods\nbytes=48\n"},
    };
    options.mods_json = R"({"enabled_mods":["alpha","bravo","charlie"]})";
    options.driver = [] {
        // The driver starts with the graphics set-up, before the mods are scanned; a start request
        // that early would store mods.json before it was read.
        dwg::test::wait_until([] { return recomp::mods::is_mod_enabled("charlie"); }, "the mods to be scanned");
        recomp::start_game(game_world::game_id, "");
        game_world::boxes_shown().acquire();
        game_world::wait_for_status(0);
        game_world::print_line("status back to 0");
        recomp::mods::enable_mod("alpha", false);
        recomp::mods::enable_mod("bravo", false);
        recomp::start_game(game_world::game_id, "");
        game_world::game_done().acquire();
        dazaredovir::quit();
    };
    Result result = game_world::run(options);
    ASSERT_EQ(result.child.status, 0) << result.child.err;
    expect_in_order(result, {"box Error loading mods:", "", "Alpha Mod: Missing dependency (beta)",
                             "ghost: Failed to load mod code", "status back to 0",
                             "Initializing recomp heap at offset 0x01000030 with size 0x1EFFFFD0"});
    EXPECT_EQ(count(result, "log entry called"), 1);
    EXPECT_EQ(count(result, "prepare true"), 2); // each attempt prepares again
}

TEST(ModsFacadeInstall, EveryCallNeedsAnInstalledRegistryAndOnlyOne) {
    auto child = dwg::test::run_in_child([] {
        try {
            recomp::mods::get_latest_game_mode_id();
        } catch (const std::logic_error& error) {
            std::printf("before: %s\n", error.what());
        }
        try {
            recomp::mods::register_hook_exports();
        } catch (const std::logic_error& error) {
            std::printf("exports: %s\n", error.what());
        }
        mod_double::install();
        recomp::mods::register_config_exports();
        recomp::mods::register_hook_exports();
        std::printf("exports %d %d\n", mod_double::observed().config_exports.load(),
                    mod_double::observed().hook_exports.load());
        try {
            mod_double::install();
        } catch (const std::logic_error& error) {
            std::printf("again: %s\n", error.what());
        }
    });
    EXPECT_EQ(child.status, 0) << child.err;
    EXPECT_EQ(child.out, "before: No mod registry is installed\n"
                         "exports: No mod registry is installed\n"
                         "exports 1 1\n"
                         "again: A mod registry is already installed\n");
}

} // namespace
