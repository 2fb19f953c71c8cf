// Save states on the recompiled test cartridge, in one run of the seeded module with the renderer
// double and SDL's disk audio: the game's three root loops park at their rendezvous hooks, the
// state is saved and restored, and the frames played after the restore repeat those played after
// the save. The frame log is read from section 1 of the slot files by the file's own Python reader.
#include <gtest/gtest.h>

#include <cstddef>
#include <optional>

#include "cart_files.hpp"
#include "cart_run.hpp"
#include "cart_save_states.hpp"
#include "frame_log.hpp"
#include "seeded_run.hpp"

#include "save_states/save_states.hpp"
#include "test_support/bounded_wait.hpp"
#include "test_support/child_process.hpp"
#include "test_support/run_program.hpp"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace cart_test;

// Frames between the saves and between the restore and the last save.
constexpr uint32_t kFramesBetween = 24;

// Waits until the game is two frames past a FlashRAM write (it writes every 16th frame), so that
// the next write is far off.
void wait_past_flash_write(uint32_t address) {
    dwg::test::wait_until([&] { return frame_index(address) % 16 == 2; }, "a frame past a FlashRAM write",
                          std::chrono::milliseconds(1));
}

// The bytes of the game's save file (the one ".bin" under the run's saves folder).
std::vector<uint8_t> save_file_bytes(const std::filesystem::path& run) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(run / "config" / "saves")) {
        if (entry.path().extension() == ".bin") {
            std::ifstream in(entry.path(), std::ios::binary);
            std::vector<uint8_t> bytes(std::filesystem::file_size(entry.path()));
            in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            return bytes;
        }
    }
    throw std::runtime_error("the game has no save file");
}

// The game's checksum of a FlashRAM page it read back (main.c's byte_sum), over page 4 of the file;
// none while the file is shorter (the writer may be replacing it).
std::optional<uint32_t> file_page_sum(const std::vector<uint8_t>& file) {
    constexpr size_t page = 4, page_bytes = 128;
    if (file.size() < (page + 1) * page_bytes) return std::nullopt;
    uint32_t sum = 0;
    for (size_t i = page * page_bytes; i < (page + 1) * page_bytes; ++i) sum = sum * 31u + file[i];
    return sum;
}

// The save file once the save writer has stored the game's last FlashRAM write: its page 4 then
// holds what the last logged frame read back. (The writer stores a write a moment after the game
// makes it, later still under load.)
std::vector<uint8_t> settled_save_file(const std::filesystem::path& run, uint32_t next_frame_address,
                                       uint32_t log_address) {
    std::vector<uint8_t> bytes;
    dwg::test::wait_until(
        [&] {
            const uint32_t last = frame_index(next_frame_address) - 1;
            const uint32_t read_back = running_guest_word(
                log_address + (last % kFrameLogEntries) * sizeof(FrameEntry) + offsetof(FrameEntry, flash_sum));
            bytes = save_file_bytes(run);
            return file_page_sum(bytes) == read_back;
        },
        "the save writer to store the game's last write", std::chrono::milliseconds(1));
    return bytes;
}

// One run of the seeded cartridge with save states in `folder`/app, `while_running` on the driver.
dwg::test::ChildResult run_with_save_states(const std::filesystem::path& folder, const dwg::profile::GameProfile& profile,
                                            std::function<void()> while_running) {
    return dwg::test::run_in_child([&] {
        CartRunOptions options;
        options.profile = &profile;
        options.host_audio = true;
        options.before_start_request = [&] { install_cart_save_states(folder / "app"); };
        options.while_running = while_running;
        run_cartridge(cart_dir(), folder / "run", options);
    });
}

