// The save transaction in a whole running game (rendezvous_world.hpp with the save-state service):
// the file it writes against the Python reader and each owner's own capture, the order of its
// pauses and captures, its refusals, and a quit meeting it at its pauses.

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "dazaredovir/message_queues.hpp"
#include "dazaredovir/vi.hpp"
#include "filebytes/replace_file.hpp"
#include "recomp/backup_files.hpp"
#include "recomp/heap.hpp"
#include "recomp/save.hpp"
#include "recomp/start.hpp"
#include "renderer_double.hpp"
#include "rendezvous_world.hpp"
#include "save_context.hpp"
#include "save_states/memory_state.hpp"
#include "save_states/overlay_state.hpp"
#include "save_states/save_states.hpp"
#include "save_states/section_codecs.hpp"
#include "save_states/state_file.hpp"
#include "test_support/bounded_wait.hpp"
#include "test_support/files.hpp"
#include "test_support/run_program.hpp"
#include "timer_internal.hpp"
#include "transaction_seams.hpp"

// Named: the test programs are built as one unit, and the other files' helpers share names.
namespace save_transaction_test {

namespace rw = rendezvous_world;
using dwg::state::SectionId;
using dwg::state::Slot;
using rw::expect_clean_end;
using rw::logged;
using rw::print;

std::string thread_name() {
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    return name;
}

// What the observer saw of the last save's captures.
std::mutex captured_mutex;
dwg::state::Sections captured; // guarded by captured_mutex

// The owner's own capture of a section, taken again inside the same operation: "same" when the
// transaction's payload equals it.
bool equals_owners_capture(const dwg::state::detail::TransactionStep& step) {
    const std::vector<uint8_t> payload(step.payload.begin(), step.payload.end());
    switch (static_cast<SectionId>(step.section)) {
    case SectionId::guest_memory:
        return dwg::state::capture_memory(step.rdram, *step.roots) == payload;
    case SectionId::overlays:
        return dwg::state::capture_overlays() == payload;
    case SectionId::timers: {
        // The pause's own capture is not reachable here: the armed timer and a frozen clock show it.
        const auto timers = dwg::state::decode_timers(payload);
        return timers.timers == std::vector<uint32_t>{rw::periodic_timer};
    }
    case SectionId::external_messages:
        return dwg::state::encode_external_messages(dazaredovir::state::capture_external_messages()) == payload;
    case SectionId::video:
        return dwg::state::encode_video(dazaredovir::state::capture_video()) == payload;
    case SectionId::audio:
        return payload.size() >= 4128 && payload[0] == 1;
    case SectionId::save_media: {
        const auto media = dwg::state::decode_save_media(payload);
        bool page = media.save_type == recomp::SaveType::Flashram && media.save_memory.size() >= 3 * 128;
        for (uint32_t i = 0; page && i < 128; ++i) {
            page = media.save_memory[2 * 128 + i] == rw::flash_pattern(i);
        }
        return page;
    }
    case SectionId::enhancements:
        return dwg::state::captured_game_state().enhancements == payload;
    case SectionId::modernization:
        return dwg::state::captured_game_state().modernization == payload;
    case SectionId::renderer:
        return step.context->capture_state() == payload && payload == renderer_double::state_bytes();
    }
    return false;
}

void record_step(const dwg::state::detail::TransactionStep& step) {
    std::string line = std::string("step ") + step.name;
    if (step.section != 0) {
        line += std::string(" on ") + thread_name() + (equals_owners_capture(step) ? " same" : " differs");
        std::lock_guard lock(captured_mutex);
        captured.payloads[step.section - 1].assign(step.payload.begin(), step.payload.end());
    }
    rw::log(line);
}

// Takes the notice the service leaves, waiting for it.
std::string next_notice() {
    std::string title, message;
    dwg::test::wait_until([&] { return dwg::state::take_notification(title, message); }, "a save-state notice");
    return title + ": " + message;
}

std::vector<uint8_t> file_bytes(const std::filesystem::path& path) {
    return std::filesystem::exists(path) ? dwg::test::read_file_bytes(path) : std::vector<uint8_t>{};
}

rw::Scenario save_scenario(const std::filesystem::path& folder) {
    rw::Scenario scenario;
    scenario.state_folder = folder;
    return scenario;
}

TEST(SaveTransaction, WritesEveryOwnersCaptureInIdOrderOnTheGraphicsThreadBetweenThePauses) {
    dwg::test::TempFolder folder{"dwg-save-transaction"};
    rw::Scenario scenario = save_scenario(folder.path());
    scenario.before_start = [] {
        std::string title, message;
        print(std::string("save before the game runs ") + (dwg::state::save(Slot::manual) ? "true" : "false"));
        print(std::string("notice before ") + (dwg::state::take_notification(title, message) ? "some" : "none"));
    };
    scenario.drive = [] {
        dwg::state::detail::set_step_observer(record_step);
        print(std::string("save ") + (dwg::state::save(Slot::manual) ? "true" : "false"));
        print(std::string("save while pending ") + (dwg::state::save(Slot::checkpoint) ? "true" : "false"));
        print("notice " + next_notice());
        rw::arrive_in_turn();
        print("notice " + next_notice());
        // Handed out once the roots run again: a new request may follow at once.
        print(std::string("pending at the notice ") + (dwg::state::request_pending() ? "true" : "false"));
        std::string title, message;
        print(std::string("notice again ") + (dwg::state::take_notification(title, message) ? "some" : "none"));
        rw::wait_for_roots_back();
        dwg::state::detail::set_step_observer(nullptr);
        const auto path = dwg::state::slot_file(Slot::manual);
        print("slot " + path.filename().string());
        const dwg::state::Sections file = dwg::state::read_state_file(path);
        {
            std::lock_guard lock(captured_mutex);
            for (uint32_t id = 1; id <= dwg::state::section_count; ++id) {
                print("file section " + std::to_string(id) +
                      (file.payloads[id - 1] == captured.payloads[id - 1] ? " as captured" : " differs"));
            }
        }
        // The game runs on.
        rw::arrive(0);
        rw::wait_for("root 0 goes on", 2);
        rw::print_log();
    };
    auto result = rw::run(std::move(scenario));
    expect_clean_end(result);
    for (const char* line :
         {"save before the game runs false", "notice before none", "save true", "save while pending false",
          "notice Save state: A save or restore is in progress. Try again after it finishes.",
          "notice Save state: Saved to the manual slot", "pending at the notice false", "notice again none",
          "slot dwg-test-manual.state"}) {
        EXPECT_TRUE(result.has(line)) << line << "\n" << result.child.out;
    }
    for (uint32_t id = 1; id <= dwg::state::section_count; ++id) {
        EXPECT_TRUE(result.has("file section " + std::to_string(id) + " as captured")) << id << result.child.out;
    }
    std::vector<std::string> steps;
    for (const auto& line : logged(result)) {
        if (line.rfind("step ", 0) == 0) {
            steps.push_back(line);
        }
    }
    const std::vector<std::string> expected = {
        "step video paused",
        "step timers paused",
        "step audio paused",
        "step save media paused",
        "step heap checked",
        "step capture 1 on Gfx Thread same",
        "step capture 2 on Gfx Thread same",
        "step capture 3 on Gfx Thread same",
        "step capture 4 on Gfx Thread same",
        "step capture 5 on Gfx Thread same",
        "step capture 6 on Gfx Thread same",
        "step capture 7 on Gfx Thread same",
        "step capture 8 on Gfx Thread same",
        "step capture 9 on Gfx Thread same",
        "step capture 10 on Gfx Thread same",
        "step save media released",
        "step audio released",
        "step timers released",
        "step video released",
        "step writing",
        "step file written",
    };
    EXPECT_EQ(steps, expected) << result.child.out;

    const auto slot = folder.path() / "states" / "dwg-test-manual.state";
    const auto extracted = folder.path() / "section1.bin";
    const dwg::test::ProgramResult reader =
        dwg::test::run_program({DWG_PYTHON3, STATE_READER_SCRIPT, slot.string(), extracted.string()});
    ASSERT_EQ(reader.status, 0) << reader.err;
    EXPECT_EQ(reader.out, "sections=10 header_crc=ok payload_crcs=ok\n");
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "states" / "dwg-test-checkpoint.state"));
}

