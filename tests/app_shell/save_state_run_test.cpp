// The program's save states on the test cartridge, through its own entry in child processes (the
// whole-run world: the package installed as APPDIR, the seeded module, the renderer double, SDL's disk
// audio): the scripted save and restore of the VI callback, with the program's own sidecars, across
// two runs; a cut slot file; a quit right behind a save request. Each slot file's frame log is read
// through the file's Python reader.
#include "cart_run_world.hpp"

#include "cart_files.hpp"
#include "cart_profile.hpp"
#include "cart_run.hpp"
#include "cart_save_states.hpp"
#include "enhancements/enhancement_state.hpp"
#include "frame_log.hpp"
#include "modernization/modernization_sidecar.hpp"
#include "save_states/state_file.hpp"
#include "seeded_run.hpp"

#include "test_support/child_process.hpp"
#include "test_support/files.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string game_id(dwg::test_cartridge::kCartGameId,
                          dwg::test_cartridge::kCartGameId + sizeof dwg::test_cartridge::kCartGameId - 1);

using cart_run_world::lines_starting;

// Where the program keeps the manual slot of the cartridge for a run over `folder`.
fs::path manual_slot(const fs::path& folder) {
    return cart_run_world::app_folder(folder) / "states" / (game_id + "-manual.state");
}

void place_slot_file(const fs::path& state, const fs::path& folder) {
    fs::create_directories(manual_slot(folder).parent_path());
    fs::copy_file(state, manual_slot(folder));
}

dwg::test::ChildResult run_program(const fs::path& folder, std::map<std::string, std::string> environment) {
    return cart_run_world::run_whole_program(folder, {{}, std::move(environment)});
}

// The runs' common end: status 0 after a graceful quit with every thread joined.
void expect_clean_end(const dwg::test::ChildResult& run, const std::string& quit_vi) {
    ASSERT_TRUE(run.exited) << "signal " << run.status << "\n" << run.out << run.err;
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(lines_starting(run.err, "DWG_DIAGNOSTIC "), std::vector<std::string>{"DWG_DIAGNOSTIC graceful_quit vi=" + quit_vi})
        << run.err;
    EXPECT_EQ(lines_starting(run.out, "threads left "), std::vector<std::string>{"threads left 0"}) << run.out;
    EXPECT_TRUE(lines_starting(run.err, "Fatal error").empty()) << run.err;
}

// The run's save-state lines: the scripted requests (printed by the VI thread) and the notices
// (printed by the main loop), each in its thread's order. The two threads print independently, so
// how their lines interleave is not part of what a run shows.
void expect_state_lines(const std::string& err, const std::vector<std::string>& requests,
                        const std::vector<std::string>& notices) {
    EXPECT_EQ(lines_starting(err, "DWG_STATE scripted"), requests) << err;
    EXPECT_EQ(lines_starting(err, "DWG_STATE notice"), notices) << err;
    EXPECT_EQ(lines_starting(err, "DWG_STATE ").size(), requests.size() + notices.size()) << err;
}

// The cartridge run in process (the harness of the cartridge's own save-state tests) with the
// program's sidecars: restores `state` as soon as the game plays, saves once the game reaches
// `frame` and leaves that save in `saved`.
dwg::test::ChildResult restore_in_process(const fs::path& state, const fs::path& folder, uint32_t frame,
                                          const fs::path& saved) {
    const dwg::profile::GameProfile& profile = cart_test::seeded_cart_profile(folder / "seed-kit");
    const uint32_t next_frame_address = cart_test::symbol_address("cart_frame_index");
    return dwg::test::run_in_child([&] {
        cart_test::CartRunOptions options;
        options.profile = &profile;
        options.host_audio = true;
        options.before_start_request = [&] {
            static dwg::state::EnhancementsSidecar enhancements;
            static dwg::state::ModernizationSidecar modernization;
            cart_test::install_cart_save_states(folder / "app", enhancements, modernization);
        };
        options.while_running = [&] {
            fs::create_directories(folder / "app" / "states");
            fs::copy_file(state, folder / "app" / "states" / (game_id + "-manual.state"));
            // The roots loop once the game counts frames.
            cart_test::wait_for_frame(next_frame_address, 2);
            cart_test::restore_manual_slot();
            cart_test::wait_for_frame(next_frame_address, frame);
            cart_test::save_to(saved);
        };
        cart_test::run_cartridge(cart_test::cart_dir(), folder / "run", options);
    });
}

