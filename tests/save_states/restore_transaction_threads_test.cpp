// The restore transaction in a whole running game (rendezvous_world.hpp with the save-state
// service): a round trip through a saved slot, the order of its prepares and commits, a refusal of
// each section in turn changing nothing, and bad files that never pause the game.

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "dazaredovir/message_queues.hpp"
#include "dazaredovir/vi.hpp"
#include "recomp/save.hpp"
#include "renderer_double.hpp"
#include "rendezvous_world.hpp"
#include "save_states/links/audio_activity_link.hpp"
#include "save_states/memory_state.hpp"
#include "save_states/overlay_state.hpp"
#include "save_states/save_states.hpp"
#include "save_states/section_codecs.hpp"
#include "save_states/state_file.hpp"
#include "test_support/bounded_wait.hpp"
#include "test_support/files.hpp"
#include "transaction_seams.hpp"

// Named: the test programs are built as one unit, and the other files' helpers share names.
namespace restore_transaction_test {

namespace rw = rendezvous_world;
using dwg::state::SectionId;
using dwg::state::Slot;
using rw::expect_clean_end;
using rw::logged;
using rw::print;

constexpr uint32_t marker_address = 0x80230000;

std::atomic<uint8_t*> game_rdram{nullptr};
std::mutex file_mutex;
dwg::state::Sections saved_file; // guarded by file_mutex: the slot file the restore reads

std::string thread_name() {
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    return name;
}

uint32_t marker() {
    uint32_t value;
    std::memcpy(&value, game_rdram.load() + (marker_address - 0x80000000u), 4);
    return value;
}

void set_marker(uint32_t value) {
    std::memcpy(game_rdram.load() + (marker_address - 0x80000000u), &value, 4);
}

// After the last commit, inside the same operation: the owners' captures against the file.
std::string compare_after_commit(const dwg::state::detail::TransactionStep& step) {
    std::lock_guard lock(file_mutex);
    std::string line;
    auto add = [&](uint32_t id, bool same) { line += " " + std::to_string(id) + (same ? "=" : "!"); };
    add(1, dwg::state::capture_memory(step.rdram, *step.roots) == saved_file[SectionId::guest_memory]);
    add(2, dwg::state::capture_overlays() == saved_file[SectionId::overlays]);
    add(4, dwg::state::encode_external_messages(dazaredovir::state::capture_external_messages()) ==
               saved_file[SectionId::external_messages]);
    add(5, dwg::state::encode_video(dazaredovir::state::capture_video()) == saved_file[SectionId::video]);
    add(10, step.context->capture_state() == saved_file[SectionId::renderer]);
    return line;
}

void record_step(const dwg::state::detail::TransactionStep& step) {
    game_rdram.store(step.rdram);
    std::string line = std::string("step ") + step.name;
    const bool sectioned = step.section != 0 && std::string(step.name).rfind("capture", 0) != 0;
    if (sectioned) {
        line += " on " + thread_name();
    }
    if (std::string(step.name) == "commit 10") {
        line += compare_after_commit(step);
    }
    if (std::string(step.name).rfind("capture", 0) != 0) {
        rw::log(line);
    }
}

std::string next_notice() {
    std::string title, message;
    dwg::test::wait_until([&] { return dwg::state::take_notification(title, message); }, "a save-state notice");
    return title + ": " + message;
}

std::atomic<int> activity_reports{0};

// Counts the restores that asked for the phase, and answers "paused".
class CountingAudioActivity final : public dwg::state::AudioActivityLink {
public:
    std::optional<dazaredovir::AudioActivity> restored_activity(const uint8_t*) override {
        activity_reports.fetch_add(1);
        return static_cast<dazaredovir::AudioActivity>(2);
    }
};

// Saves the manual slot and keeps its file.
void save_manual() {
    dwg::state::save(Slot::manual);
    rw::arrive_in_turn();
    print("save " + next_notice());
    rw::wait_for_roots_back();
    std::lock_guard lock(file_mutex);
    saved_file = dwg::state::read_state_file(dwg::state::slot_file(Slot::manual));
}

std::vector<uint8_t> flash_page_2() {
    std::lock_guard lock(file_mutex);
    const auto media = dwg::state::decode_save_media(
        dwg::state::read_state_file(dwg::state::slot_file(Slot::checkpoint))[SectionId::save_media]);
    return {media.save_memory.begin() + 256, media.save_memory.begin() + 384};
}

rw::Scenario restore_scenario(const std::filesystem::path& folder) {
    rw::Scenario scenario;
    scenario.state_folder = folder;
    scenario.before_start = [] {
        // Lent for the rest of the child process, which the world's run is.
        static CountingAudioActivity activity;
        dwg::state::lend<dwg::state::AudioActivityLink>(activity);
    };
    return scenario;
}

std::vector<std::string> steps_of(const game_world::Result& result) {
    std::vector<std::string> steps;
    for (const auto& line : logged(result)) {
        if (line.rfind("step ", 0) == 0) {
            steps.push_back(line);
        }
    }
    return steps;
}

TEST(RestoreTransaction, ARoundTripPreparesThenCommitsInIdOrderAndBringsTheSavedStateBack) {
    dwg::test::TempFolder folder{"dwg-restore-round-trip"};
    rw::Scenario scenario = restore_scenario(folder.path());
    scenario.drive = [] {
        dwg::state::detail::set_step_observer(record_step);
        save_manual();
        print(std::string("restore an empty slot ") + (dwg::state::restore(Slot::checkpoint) ? "true" : "false"));
        print("notice " + next_notice());
        // Change memory and the save media.
        const uint32_t before = marker();
        set_marker(before ^ 0xFFFFFFFFu);
        const std::vector<uint8_t> scribble(128, 0xEE);
        recomp::save_write_ptr(scribble.data(), 256, 128);
        const int commits = renderer_double::script().state_commits.load();
        rw::log("restore begins");
        print(std::string("restore ") + (dwg::state::restore(Slot::manual) ? "true" : "false"));
        print(std::string("restore while pending ") + (dwg::state::restore(Slot::manual) ? "true" : "false"));
        print("notice " + next_notice());
        rw::arrive_in_turn();
        print("notice " + next_notice());
        rw::wait_for_roots_back();
        print(std::string("marker ") + (marker() == before ? "restored" : "changed"));
        print("renderer commits " + std::to_string(renderer_double::script().state_commits.load() - commits));
        print("audio activity reports " + std::to_string(activity_reports.load()));
        // Saved again: the save media and the timers are the file's.
        dwg::state::save(Slot::checkpoint);
        rw::arrive_in_turn();
        print("save again " + next_notice());
        rw::wait_for_roots_back();
        std::vector<uint8_t> pattern(128);
        for (uint32_t i = 0; i < 128; ++i) {
            pattern[i] = rw::flash_pattern(i);
        }
        print(std::string("flash page ") + (flash_page_2() == pattern ? "restored" : "changed"));
        const auto again = dwg::state::read_state_file(dwg::state::slot_file(Slot::checkpoint));
        {
            std::lock_guard lock(file_mutex);
            print(std::string("save media ") +
                  (again[SectionId::save_media] == saved_file[SectionId::save_media] ? "as saved" : "differs"));
            print(std::string("timers ") + (dwg::state::decode_timers(again[SectionId::timers]).timers ==
                                                    dwg::state::decode_timers(saved_file[SectionId::timers]).timers
                                                ? "as saved"
                                                : "differ"));
        }
        dwg::state::detail::set_step_observer(nullptr);
        rw::print_log();
    };
    auto result = rw::run(std::move(scenario));
    expect_clean_end(result);
    for (const char* line :
         {"save Save state: Saved to the manual slot", "restore an empty slot false",
          "notice Restore state: No save state in this slot", "restore true", "restore while pending false",
          "notice Restore state: A save or restore is in progress. Try again after it finishes.",
          "notice Restore state: Restored the manual slot", "marker restored", "renderer commits 1",
          "audio activity reports 1", "flash page restored", "save media as saved", "timers as saved"}) {
        EXPECT_TRUE(result.has(line)) << line << "\n" << result.child.out;
    }
    EXPECT_EQ(std::count(result.lines.begin(), result.lines.end(), "log audio activity 2"), 1) << result.child.out;
    const std::vector<std::string> log = logged(result);
    const auto begins = std::find(log.begin(), log.end(), "restore begins");
    ASSERT_NE(begins, log.end()) << result.child.out;
    std::vector<std::string> steps;
    for (auto line = begins; line != log.end(); ++line) {
        if (line->rfind("step ", 0) == 0) {
            steps.push_back(*line);
        }
        if (*line == "step video released") {
            break;
        }
    }
    std::vector<std::string> expected = {"step video paused", "step timers paused", "step audio paused",
                                         "step save media paused", "step heap checked"};
    for (int id = 1; id <= 10; ++id) {
        expected.push_back("step prepare " + std::to_string(id) + " on Gfx Thread");
    }
    expected.push_back("step roots staged");
    for (int id : {1, 2, 3, 4, 5, 6, 7}) {
        expected.push_back("step commit " + std::to_string(id) + " on Gfx Thread");
    }
    expected.push_back("step commit 10 on Gfx Thread 1= 2= 4= 5= 10=");
    for (const char* release : {"step save media released", "step audio released", "step timers released",
                                "step video released"}) {
        expected.push_back(release);
    }
    EXPECT_EQ(steps, expected) << result.child.out;
}

// A file whose section `id` its owner refuses, its checksums recomputed.
struct Refused {
    uint32_t id;
    std::string message;
};

void spoil(dwg::state::Sections& sections, uint32_t id) {
    switch (static_cast<SectionId>(id)) {
    case SectionId::guest_memory: {
        auto& payload = sections[SectionId::guest_memory];
        payload[4 + 4] ^= 0x40; // the first bound thread's entry point
        break;
    }
    case SectionId::overlays:
        sections[SectionId::overlays] = dwg::state::encode_overlays({{{0x7FF000, 0x80700000, 0x100}}, {}});
        break;
    case SectionId::timers: {
        auto timers = dwg::state::decode_timers(sections[SectionId::timers]);
        timers.timers = {0x80000004};
        sections[SectionId::timers] = dwg::state::encode_timers(timers);
        break;
    }
    case SectionId::external_messages:
        sections[SectionId::external_messages] = dwg::state::encode_external_messages({{0x10, 1, false, false}});
        break;
    case SectionId::video: {
        auto video = dwg::state::decode_video(sections[SectionId::video]);
        video.sp_queue = 0x10;
        sections[SectionId::video] = dwg::state::encode_video(video);
        break;
    }
    case SectionId::audio:
        sections[SectionId::audio].resize(16);
        break;
    case SectionId::save_media: {
        auto media = dwg::state::decode_save_media(sections[SectionId::save_media]);
        media.save_memory.resize(128);
        sections[SectionId::save_media] = dwg::state::encode_save_media(media);
        break;
    }
    case SectionId::enhancements:
    case SectionId::modernization:
        break; // the modernization's preparation refuses through the scenario
    case SectionId::renderer:
        sections[SectionId::renderer].push_back(0);
        break;
    }
}

std::atomic<bool> modernization_refuses{false};

TEST(RestoreTransaction, ASectionItsOwnerRefusesCommitsNothingAndDestroysTheStagedSidecars) {
    dwg::test::TempFolder folder{"dwg-restore-refusals"};
    rw::Scenario scenario = restore_scenario(folder.path());
    scenario.modernization_prepare_flag = &modernization_refuses;
    scenario.drive = [] {
        dwg::state::detail::set_step_observer(record_step);
        save_manual();
        const uint32_t before = marker();
        const std::vector<Refused> table = {
            {1, "Save state threads do not match the running game's threads"},
            {2, "Save state names an unknown compiled overlay"},
            {3, "Invalid save-state timer address"},
            {4, "Invalid save-state event queue address"},
            {5, "Invalid save-state VI guest address"},
            {6, "audio"},
            {7, "Save-state media type or size is incompatible"},
            {9, "modernization payload refused"},
            {10, renderer_double::refused_state_message},
        };
        for (const Refused& refused : table) {
            dwg::state::Sections spoiled;
            {
                std::lock_guard lock(file_mutex);
                spoiled = saved_file;
            }
            spoil(spoiled, refused.id);
            ASSERT_TRUE(dwg::state::write_state_file(dwg::state::slot_file(Slot::manual), spoiled));
            modernization_refuses.store(refused.id == 9);
            const int commits = renderer_double::script().state_commits.load();
            const size_t logged_before = rw::log_lines().size();
            dwg::state::restore(Slot::manual);
            rw::arrive_in_turn();
            const std::string notice = next_notice();
            rw::wait_for_roots_back();
            const auto lines = rw::log_lines();
            bool committed = false, destroyed = false, sidecar_committed = false;
            for (size_t i = logged_before; i < lines.size(); ++i) {
                committed = committed || lines[i].rfind("step commit", 0) == 0;
                destroyed = destroyed || lines[i].rfind("destroy enhancements", 0) == 0;
                sidecar_committed = sidecar_committed || lines[i].rfind("commit ", 0) == 0;
            }
            print("refused " + std::to_string(refused.id) + " " + notice + (committed ? " committed" : "") +
                  (sidecar_committed ? " sidecar committed" : "") +
                  (renderer_double::script().state_commits.load() != commits ? " renderer committed" : "") +
                  (marker() != before ? " memory changed" : "") +
                  (refused.id >= 9 ? (destroyed ? " sidecars destroyed" : " sidecars kept") : ""));
        }
        modernization_refuses.store(false);
        dwg::state::detail::set_step_observer(nullptr);
    };
    auto result = rw::run(std::move(scenario));
    expect_clean_end(result);
    const std::vector<std::pair<int, std::string>> expected = {
        {1, "Save state threads do not match the running game's threads"},
        {2, "Save state names an unknown compiled overlay"},
        {3, "Invalid save-state timer address"},
        {4, "Invalid save-state event queue address"},
        {5, "Invalid save-state VI guest address"},
        {7, "Save-state media type or size is incompatible"},
        {9, "modernization payload refused sidecars destroyed"},
        {10, std::string(renderer_double::refused_state_message) + " sidecars destroyed"},
    };
    for (const auto& [id, text] : expected) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(result.has("refused " + std::to_string(id) + " Restore state: " + text)) << result.child.out;
    }
    const auto audio = result.starting_with("refused 6 Restore state: ");
    ASSERT_EQ(audio.size(), 1u) << result.child.out;
    EXPECT_EQ(audio[0].find("committed"), std::string::npos) << audio[0];
    EXPECT_EQ(audio[0].find("memory changed"), std::string::npos) << audio[0];
}