// Each refusal in turn, in one running game: the notice carries its text, the earlier slot file
// stays byte for byte, and the game runs on to the next.
std::atomic<bool> modernization_throws{false};

enum class Fault { none, sidecar, renderer, states_file, size_limit, failed_media_write, mod_allocation };

struct Refusal {
    Fault fault;
    std::string message;
};

void wait_for_media_write(bool succeeded) {
    dwg::test::wait_until(
        [&] {
            std::lock_guard lock(recomp::save_detail::save_state_mutex);
            return recomp::save_detail::writer_state.write_succeeded == succeeded;
        },
        succeeded ? "a good save-media write" : "a failed save-media write");
}

void set_fault(Fault fault, bool on, const std::filesystem::path& folder, uint8_t* rdram) {
    const auto states = folder / "states";
    const auto aside = folder / "states-aside";
    switch (fault) {
    case Fault::none:
        break;
    case Fault::sidecar:
        modernization_throws.store(on);
        break;
    case Fault::renderer:
        renderer_double::script().refuse_state_capture.store(on);
        break;
    case Fault::states_file:
        if (on) {
            std::filesystem::rename(states, aside);
            std::ofstream(states) << "not a folder";
        } else {
            std::filesystem::remove(states);
            std::filesystem::rename(aside, states);
        }
        break;
    case Fault::size_limit:
        dwg::state::detail::set_state_size_limit(on ? 8 * 1024 * 1024 : 0);
        break;
    case Fault::failed_media_write: {
        // The writer's next write of the save file fails, then a later one succeeds again.
        const uint8_t byte = on ? 0x11 : 0x22;
        recomp::set_backup_write_hook([on](recomp::BackupWriteStep step, const std::filesystem::path&) {
            return !on || step != recomp::BackupWriteStep::TempOpen;
        });
        recomp::save_write_ptr(&byte, 0, 1);
        wait_for_media_write(!on);
        break;
    }
    case Fault::mod_allocation:
        if (on) {
            recomp::free(rdram, recomp::alloc(rdram, 64));
        }
        break;
    }
}