// One run saves at VI 120 and quits; the next restores that state at VI 60 into its fresh threads
// and saves at VI 200. The frames it played after the restore are those a restore of the same file
// in process plays.
TEST(ProgramSaveStates, AStateSavedByOneRunIsRestoredByTheNextWhichPlaysTheFramesOfAnInProcessRestore) {
    dwg::test::TempFolder folder("program-save-states");
    const fs::path first = folder.path() / "first", second = folder.path() / "second",
                   in_process = folder.path() / "in-process";

    const dwg::test::ChildResult saving =
        run_program(first, {{"DWG_STATE_SAVE_VI", "120"}, {"DWG_GRACEFUL_QUIT_AFTER_VI", "180"}});
    expect_clean_end(saving, "180");
    expect_state_lines(saving.err, {"DWG_STATE scripted_save_requested=1 vi=120"},
                       {"DWG_STATE notice Save state: Saved to the manual slot"});
    ASSERT_TRUE(fs::is_regular_file(manual_slot(first))) << saving.err;
    const fs::path a = folder.path() / "a.state";
    fs::copy_file(manual_slot(first), a);

    place_slot_file(a, second);
    const dwg::test::ChildResult restoring = run_program(
        second, {{"DWG_STATE_RESTORE_VI", "60"}, {"DWG_STATE_SAVE_VI", "200"}, {"DWG_GRACEFUL_QUIT_AFTER_VI", "260"}});
    expect_clean_end(restoring, "260");
    expect_state_lines(restoring.err,
                       {"DWG_STATE scripted_restore_requested=1 vi=60", "DWG_STATE scripted_save_requested=1 vi=200"},
                       {"DWG_STATE notice Restore state: Restored the manual slot",
                        "DWG_STATE notice Save state: Saved to the manual slot"});

    const cart_test::SavedFrames saved_a = cart_test::saved_frames(a, folder.path());
    const cart_test::SavedFrames saved_b = cart_test::saved_frames(manual_slot(second), folder.path());
    // The game plays at most one frame a VI: without the restore the second run would be at about
    // frame 200 at its VI 200; going on from A (frame 120 or so) for 140 VIs takes it well past that.
    ASSERT_GE(saved_b.next_frame, saved_a.next_frame + 100) << "A at " << saved_a.next_frame;

    const fs::path c = folder.path() / "c.state";
    const dwg::test::ChildResult reference = restore_in_process(a, in_process, saved_b.next_frame, c);
    ASSERT_TRUE(reference.exited) << reference.err;
    ASSERT_EQ(reference.status, 0) << reference.out << reference.err;
    EXPECT_NE(reference.out.find("notice Restore state: Restored the manual slot\n"), std::string::npos)
        << reference.out;
    const cart_test::SavedFrames saved_c = cart_test::saved_frames(c, folder.path());

    uint32_t common = 0;
    for (const auto& [index, entry] : saved_b.log) {
        const auto other = saved_c.log.find(index);
        if (other == saved_c.log.end()) continue;
        SCOPED_TRACE("frame " + std::to_string(index));
        EXPECT_EQ(entry.played(), other->second.played());
        EXPECT_GE(index, saved_a.next_frame);
        ++common;
    }
    // The in-process save came at B's frame or a little after: most of B's log is in both.
    EXPECT_GE(common, cart_test::kFrameLogEntries / 2)
        << "A at " << saved_a.next_frame << ", B at " << saved_b.next_frame << ", C at " << saved_c.next_frame;
}

// A slot file whose last payload lost its end: the scripted restore is refused before anything
// pauses, the notice names the cut, and the game plays on to its quit.
TEST(ProgramSaveStates, AScriptedRestoreFromACutSlotFileIsRefusedWithItsNoticeAndTheGamePlaysOn) {
    dwg::test::TempFolder folder("program-cut-state");
    dwg::state::Sections sections;
    for (uint32_t id = 1; id <= dwg::state::section_count; ++id) {
        sections.payloads[id - 1] = std::vector<uint8_t>(64, static_cast<uint8_t>(id));
    }
    std::vector<uint8_t> file =
        dwg::state::encode_state_file({0, std::u8string(dwg::test_cartridge::kCartGameId)}, sections);
    file.resize(file.size() - 32);
    const fs::path cut = folder.path() / "cut.state";
    cart_test::write_bytes(cut, file);
    place_slot_file(cut, folder.path());

    const dwg::test::ChildResult run =
        run_program(folder.path(), {{"DWG_STATE_RESTORE_VI", "60"}, {"DWG_GRACEFUL_QUIT_AFTER_VI", "90"}});
    expect_clean_end(run, "90");
    expect_state_lines(run.err, {"DWG_STATE scripted_restore_requested=0 vi=60"},
                       {"DWG_STATE notice Restore state: Save state file is truncated"});
    // The refused file is left as it was.
    EXPECT_EQ(dwg::test::read_file_bytes(manual_slot(folder.path())), file);
}

// The quit comes on the VI right after a save request: every thread joins, the run ends well, and
// the slot file is either absent or whole.
TEST(ProgramSaveStates, AGracefulQuitOnTheViAfterASaveRequestJoinsEveryThreadAndLeavesNoPartialFile) {
    dwg::test::TempFolder folder("program-quit-saving");
    const dwg::test::ChildResult run =
        run_program(folder.path(), {{"DWG_STATE_SAVE_VI", "60"}, {"DWG_GRACEFUL_QUIT_AFTER_VI", "61"}});
    expect_clean_end(run, "61");
    EXPECT_EQ(lines_starting(run.err, "DWG_STATE scripted"),
              std::vector<std::string>{"DWG_STATE scripted_save_requested=1 vi=60"})
        << run.err;
    const fs::path slot = manual_slot(folder.path());
    if (fs::exists(slot)) {
        SCOPED_TRACE("the slot file was written before the quit");
        EXPECT_NO_THROW(cart_test::guest_memory_of(slot, folder.path()));
    }
    std::vector<std::string> left;
    if (fs::exists(slot.parent_path())) {
        for (const auto& file : fs::directory_iterator(slot.parent_path())) {
            if (file.path() != slot) left.push_back(file.path().filename().string());
        }
    }
    EXPECT_TRUE(left.empty()) << "stray files in the states folder, first " << left.front();
}

} // namespace