TEST(RestoreTransaction, BadFilesAreRefusedBeforeAnythingPauses) {
    dwg::test::TempFolder folder{"dwg-restore-bad-files"};
    rw::Scenario scenario = restore_scenario(folder.path());
    scenario.drive = [] {
        dwg::state::detail::set_step_observer(record_step);
        save_manual();
        const auto path = dwg::state::slot_file(Slot::manual);
        const std::vector<uint8_t> good = dwg::test::read_file_bytes(path);
        auto put = [&](const std::vector<uint8_t>& bytes) {
            std::ofstream(path, std::ios::binary | std::ios::trunc)
                .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        };
        struct Bad {
            const char* name;
            std::vector<uint8_t> bytes;
        };
        std::vector<uint8_t> damaged = good;
        damaged[damaged.size() - 1] ^= 1;
        const std::vector<Bad> bad = {{"damaged", damaged},
                                      {"truncated", {good.begin(), good.begin() + good.size() / 2}},
                                      {"not a state", std::vector<uint8_t>(64, 'x')}};
        const size_t logged_before = rw::log_lines().size();
        for (const Bad& file : bad) {
            put(file.bytes);
            const bool armed = dwg::state::restore(Slot::manual);
            print(std::string(file.name) + (armed ? " armed" : " refused"));
            print(std::string(file.name) + " " + next_notice());
        }
        const auto lines = rw::log_lines();
        print(std::string("paused ") +
              (std::any_of(lines.begin() + logged_before, lines.end(),
                           [](const std::string& line) { return line == "step video paused"; })
                   ? "yes"
                   : "never"));
        rw::arrive(0);
        rw::wait_for("root 0 goes on", 2);
        dwg::state::detail::set_step_observer(nullptr);
    };
    auto result = rw::run(std::move(scenario));
    expect_clean_end(result);
    for (const std::string& line : {std::string("damaged refused"), std::string("truncated refused"),
                                   std::string("not a state refused"),
                                   std::string("damaged Restore state: ") + dwg::state::damaged_message,
                                   std::string("truncated Restore state: ") + dwg::state::truncated_message,
                                   std::string("not a state Restore state: ") + dwg::state::not_a_state_message,
                                   std::string("paused never")}) {
        EXPECT_TRUE(result.has(line)) << line << "\n" << result.child.out;
    }
}

} // namespace restore_transaction_test