std::atomic<uint8_t*> game_rdram{nullptr};

void remember_rdram(const dwg::state::detail::TransactionStep& step) {
    game_rdram.store(step.rdram);
}

TEST(SaveTransaction, RefusalsLeaveTheirTextInTheNoticeAndTheEarlierSlotFileUntouched) {
    dwg::test::TempFolder folder{"dwg-save-refusals"};
    static std::filesystem::path where;
    where = folder.path();
    rw::Scenario scenario = save_scenario(folder.path());
    scenario.modernization_throw_flag = &modernization_throws;
    scenario.drive = [] {
        dwg::state::detail::set_step_observer(remember_rdram);
        dwg::state::save(Slot::manual);
        rw::arrive_in_turn();
        print("first " + next_notice());
        rw::wait_for_roots_back();
        // In place, but the folder's sync failed: saved, and the notice says the disk may not have it.
        filebytes::fail_replace_step_for_testing(filebytes::ReplaceStep::sync_folder);
        const bool kept = dwg::state::save(Slot::manual);
        rw::arrive_in_turn();
        print("unsynced " + std::string(kept ? "accepted " : "refused ") + next_notice());
        rw::wait_for_roots_back();
        filebytes::fail_replace_step_for_testing(filebytes::ReplaceStep::none);
        const auto path = dwg::state::slot_file(Slot::manual);
        const std::vector<uint8_t> before = file_bytes(path);
        // The heap's refusal is last: an allocation is remembered for the rest of the session.
        const std::vector<Refusal> refusals = {
            {Fault::sidecar, "modernization sidecar refused"},
            {Fault::renderer, renderer_double::refused_capture_message},
            {Fault::states_file, dwg::state::state_folder_message},
            {Fault::size_limit, dwg::state::too_large_state_message},
            {Fault::failed_media_write, "Cannot checkpoint after an unsuccessful normal save write"},
            {Fault::mod_allocation,
             "This session used native mod allocations not represented by the save-state format"},
        };
        for (const Refusal& refusal : refusals) {
            set_fault(refusal.fault, true, where, game_rdram.load());
            const bool accepted = dwg::state::save(Slot::manual);
            rw::arrive_in_turn();
            const std::string notice = next_notice();
            rw::wait_for_roots_back();
            set_fault(refusal.fault, false, where, game_rdram.load());
            const bool untouched = file_bytes(path) == before;
            print("refusal " + std::string(accepted ? "accepted " : "refused ") + notice +
                  (untouched ? " file untouched" : " file changed") +
                  (refusal.fault == Fault::states_file || std::filesystem::is_directory(path.parent_path())
                       ? ""
                       : " folder lost"));
        }
        dwg::state::detail::set_step_observer(nullptr);
        rw::arrive(0);
        rw::wait_for_prefix("root 0 goes on", 1);
    };
    auto result = rw::run(std::move(scenario));
    expect_clean_end(result);
    EXPECT_TRUE(result.has("first Save state: Saved to the manual slot")) << result.child.out;
    EXPECT_TRUE(result.has(std::string("unsynced accepted Save state: ") + dwg::state::not_durable_message))
        << result.child.out;
    for (const char* message : {"modernization sidecar refused", renderer_double::refused_capture_message,
                                dwg::state::state_folder_message, dwg::state::too_large_state_message,
                                "Cannot checkpoint after an unsuccessful normal save write",
                                "This session used native mod allocations not represented by the save-state format"}) {
        SCOPED_TRACE(message);
        EXPECT_TRUE(result.has(std::string("refusal accepted Save state: ") + message + " file untouched"))
            << result.child.out;
    }
}

// A quit meeting the save at the timers' pause, and at the save writer's.
std::atomic<bool> quit_at_writer{false};

