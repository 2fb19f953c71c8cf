#include "game_hooks/fatal_exit.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

namespace dwg::game_hooks {

namespace {

struct LastFlush {
    void (*flush)() = nullptr;
    std::chrono::milliseconds bound{0};
};

std::mutex last_flush_mutex;
LastFlush last_flush; // guarded by last_flush_mutex

// Set by the first fatal exit that reaches the last flush.
std::atomic<bool> flush_claimed{false};

// What the flush thread and the exiting thread share; the thread keeps it alive if abandoned.
struct FlushRun {
    std::mutex mutex;
    std::condition_variable finished_changed;
    bool finished = false; // guarded by mutex
};

void run_bounded(const LastFlush& last) {
    auto run = std::make_shared<FlushRun>();
    try {
        std::thread([run, flush = last.flush] {
            flush();
            std::lock_guard lock(run->mutex);
            run->finished = true;
            run->finished_changed.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return; // no thread to run it on: exit without the flush rather than risk blocking
    }
    std::unique_lock lock(run->mutex);
    run->finished_changed.wait_for(lock, last.bound, [&] { return run->finished; });
}

} // namespace

void set_fatal_exit_flush(void (*flush)(), std::chrono::milliseconds bound) {
    std::lock_guard lock(last_flush_mutex);
    last_flush = {flush, bound};
}

void fatal_exit(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
    std::fflush(stderr);

    LastFlush last;
    {
        std::lock_guard lock(last_flush_mutex);
        last = last_flush;
    }
    if (last.flush != nullptr && !flush_claimed.exchange(true)) {
        run_bounded(last);
    }
    std::fflush(nullptr);
    std::_Exit(1);
}

} // namespace dwg::game_hooks
