// The save writer: one thread that folds the write signals of a burst into one write of the whole
// save buffer, acknowledges file swaps and parks for save-state pauses.
#include "recomp/game_status.hpp"
#include "save_context.hpp"

#include "dazaredovir/threads.hpp"

#include <atomic>
#include <chrono>
#include <exception>

namespace recomp::save_detail {

std::mutex save_state_mutex;
std::condition_variable save_state_cv;
WriterState writer_state;
std::mutex save_operation_mutex;

namespace {
std::atomic<void (*)()> before_park_hook{nullptr};
} // namespace

void set_writer_before_park_hook_for_testing(void (*hook)()) {
    before_park_hook.store(hook);
}

} // namespace recomp::save_detail

namespace {

using namespace recomp::save_detail;

// A steady stream of changes still reaches the file at least once every this many changes.
constexpr int signals_per_cycle = 129;
// A burst ends when no change came for this long.
constexpr int64_t gather_timeout_us = 10'000;
constexpr auto parked_poll = std::chrono::milliseconds(10);

int take_waiting_signals() {
    int taken = 0;
    while (save_context().write_signal.tryWait()) {
        taken++;
    }
    return taken;
}

void write_and_record() {
    bool succeeded = recomp::update_save_file();
    std::lock_guard lock{save_state_mutex};
    writer_state.write_succeeded = succeeded;
}

bool last_write_failed() {
    std::lock_guard lock{save_state_mutex};
    return !writer_state.write_succeeded;
}

bool pause_requested() {
    std::lock_guard lock{save_state_mutex};
    return writer_state.pause_requested;
}

void park_until_released() {
    // Everything the game wrote so far is in the file before a save state looks at it.
    if (take_waiting_signals() > 0) {
        write_and_record();
    }
    std::unique_lock lock{save_state_mutex};
    writer_state.parked = true;
    save_state_cv.notify_all();
    // The exit flag is not announced through the condition variable, hence the bounded waits.
    while (writer_state.pause_requested && !recomp::exited.load()) {
        save_state_cv.wait_for(lock, parked_poll);
    }
    writer_state.parked = false;
    save_state_cv.notify_all();
}

void saving_thread_func() {
    dazaredovir::set_native_thread_name("Save Writer");
    auto& context = save_context();
    for (;;) {
        if (recomp::exited.load()) {
            // A save made just before quitting is written too, and a failed write gets one more try.
            if (take_waiting_signals() > 0 || last_write_failed()) {
                write_and_record();
            }
            std::lock_guard lock{save_state_mutex};
            writer_state.running = false;
            save_state_cv.notify_all();
            return;
        }

        int taken = 0;
        while (taken < signals_per_cycle && context.write_signal.wait(gather_timeout_us)) {
            taken++;
        }
        if (taken > 0) {
            write_and_record();
        }

        if (context.swap_request.tryWait()) {
            // Changes that came after the gathering still belong to the old file.
            if (take_waiting_signals() > 0) {
                write_and_record();
            }
            context.swap_ready.signal();
            // Neither the path nor the buffer may be written while the swap replaces them.
            context.swap_done.wait();
        }

        if (pause_requested()) {
            if (void (*hook)() = before_park_hook.load()) {
                hook();
            }
            // A quit that came first ends the writer at the loop's top: the pause gets no parked writer.
            if (!recomp::exited.load()) {
                park_until_released();
            }
        }
    }
}

// Waits until the writer acknowledges a swap request; false when no writer runs to do so (the
// request is then withdrawn).
bool wait_for_swap_ready() {
    auto& context = save_context();
    for (;;) {
        if (context.swap_ready.wait(gather_timeout_us)) {
            return true;
        }
        bool running;
        {
            std::lock_guard lock{save_state_mutex};
            running = writer_state.running;
        }
        // A writer that took the request acknowledges it before it can end, so a stopped writer
        // left the request in place.
        if (!running && context.swap_request.tryWait()) {
            return false;
        }
    }
}

} // namespace

namespace dazaredovir {

void init_saving(uint8_t*) {
    auto& context = save_context();
    recomp::set_save_file_path(u8"", recomp::current_game_id());
    {
        std::lock_guard lock{context.save_buffer_mutex};
        context.save_buffer.assign(recomp::get_save_size(recomp::get_save_type()), 0);
    }
    recomp::read_save_file();

    std::lock_guard lock{save_state_mutex};
    if (context.saving_thread.joinable()) {
        std::terminate(); // one writer per process
    }
    writer_state.write_succeeded = true;
    writer_state.running = true;
    try {
        context.saving_thread = std::thread{saving_thread_func};
    } catch (...) {
        writer_state.running = false;
        throw;
    }
}

void change_save_file(const std::u8string& subfolder, const std::u8string& name) {
    // Bad names are refused before anything is touched.
    check_save_file_names(subfolder, name);
    std::lock_guard operation{save_operation_mutex};
    auto& context = save_context();
    context.swap_request.signal();
    if (!wait_for_swap_ready()) {
        // No writer: the pending changes go to the old file from here.
        if (take_waiting_signals() > 0) {
            write_and_record();
        }
        recomp::set_save_file_path(subfolder, name);
        recomp::read_save_file();
        return;
    }
    struct ReleaseWriter {
        ~ReleaseWriter() { save_context().swap_done.signal(); }
    } release_writer;
    recomp::set_save_file_path(subfolder, name);
    recomp::read_save_file();
}

std::filesystem::path get_save_file_path() {
    auto& context = save_context();
    std::lock_guard lock{context.save_path_mutex};
    return context.save_file_path;
}

void join_saving_thread() {
    auto& context = save_context();
    std::thread writer;
    {
        std::lock_guard lock{save_state_mutex};
        writer = std::move(context.saving_thread);
    }
    if (!writer.joinable()) {
        return;
    }
    writer.join();
    // A change that raced the writer's last look still reaches the file.
    if (take_waiting_signals() > 0) {
        write_and_record();
    }
}

} // namespace dazaredovir