size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// Save at frame F (A), K frames later (A'); restore A, save at once (C) and K frames after the
// restore (B). Every frame both A' and B logged is equal; C is a few frames past A.
TEST(CartSaveStates, FramesPlayedAfterARestoreRepeatThosePlayedAfterTheSave) {
    TempFolder folder;
    TempFolder scratch;
    const dwg::profile::GameProfile& profile = seeded_cart_profile(scratch.path());
    const uint32_t next_frame_address = symbol_address("cart_frame_index");
    const uint32_t log_address = symbol_address("cart_frame_log");
    const std::filesystem::path a = folder.path() / "a.state", a_later = folder.path() / "a-later.state",
                                b = folder.path() / "b.state", c = folder.path() / "c.state";

    const dwg::test::ChildResult child = run_with_save_states(folder.path(), profile, [&] {
            wait_past_flash_write(next_frame_address);
            save_to(a);
            const std::vector<uint8_t> disk_at_a =
                settled_save_file(folder.path() / "run", next_frame_address, log_address);
            const uint32_t saved_at = frame_index(next_frame_address);
            wait_for_frame(next_frame_address, saved_at + kFramesBetween);
            save_to(a_later);
            std::filesystem::copy_file(a, dwg::state::slot_file(dwg::state::Slot::manual),
                                       std::filesystem::copy_options::overwrite_existing);
            wait_past_flash_write(next_frame_address);
            const std::vector<uint8_t> disk_before =
                settled_save_file(folder.path() / "run", next_frame_address, log_address);
            std::printf("save file moved on %d\n", disk_before != disk_at_a ? 1 : 0);
            restore_manual_slot();
            // The restore changes the game's FlashRAM buffer (the frame log's read-backs show it),
            // not the file on disk: that changes only when the game writes. How many frames the game
            // plays before this read depends on the machine's load, so the file may hold a later
            // write too; the parent checks that it never holds the restored buffer.
            const std::optional<uint32_t> kept = file_page_sum(save_file_bytes(folder.path() / "run"));
            std::printf("save file after the restore %s\n", kept ? std::to_string(*kept).c_str() : "cut");
            const uint32_t restored_at = frame_index(next_frame_address);
            std::printf("restored at %u\n", restored_at);
            save_to(c);
            wait_for_frame(next_frame_address, restored_at + kFramesBetween);
            save_to(b);
    });
    ASSERT_TRUE(child.exited) << child.err;
    ASSERT_EQ(child.status, 0) << child.out << child.err;
    EXPECT_EQ(child.out.find("box "), std::string::npos) << child.out;
    EXPECT_EQ(occurrences(child.out, "notice Save state: Saved to the manual slot\n"), 4u) << child.out;
    EXPECT_NE(child.out.find("notice Restore state: Restored the manual slot\n"), std::string::npos) << child.out;
    EXPECT_NE(child.out.find("save file moved on 1\n"), std::string::npos) << child.out;
    EXPECT_NE(child.out.find("threads left 0\n"), std::string::npos) << child.out;

    uint32_t threads = 0;
    const std::vector<uint8_t> memory_a = guest_memory_of(a, scratch.path(), &threads);
    // Every thread the game started (the idle thread, the game thread that became root 0, the two
    // other roots and the thread waiting on its queue), as the game counted them.
    EXPECT_EQ(threads, word_at(memory_a, symbol_address("cart_threads_started")));
    EXPECT_GE(threads, 4u);
    const std::vector<uint8_t> memory_a_later = guest_memory_of(a_later, scratch.path());
    const std::vector<uint8_t> memory_b = guest_memory_of(b, scratch.path());
    const std::vector<uint8_t> memory_c = guest_memory_of(c, scratch.path());
    const uint32_t frame_a = word_at(memory_a, next_frame_address);
    const uint32_t frame_a_later = word_at(memory_a_later, next_frame_address);
    const uint32_t frame_b = word_at(memory_b, next_frame_address);
    const uint32_t frame_c = word_at(memory_c, next_frame_address);
    // Saved between frames: every frame drawn opened its arena through the frame hook.
    const uint32_t paced_address = symbol_address("cart_paced_frames");
    EXPECT_EQ(word_at(memory_a, paced_address), frame_a);
    EXPECT_EQ(word_at(memory_b, paced_address), frame_b);
    EXPECT_GE(frame_a_later, frame_a + kFramesBetween);
    EXPECT_GE(frame_b, frame_a + kFramesBetween);
    // The restore brought the game back to A's frame: a save at once is only a few frames past it.
    EXPECT_GE(frame_c, frame_a);
    EXPECT_LE(frame_c, frame_a + 6) << "A at " << frame_a << ", C at " << frame_c;

    // The restored buffer is the one the game read back in the frame before A; the file after the
    // restore holds a write the game made (before the restore, or after it from A on), never that.
    const auto log_a = frame_log(memory_a, log_address, frame_a);
    ASSERT_TRUE(log_a.contains(frame_a - 1));
    const std::string restored_buffer = std::to_string(log_a.at(frame_a - 1).flash_sum);
    const std::string kept_line = "save file after the restore ";
    const size_t after_restore = child.out.find(kept_line);
    ASSERT_NE(after_restore, std::string::npos) << child.out;
    const size_t kept_at = after_restore + kept_line.size();
    const std::string kept = child.out.substr(kept_at, child.out.find('\n', kept_at) - kept_at);
    EXPECT_NE(kept, "cut") << child.out;
    EXPECT_NE(kept, restored_buffer) << child.out;

    const auto log_a_later = frame_log(memory_a_later, log_address, frame_a_later);
    const auto log_b = frame_log(memory_b, log_address, frame_b);
    uint32_t common_after_a = 0;
    for (const auto& [index, entry] : log_b) {
        const auto other = log_a_later.find(index);
        if (other == log_a_later.end()) continue;
        SCOPED_TRACE("frame " + std::to_string(index));
        EXPECT_EQ(entry.played(), other->second.played());
        if (index >= frame_a) ++common_after_a;
    }
    // Most frames played after A are in both logs.
    EXPECT_GE(common_after_a, kFramesBetween / 2) << "A at " << frame_a << ", A' at " << frame_a_later << ", B at " << frame_b;
    // The log is not the same value over and over: the PRNG and the DMA'd bytes change per frame,
    // and the runlink module answered at both of its bases after the restore.
    ASSERT_FALSE(log_b.empty());
    EXPECT_NE(log_b.begin()->second.prng, log_b.rbegin()->second.prng);
    std::set<uint32_t> bases_after_restore;
    for (const auto& [index, entry] : log_b) {
        if (index >= frame_a) bases_after_restore.insert(entry.overlay_base);
    }
    EXPECT_EQ(bases_after_restore.size(), 2u);
    EXPECT_EQ(bases_after_restore.count(0), 0u);
}

