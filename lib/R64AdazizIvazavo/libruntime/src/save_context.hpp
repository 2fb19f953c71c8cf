#pragma once

// The process-wide save media state shared by the buffer accesses, the save writer, the save-state
// pause and the FlashRAM entry points.

#include "recomp/lightweight_semaphore.hpp"
#include "recomp/save.hpp"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

namespace recomp::save_detail {

using Semaphore = moodycamel::LightweightSemaphore;

struct SaveContext {
    // Contents guarded by save_buffer_mutex. The size changes only in init_saving and in a save-state
    // commit, while no guest thread runs and the writer is parked, so range checks read it unlocked.
    std::vector<uint8_t> save_buffer;
    std::mutex save_buffer_mutex;

    // Started and joined under save_state_mutex.
    std::thread saving_thread;

    std::filesystem::path save_file_path; // guarded by save_path_mutex
    std::mutex save_path_mutex;

    Semaphore write_signal; // one count per buffer change
    Semaphore swap_request; // a file swap is waiting
    Semaphore swap_ready;   // the writer has flushed and waits for the swap
    Semaphore swap_done;    // the swap is over; the writer may go on
};

SaveContext& save_context();

// Throws std::invalid_argument unless the subfolder is empty or one plain path component and the
// name is one plain path component.
void check_save_file_names(const std::u8string& subfolder, const std::u8string& name);

// Writer state, guarded by save_state_mutex and announced through save_state_cv.
struct WriterState {
    bool running = false;         // set when the writer starts, cleared when it ends
    bool parked = false;          // parked for a save-state pause
    bool pause_requested = false;
    bool write_succeeded = true;  // result of the writer's last file write
};

extern std::mutex save_state_mutex;
extern std::condition_variable save_state_cv;
extern WriterState writer_state; // guarded by save_state_mutex
// The outermost save lock: file swaps and save-state pauses, taken before save_state_mutex.
extern std::mutex save_operation_mutex;

// Tests: runs on the writer each time it sees a save-state pause request, before it parks (a quit
// made there ends the writer instead). nullptr for none.
void set_writer_before_park_hook_for_testing(void (*hook)());

// The page being written to FlashRAM, in guest byte order. Touched only by the running guest thread
// and by a save-state transaction while every guest thread is stopped.
extern std::array<uint8_t, state::flash_write_buffer_size> flash_write_buffer;

} // namespace recomp::save_detail
