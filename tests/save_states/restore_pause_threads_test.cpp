// What a restore stages and commits at the rendezvous, and the pause action that holds the game, in
// the whole running game of rendezvous_world.hpp.

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <string>
#include <vector>

#include "renderer_double.hpp"
#include "recomp/start.hpp"
#include "rendezvous_world.hpp"
#include "save_states/rendezvous.hpp"
#include "test_support/bounded_wait.hpp"

namespace {

namespace rw = rendezvous_world;
namespace rd = renderer_double;
using dwg::state::Action;
using rw::error_of;
using rw::expect_clean_end;
using rw::logged;
using rw::print;
using dwg::state::GameState;
using dwg::state::ParkedRoots;

// The saved record a restore hands root i: the live one with another stack pointer, marker,
// locals and rounding mode.
dwg::state::RootState saved_root(const dwg::state::RootState& live, uint32_t root) {
    dwg::state::RootState saved = live;
    saved.registers.r29 = rw::root_sp(root) - 0x100;
    saved.registers.r16 = 0xBAC0000 + root;
    saved.locals = {0x40 + root, 0x50 + root, 0x60 + root, 0x70 + root};
    saved.rounding_mode = 3 - root;
    return saved;
}

std::string reloaded(uint32_t root) {
    return "root " + std::to_string(root) + " reloaded " + rw::hex(rw::root_sp(root) - 0x100) + "/" +
           rw::hex(0xBAC0000 + root) + "/" + rw::hex(0x40 + root) + "," + rw::hex(0x50 + root) + "," +
           rw::hex(0x60 + root) + "," + rw::hex(0x70 + root) + "/" + std::to_string(3 - root);
}

void arrive_all() {
    for (uint32_t root = 0; root < dwg::state::root_count; ++root) {
        rw::arrive(root);
        rw::wait_for("root " + std::to_string(root) + " arrives");
    }
}

const std::vector<std::string> roots_park = {
    "root 0 arrives", "capture enhancements", "capture modernization", "root 1 arrives", "root 2 arrives",
};

TEST(RestoreRendezvous, SidecarCallsAreRefusedOutsideTheirRendezvous) {
    rw::Scenario scenario;
    scenario.transaction = [](Action action, uint8_t*, const ParkedRoots& live) {
        const GameState captured = dwg::state::captured_game_state();
        rw::log("transaction " + rw::action_name(action) + " captured " + std::to_string(captured.enhancements.size()) +
                "+" + std::to_string(captured.modernization.size()));
        rw::log("stage game: " + error_of([] { dwg::state::stage_restore_game({{1}, {2}}); }));
        rw::log("stage roots: " + error_of([&] { dwg::state::stage_restore_roots(live); }));
    };
    scenario.drive = [] {
        print("capture: " + error_of([] { dwg::state::captured_game_state(); }));
        print("stage game: " + error_of([] { dwg::state::stage_restore_game({{1}, {2}}); }));
        print("stage roots: " + error_of([] { dwg::state::stage_restore_roots({}); }));
        dwg::state::request(Action::save);
        print("capture while gathering: " + error_of([] { dwg::state::captured_game_state(); }));
        arrive_all();
        rw::wait_for_roots_back();
        rw::print_log();
    };
    auto result = rw::run(std::move(scenario));
    expect_clean_end(result);
    const std::string capture = "Game sidecar capture requires all roots parked";
    const std::string game = "Game sidecar preparation requires a restore rendezvous";
    const std::string roots = "Root records can be staged only during a restore rendezvous";
    for (const std::string& line : {"capture: " + capture, "stage game: " + game, "stage roots: " + roots,
                                    "capture while gathering: " + capture}) {
        EXPECT_TRUE(result.has(line)) << line << "\n" << result.child.out;
    }
    std::vector<std::string> expected = roots_park;
    expected.insert(expected.end(), {"transaction save captured 3+2", "stage game: " + game, "stage roots: " + roots,
                                     "root 2 goes on", "completion save none pauses 0", "root 1 goes on",
                                     "root 0 goes on"});
    EXPECT_EQ(logged(result), expected) << result.child.out;
}

TEST(RestoreRendezvous, StagedSidecarsCommitInOrderBeforeAnyRootReloadsAndAreDestroyedOnce) {
    struct Case {
        const char* name;
        bool stage_twice;
        bool modernization_refused;
        bool bad_stack;
        std::vector<std::string> expected; // after the roots parked
    };
    const std::string bad_stack = "Save-state root stack pointer lies outside guest memory";
    const Case cases[] = {
        {"staged twice, then restored",
         true,
         false,
         false,
         {"prepare enhancements #1 from 4 bytes", "prepare modernization #2 from 2 bytes",
          "prepare enhancements #3 from 2 bytes", "prepare modernization #4 from 1 bytes", "destroy enhancements #1",
          "destroy modernization #2", "transaction staged", "commit enhancements #3", "commit modernization #4",
          reloaded(2), "destroy enhancements #3", "destroy modernization #4", "completion restore none pauses 0",
          reloaded(1), reloaded(0)}},
        {"the modernization's preparation throws",
         false,
         true,
         false,
         {"prepare enhancements #1 from 2 bytes", "destroy enhancements #1", "root 2 goes on",
          "completion restore modernization payload refused pauses 0", "root 1 goes on", "root 0 goes on"}},
        {"a staged stack pointer outside guest memory",
         false,
         false,
         true,
         {"prepare enhancements #1 from 2 bytes", "prepare modernization #2 from 1 bytes", "root 2 goes on",
          "destroy enhancements #1", "destroy modernization #2", "completion restore " + bad_stack + " pauses 0",
          "root 1 goes on", "root 0 goes on"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rw::Scenario scenario;
        scenario.modernization_prepare_throws = c.modernization_refused;
        scenario.transaction = [c](Action action, uint8_t*, const ParkedRoots& live) {
            const GameState captured = dwg::state::captured_game_state();
            rw::log("transaction " + rw::action_name(action) + " captured " +
                    std::to_string(captured.enhancements.size()) + "+" + std::to_string(captured.modernization.size()));
            if (c.stage_twice) {
                dwg::state::stage_restore_game({{7, 7, 7, 7}, {6, 6}});
            }
            dwg::state::stage_restore_game({{9, 9}, {8}});
            ParkedRoots saved;
            for (uint32_t root = 0; root < dwg::state::root_count; ++root) {
                saved[root] = saved_root(live[root], root);
            }
            if (c.bad_stack) {
                saved[1].registers.r29 = 0xFFFFFFFF80800000ull;
            }
            dwg::state::stage_restore_roots(saved);
            rw::log("transaction staged");
        };
        scenario.drive = [] {
            print("request " + std::to_string(dwg::state::request(Action::restore)));
            arrive_all();
            rw::wait_for_roots_back();
            rw::print_log();
        };
        auto result = rw::run(std::move(scenario));
        expect_clean_end(result);
        EXPECT_TRUE(result.has("request 1")) << result.child.out;
        std::vector<std::string> expected = roots_park;
        expected.push_back("transaction restore captured 3+2");
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(logged(result), expected) << result.child.out;
    }
}

// Screen updates of the running VI, not the redraws of a parked one.
size_t vi_ticks() {
    size_t ticks = 0;
    for (const auto& line : rd::log_lines()) {
        ticks += line.rfind("screen", 0) == 0 && line.find("redraw") == std::string::npos;
    }
    return ticks;
}

TEST(PauseRendezvous, TheFutureIsReadyOnlyOnceTheGameIsHeldAndTheHoldLastsUntilReleased) {
    rw::Scenario scenario;
    scenario.transaction = rw::log_transaction;
    scenario.before_start = [] { print("before start: " + error_of([] { dwg::state::request_pause(); })); };
    scenario.drive = [] {
        dwg::state::request(Action::save);
        print("while a save is pending: " + error_of([] { dwg::state::request_pause(); }));
        arrive_all();
        rw::wait_for_roots_back();

        std::future<void> held = dwg::state::request_pause();
        rw::arrive(0);
        rw::wait_for("root 0 arrives", 2);
        rw::arrive(1);
        rw::wait_for("root 1 arrives", 2);
        print("ready before the last root parked: " +
              std::to_string(held.wait_for(std::chrono::seconds(0)) == std::future_status::ready));
        rw::arrive(2);
        dwg::test::wait_for_future(held, "the game to be held");
        held.get();
        auto redraw = [] {
            if (!rd::script().redraws.try_acquire_for(dwg::test::wait_limit)) {
                dwg::test::give_up_waiting("redraws while held");
            }
        };
        // The Gfx thread serves screen updates in order: once a redraw is seen, no tick queued
        // before the VI parked is still to come.
        redraw();
        const size_t ticks = vi_ticks();
        for (int i = 0; i < 3; ++i) {
            redraw();
        }
        print("held: vi ticks " + std::to_string(vi_ticks() - ticks) + ", pauses " +
              std::to_string(rw::playback_pauses()));
        rw::log("released");
        dwg::state::release_pause();
        rw::wait_for_roots_back();
        dwg::test::wait_until([&] { return vi_ticks() > ticks; }, "the VI to run again");
        print("after: pauses " + std::to_string(rw::playback_pauses()));
        rw::print_log();
    };
    auto result = rw::run(std::move(scenario));
    expect_clean_end(result);
    for (const std::string& line :
         {std::string("before start: ") + dwg::state::pause_not_running_message,
          std::string("while a save is pending: ") + dwg::state::pause_busy_message,
          std::string("ready before the last root parked: 0"), std::string("held: vi ticks 0, pauses 3"),
          std::string("after: pauses 0")}) {
        EXPECT_TRUE(result.has(line)) << line << "\n" << result.child.out;
    }
    const std::vector<std::string> save = logged(result);
    ASSERT_GE(save.size(), 10u);
    // The pause records no sidecars, runs no transaction and completes only once released.
    const std::vector<std::string> pause(save.end() - 8, save.end());
    const std::vector<std::string> expected = {
        "root 0 arrives", "root 1 arrives", "root 2 arrives",         "released",
        "root 2 goes on", "completion pause none pauses 0", "root 1 goes on", "root 0 goes on",
    };
    EXPECT_EQ(pause, expected) << result.child.out;
}

TEST(PauseRendezvous, AReleaseWhileGatheringCancels) {
    rw::Scenario scenario;
    scenario.drive = [] {
        std::future<void> held = dwg::state::request_pause();
        rw::arrive(0);
        rw::wait_for("root 0 arrives");
        dwg::state::release_pause();
        dwg::test::wait_for_future(held, "the cancelled pause");
        print("future: " + error_of([&] { held.get(); }));
        rw::wait_for_roots_back();
        print("pauses " + std::to_string(rw::playback_pauses()));
        rw::print_log();
    };
    auto result = rw::run(std::move(scenario));
    expect_clean_end(result);
    EXPECT_TRUE(result.has(std::string("future: ") + dwg::state::pause_cancelled_message)) << result.child.out;
    EXPECT_TRUE(result.has("pauses 0")) << result.child.out;
    const std::vector<std::string> expected = {
        "root 0 arrives",
        std::string("completion pause ") + dwg::state::pause_cancelled_message + " pauses 0",
        "root 0 goes on",
    };
    EXPECT_EQ(logged(result), expected) << result.child.out;
}

TEST(PauseRendezvous, AQuitWhileHeldOrGatheringEndsEveryThread) {
    for (uint32_t arriving : {1u, 3u}) {
        SCOPED_TRACE(arriving == 3 ? "held" : "gathering");
        rw::Scenario scenario;
        scenario.drive = [arriving] {
            std::future<void> held = dwg::state::request_pause();
            for (uint32_t root = 0; root < arriving; ++root) {
                rw::arrive(root);
                rw::wait_for("root " + std::to_string(root) + " arrives");
            }
            if (arriving == 3) {
                dwg::test::wait_for_future(held, "the game to be held");
            }
            dazaredovir::quit();
            dwg::test::wait_for_future(held, "the pause's answer");
            print("future: " + error_of([&] { held.get(); }));
            for (const char* end : {"root 0 ends", "root 1 ends", "root 2 ends"}) {
                rw::wait_for(end);
            }
            rw::print_log();
        };
        auto result = rw::run(std::move(scenario));
        expect_clean_end(result);
        EXPECT_TRUE(result.has(arriving == 3 ? std::string("future: accepted")
                                             : std::string("future: ") + dwg::state::pause_quit_message))
            << result.child.out;
        EXPECT_FALSE(result.starting_with("start returned").empty()) << result.child.out;
        EXPECT_EQ(result.starting_with("rendezvous completion"), std::vector<std::string>{}) << result.child.out;
    }
}

} // namespace
