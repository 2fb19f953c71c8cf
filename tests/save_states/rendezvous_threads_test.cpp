// The rendezvous of the game's root threads in a whole running game (rendezvous_world.hpp): the
// refusals of a request, the order in which roots park, the transaction on the idle thread while
// nothing else runs, a failed sidecar capture, a root that never arrives, and a request whose roots
// gather while the last one's roots run.

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "dazaredovir/threads.hpp"
#include "dazaredovir/vi.hpp"
#include "recomp/start.hpp"
#include "rendezvous_world.hpp"
#include "save_states/rendezvous.hpp"
#include "test_support/bounded_wait.hpp"

namespace {

namespace rw = rendezvous_world;
using dwg::state::Action;
using rw::error_of;
using rw::expect_clean_end;
using rw::logged;
using rw::print;

std::string yes_no(bool value) {
    return value ? "true" : "false";
}

TEST(Rendezvous, RefusesWithoutATransactionAndOnceTheGameHasStarted) {
    rw::Scenario scenario;
    scenario.drive = [] {
        print("request without transaction " + yes_no(dwg::state::request(Action::save)));
        std::string late = "accepted";
        try {
            dwg::state::initialize_rendezvous([](Action, uint8_t*, const dwg::state::ParkedRoots&) {}, nullptr);
        } catch (const std::logic_error& error) {
            late = error.what();
        }
        print("late install: " + late);
        print("request after late install " + yes_no(dwg::state::request(Action::save)));
    };
    auto result = rw::run(std::move(scenario));
    expect_clean_end(result);
    EXPECT_TRUE(result.has("request without transaction false")) << result.child.out;
    EXPECT_TRUE(result.has(std::string("late install: ") + dwg::state::late_rendezvous_message)) << result.child.out;
    EXPECT_TRUE(result.has("request after late install false")) << result.child.out;
    EXPECT_EQ(result.starting_with("rendezvous completion"), std::vector<std::string>{});
}

TEST(Rendezvous, RootsArrivingBackwardsParkInOrderAndTheIdleThreadRunsTheTransactionOnce) {
    rw::Scenario scenario;
    scenario.transaction = rw::log_transaction;
    scenario.before_start = [] { print("request before the game runs " + yes_no(dwg::state::request(Action::save))); };
    scenario.drive = [] {
        print("request " + yes_no(dwg::state::request(Action::save)));
        print("request while pending " + yes_no(dwg::state::request(Action::restore)));
        print("requested " + std::to_string(dwg_state_requested()));
        // 2 and 1 are early and go on; 0 parks; then 2 is still early; 1 parks; 2 parks.
        rw::arrive(2);
        rw::wait_for("root 2 goes on");
        rw::arrive(1);
        rw::wait_for("root 1 goes on");
        rw::arrive(0);
        rw::wait_for("root 0 arrives");
        rw::arrive(2);
        rw::wait_for("root 2 goes on", 2);
        rw::arrive(1);
        rw::wait_for("root 1 arrives", 2);
        rw::arrive(2);
        rw::wait_for("root 0 goes on");
        rw::wait_for("root 1 goes on", 2);
        rw::wait_for("root 2 goes on", 3);
        print("requested after " + std::to_string(dwg_state_requested()));
        print("pauses after " + std::to_string(rw::playback_pauses()));
        // A later arrival does not park again.
        rw::arrive(0);
        rw::wait_for("root 0 goes on", 2);
        rw::print_log();
        print("unknown action " + yes_no(dwg::state::request(static_cast<Action>(4))));
        print("next request " + yes_no(dwg::state::request(Action::pause)));
        dazaredovir::quit();
        print("request while quitting " + yes_no(dwg::state::request(Action::save)));
    };
    auto result = rw::run(std::move(scenario));
    expect_clean_end(result);
    for (const char* line : {"request before the game runs false", "request true", "request while pending false",
                             "requested 1", "requested after 0", "pauses after 0", "unknown action false",
                             "next request true", "request while quitting false"}) {
        EXPECT_TRUE(result.has(line)) << line << "\n" << result.child.out;
    }
    const std::vector<std::string> expected = {
        "root 2 arrives",
        "root 2 goes on",
        "root 1 arrives",
        "root 1 goes on",
        "root 0 arrives",
        "capture enhancements",
        "capture modernization",
        "root 2 arrives",
        "root 2 goes on",
        "root 1 arrives",
        "root 2 arrives",
        "transaction save on idle 0@FFFFFFFF80280000/5EED0000/0 1@FFFFFFFF80281000/5EED0001/1 "
        "2@FFFFFFFF80282000/5EED0002/2 pauses 3 quiet",
        // Root 0 resumes alone and lets the others go; the scheduler outranks the audio manager,
        // which resumes last and completes the request; root 0 carries on once both wait again.
        "root 2 goes on",
        "completion save none pauses 0",
        "root 1 goes on",
        "root 0 goes on",
        "root 0 arrives",
        "root 0 goes on",
    };
    EXPECT_EQ(logged(result), expected) << result.child.out;
}

TEST(Rendezvous, AFailedSidecarCaptureReachesTheCompletionAndNothingParks) {
    rw::Scenario scenario;
    scenario.transaction = rw::log_transaction;
    scenario.modernization_throw = true;
    scenario.drive = [] {
        print("request " + yes_no(dwg::state::request(Action::save)));
        rw::arrive(0);
        rw::wait_for("root 0 goes on");
        print("next request " + yes_no(dwg::state::request(Action::save)));
        // Root 1 is not next: root 0 parked nowhere.
        rw::arrive(1);
        rw::wait_for("root 1 goes on");
        rw::print_log();
    };
    auto result = rw::run(std::move(scenario));
    expect_clean_end(result);
    EXPECT_TRUE(result.has("request true")) << result.child.out;
    EXPECT_TRUE(result.has("next request true")) << result.child.out;
    const std::vector<std::string> expected = {
        "root 0 arrives",
        "capture enhancements",
        "capture modernization",
        "completion save modernization sidecar refused pauses 0",
        "root 0 goes on",
        "root 1 arrives",
        "root 1 goes on",
    };
    EXPECT_EQ(logged(result), expected) << result.child.out;
}

TEST(Rendezvous, ARootBlockedOnAQueueFailsTheRequestAtTheLimitAndTheParkedRootsCarryOn) {
    rw::Scenario scenario;
    scenario.transaction = rw::log_transaction;
    scenario.before_start = [] { dwg::state::set_rendezvous_clock(rw::fake_clock); };
    scenario.drive = [] {
        print("request " + yes_no(dwg::state::request(Action::restore)));
        rw::arrive(0);
        rw::wait_for("root 0 arrives");
        rw::arrive(1);
        rw::wait_for("root 1 arrives");
        // Root 2 stays blocked on its queue. Just inside the limit the idle thread keeps waiting.
        rw::fake_clock_ms.store(2999);
        const int reads = rw::clock_reads.load();
        dwg::test::wait_until([&] { return rw::clock_reads.load() >= reads + 3; }, "three idle checkpoints");
        print("inside the limit: " + std::to_string(rw::log_lines().size()) + " lines");
        rw::fake_clock_ms.store(3000);
        rw::wait_for("root 0 goes on");
        rw::wait_for("root 1 goes on");
        rw::arrive(2);
        rw::wait_for("root 2 goes on");
        rw::print_log();
    };
    auto result = rw::run(std::move(scenario));
    expect_clean_end(result);
    EXPECT_TRUE(result.has("request true")) << result.child.out;
    EXPECT_TRUE(result.has("inside the limit: 4 lines")) << result.child.out;
    const std::vector<std::string> expected = {
        "root 0 arrives",
        "capture enhancements",
        "capture modernization",
        "root 1 arrives",
        // Both parked roots are queued at once: the audio manager outranks the main thread.
        "root 1 goes on",
        std::string("completion restore ") + dwg::state::parking_timeout_message + " pauses 0",
        "root 0 goes on",
        "root 2 arrives",
        "root 2 goes on",
    };
    EXPECT_EQ(logged(result), expected) << result.child.out;
}

// The first transaction holds the VIs back and wakes the relay; the second lets them go.
std::atomic<int> idle_look_transactions{0};
std::optional<dazaredovir::state::VideoPause> idle_look_video;

void transact_and_wake_the_relay(Action action, uint8_t*, const dwg::state::ParkedRoots&) {
    const int number = idle_look_transactions.fetch_add(1) + 1;
    rw::log("transaction " + std::to_string(number) + " " + rw::action_name(action) + " on " +
            (dazaredovir::this_thread() == game_world::idle_thread ? "idle" : "another thread"));
    if (number == 1) {
        idle_look_video.emplace(false);
        rw::wake_relay();
    } else {
        idle_look_video.reset();
    }
}

// Once the first request's roots all wait again, the relay (outranked by every root, so the idle
// thread stays queued) arms a second request and wakes the roots in turn; all three park before the
// idle thread runs again. With the VIs held back no host event comes: only the idle thread's second
// look, on its way back from handing the processor to the first request's roots, finds the second.
TEST(Rendezvous, ARequestWhoseRootsGatherWhileTheLastOnesRunIsTakenByTheSameIdleTurn) {
    rw::Scenario scenario;
    scenario.transaction = transact_and_wake_the_relay;
    scenario.relay = [] { rw::log("relay request " + yes_no(dwg::state::request(Action::save))); };
    scenario.drive = [] {
        print("request " + yes_no(dwg::state::request(Action::save)));
        rw::arrive_in_turn();
        rw::wait_for("transaction 2 save on idle");
        rw::wait_for("completion save none pauses 0", 2);
        rw::wait_for_roots_back();
        print(std::string("pending after ") + (dwg::state::request_pending() ? "true" : "false"));
        rw::print_log();
    };
    auto result = rw::run(std::move(scenario));
    expect_clean_end(result);
    EXPECT_TRUE(result.has("request true")) << result.child.out;
    EXPECT_TRUE(result.has("pending after false")) << result.child.out;
    const std::vector<std::string> gathering = {
        "root 0 arrives", "capture enhancements", "capture modernization", "root 1 arrives", "root 2 arrives",
    };
    // The scheduler outranks the audio manager, which resumes last and completes each request.
    const std::vector<std::string> resuming = {
        "root 2 goes on", "completion save none pauses 0", "root 1 goes on", "root 0 goes on",
    };
    std::vector<std::string> expected = gathering;
    expected.push_back("transaction 1 save on idle");
    expected.insert(expected.end(), resuming.begin(), resuming.end());
    expected.push_back("relay request true");
    expected.insert(expected.end(), gathering.begin(), gathering.end());
    expected.push_back("transaction 2 save on idle");
    expected.insert(expected.end(), resuming.begin(), resuming.end());
    EXPECT_EQ(logged(result), expected) << result.child.out;
}

} // namespace