void quit_before_the_writer_parks() {
    if (quit_at_writer.exchange(false)) {
        dazaredovir::quit();
    }
}

void at_pause_steps(const dwg::state::detail::TransactionStep& step) {
    rw::log(std::string("step ") + step.name);
    if (std::string(step.name) == "video paused" && !quit_at_writer.load()) {
        dazaredovir::detail::queue_shutdown_ahead_of_next_timer_pause();
    }
}

struct QuitRoad {
    bool at_writer;
    std::string notice;
    std::vector<std::string> steps;
};

TEST(SaveTransaction, AQuitMeetingTheSaveAtItsPausesReleasesThemAndWritesNothing) {
    const std::vector<QuitRoad> roads = {
        {false, dwg::state::quit_during_save_message, {"step video paused", "step video released"}},
        {true,
         "Save-media writer stopped during checkpoint",
         {"step video paused", "step timers paused", "step audio paused", "step audio released",
          "step timers released", "step video released"}},
    };
    for (const QuitRoad& road : roads) {
        SCOPED_TRACE(road.at_writer ? "at the writer" : "at the timers");
        dwg::test::TempFolder folder{"dwg-save-quit"};
        rw::Scenario scenario = save_scenario(folder.path());
        static bool at_writer;
        at_writer = road.at_writer;
        scenario.before_start = [] { recomp::save_detail::set_writer_before_park_hook_for_testing(quit_before_the_writer_parks); };
        scenario.drive = [] {
            quit_at_writer.store(at_writer);
            dwg::state::detail::set_step_observer(at_pause_steps);
            dwg::state::save(Slot::checkpoint);
            rw::arrive_in_turn();
            print("notice " + next_notice());
            // The quit ended the request: nothing reads it as still in progress.
            print(std::string("pending ") + (dwg::state::request_pending() ? "true" : "false"));
            print(std::string("slot file ") +
                  (std::filesystem::exists(dwg::state::slot_file(Slot::checkpoint)) ? "written" : "absent"));
            rw::print_log();
        };
        auto result = rw::run(std::move(scenario));
        expect_clean_end(result);
        EXPECT_TRUE(result.has("notice Save state: " + road.notice)) << result.child.out;
        EXPECT_TRUE(result.has("pending false")) << result.child.out;
        EXPECT_TRUE(result.has("slot file absent")) << result.child.out;
        std::vector<std::string> steps;
        for (const auto& line : logged(result)) {
            if (line.rfind("step ", 0) == 0) {
                steps.push_back(line);
            }
        }
        EXPECT_EQ(steps, road.steps) << result.child.out;
        EXPECT_FALSE(std::filesystem::exists(folder.path() / "states" / "dwg-test-checkpoint.state"));
    }
}

// A child killed at a named step of its third save: the slot file still reads back whole.
std::string kill_step;
std::atomic<int> saves_begun{0};

void kill_at_step(const dwg::state::detail::TransactionStep& step) {
    if (std::string(step.name) == "video paused") {
        saves_begun.fetch_add(1);
    }
    if (saves_begun.load() == 3 && kill_step == step.name) {
        std::fflush(nullptr);
        std::raise(SIGKILL);
    }
}

TEST(SaveTransaction, AChildKilledWhileSavingLeavesASlotFileThatReadsBackWhole) {
    for (const char* step : {"capture 6", "writing", "file written"}) {
        SCOPED_TRACE(step);
        dwg::test::TempFolder folder{"dwg-save-killed"};
        kill_step = step;
        rw::Scenario scenario = save_scenario(folder.path());
        scenario.drive = [] {
            dwg::state::detail::set_step_observer(kill_at_step);
            for (int save = 1; save <= 3; ++save) {
                dwg::state::save(Slot::manual);
                rw::arrive_in_turn();
                print("notice " + next_notice());
                rw::wait_for_roots_back();
            }
        };
        auto result = rw::run(std::move(scenario));
        EXPECT_FALSE(result.child.exited) << result.child.out << result.child.err;
        EXPECT_EQ(result.child.status, SIGKILL) << result.child.out << result.child.err;
        const auto states = folder.path() / "states";
        const auto extracted = folder.path() / "section1.bin";
        const dwg::test::ProgramResult reader = dwg::test::run_program(
            {DWG_PYTHON3, STATE_READER_SCRIPT, (states / "dwg-test-manual.state").string(), extracted.string()});
        EXPECT_EQ(reader.status, 0) << reader.err;
        EXPECT_EQ(reader.out, "sections=10 header_crc=ok payload_crcs=ok\n");
        int files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(states)) {
            (void)entry;
            ++files;
        }
        EXPECT_EQ(files, 1) << "a temporary file was left behind";
    }
}

} // namespace save_transaction_test
