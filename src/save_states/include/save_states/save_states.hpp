#pragma once

// The save-state service the application uses: a folder for the slot files, save requests carried
// out by the rendezvous of the game's root threads, and the notice each request leaves behind.
//
// A save runs on the game's idle thread with every root parked. It pauses the VI, the timers, audio
// and the save writer (in that order), checks that the native heap is untouched, captures the ten
// sections in id order in one state operation on the graphics thread, ends the pauses in reverse
// order and replaces the slot file whole. Any failure leaves the slot file as it was. A restore takes
// the same pauses and, in one state operation, prepares every section in id order, and only when all
// succeeded commits them in id order and stages the saved roots: a refusal changes nothing.

#include <cstdint>
#include <filesystem>
#include <string>

#include "save_states/rendezvous.hpp"

namespace dwg::state {

inline constexpr const char* missing_directory_message = "Missing save-state directory";
inline constexpr const char* save_title = "Save state";
inline constexpr const char* restore_title = "Restore state";
inline constexpr const char* too_large_state_message = "Save state is larger than 1 GiB";
inline constexpr const char* busy_message = pause_busy_message;
inline constexpr const char* quit_during_save_message = "The game quit before the state was saved";
inline constexpr const char* state_folder_message = "Could not create the save-state folder";

// Slot files go to `folder`/states, which is created when the first save is written. Installs the
// save transaction into the rendezvous. Throws std::invalid_argument (missing_directory_message)
// for an empty path and std::logic_error once the game has started.
void initialize(const std::filesystem::path& folder);

// "states/<game id>-manual.state" or "-checkpoint.state" under the folder given to initialize.
// Throws std::logic_error before initialize.
std::filesystem::path slot_file(Slot slot);

// Asks for a save into the slot. False without a folder or while the game does not run (nothing
// noted), or while another request is pending (the notice says a save or restore is in progress).
bool save(Slot slot);

// Asks for a restore from the slot. Its file is read and checked first, on the calling thread: a
// missing or bad file is noted and nothing is armed. False without a folder, while the game does not
// run, while another request is pending, or for a refused file. Once a restore has succeeded, the
// audio phase the restored memory shows is reported to the console OS layer, as read by the audio
// activity link (links/audio_activity_link.hpp).
bool restore(Slot slot);

// Hands out the latest notice once: false when there is none. A request's own notice is handed out
// only once the request has ended (its game threads run again), so a new request may follow at once.
bool take_notification(std::string& title, std::string& message);

} // namespace dwg::state