// A slot file cut inside a payload is refused before anything pauses: the notice names the cut,
// the game plays on and the run ends well.
TEST(CartSaveStates, ARestoreFromACutFileIsRefusedAndTheGamePlaysOn) {
    TempFolder folder;
    TempFolder scratch;
    const dwg::profile::GameProfile& profile = seeded_cart_profile(scratch.path());
    const uint32_t next_frame_address = symbol_address("cart_frame_index");
    const dwg::test::ChildResult child = run_with_save_states(folder.path(), profile, [&] {
        const std::filesystem::path slot = dwg::state::slot_file(dwg::state::Slot::manual);
        save_to(folder.path() / "whole.state");
        // The last payload (the renderer's or a sidecar's) loses its second half.
        std::filesystem::resize_file(slot, std::filesystem::file_size(slot) - 2);
        if (dwg::state::restore(dwg::state::Slot::manual)) throw std::runtime_error("a cut file was accepted");
        std::string title, message;
        if (!dwg::state::take_notification(title, message)) throw std::runtime_error("no notice for the cut file");
        std::printf("refused %s: %s\n", title.c_str(), message.c_str());
        const uint32_t refused_at = frame_index(next_frame_address);
        wait_for_frame(next_frame_address, refused_at + 5);
        std::printf("played on to %u\n", frame_index(next_frame_address));
    });
    ASSERT_TRUE(child.exited) << child.err;
    ASSERT_EQ(child.status, 0) << child.out << child.err;
    EXPECT_NE(child.out.find("refused Restore state: Save state file is truncated\n"), std::string::npos) << child.out;
    EXPECT_NE(child.out.find("played on to "), std::string::npos) << child.out;
    EXPECT_NE(child.out.find("threads left 0\n"), std::string::npos) << child.out;
}

// The program quits right after a save was asked for: every thread joins, the run ends well, and the
// slot file is either absent or whole.
TEST(CartSaveStates, AQuitRightAfterASaveRequestJoinsEveryThreadAndLeavesNoPartialFile) {
    TempFolder folder;
    TempFolder scratch;
    const dwg::profile::GameProfile& profile = seeded_cart_profile(scratch.path());
    const dwg::test::ChildResult child = run_with_save_states(folder.path(), profile, [&] {
        if (!dwg::state::save(dwg::state::Slot::manual)) throw std::runtime_error("save refused");
        std::printf("save requested\n");
    });
    ASSERT_TRUE(child.exited) << child.err;
    ASSERT_EQ(child.status, 0) << child.out << child.err;
    EXPECT_NE(child.out.find("save requested\n"), std::string::npos) << child.out;
    EXPECT_NE(child.out.find("threads left 0\n"), std::string::npos) << child.out;
    const std::filesystem::path slot = folder.path() / "app" / "states" / "dwg-test-cartridge-manual.state";
    if (std::filesystem::exists(slot)) {
        SCOPED_TRACE("the slot file was written before the quit");
        EXPECT_NO_THROW(guest_memory_of(slot, scratch.path()));
    }
    std::vector<std::string> left;
    if (std::filesystem::exists(slot.parent_path())) {
        for (const auto& file : std::filesystem::directory_iterator(slot.parent_path())) {
            if (file.path() != slot) left.push_back(file.path().filename().string());
        }
    }
    EXPECT_TRUE(left.empty()) << "stray files in the states folder, first " << left.front();
}

} // namespace
