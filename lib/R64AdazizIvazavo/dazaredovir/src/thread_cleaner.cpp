#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "blocking_queue.hpp"
#include "dazaredovir/threads.hpp"
#include "recomp/game_status.hpp"
#include "thread_internal.hpp"

namespace dazaredovir {

namespace {

std::mutex active_thread_contexts_mutex;
std::vector<UltraThreadContext*> active_thread_contexts; // guarded by active_thread_contexts_mutex, creation order

// Ended guest threads waiting to be joined and freed; any number of producers, one consumer.
BlockingQueue<UltraThreadContext*> deleted_threads{192};

// Started and joined by the game-start / main thread only.
std::thread thread_cleaner_thread;
std::atomic<bool> thread_cleaner_stop_requested{false};

void thread_cleaner_func() {
    set_native_thread_name("Thread Cleaner");
    // Once the exit flag is set, a guest thread that is unwinding may still post the semaphore of
    // a context it read just before that context's thread ended; such contexts are freed only after
    // every guest thread has been joined.
    std::vector<std::unique_ptr<UltraThreadContext>> reaped_during_shutdown;
    for (;;) {
        UltraThreadContext* context = nullptr;
        if (deleted_threads.pop_for(context, std::chrono::milliseconds(10))) {
            context->host_thread.join();
            detail::unregister_context(context);
            if (recomp::exited.load()) {
                reaped_during_shutdown.emplace_back(context);
            } else {
                delete context;
            }
            continue;
        }
        if (thread_cleaner_stop_requested.load()) {
            std::lock_guard lock(active_thread_contexts_mutex);
            if (active_thread_contexts.empty()) {
                return;
            }
        }
    }
}

} // namespace

namespace detail {

bool register_context(UltraThreadContext* context) {
    std::lock_guard lock(active_thread_contexts_mutex);
    if (recomp::exited.load()) {
        return false;
    }
    active_thread_contexts.push_back(context);
    return true;
}

void unregister_context(UltraThreadContext* context) {
    std::lock_guard lock(active_thread_contexts_mutex);
    auto found = std::find(active_thread_contexts.begin(), active_thread_contexts.end(), context);
    if (found != active_thread_contexts.end()) {
        active_thread_contexts.erase(found);
    }
}

} // namespace detail

void cleanup_thread(UltraThreadContext* context) {
    // Only fails when memory is exhausted; the thread then stays unreaped rather than corrupt.
    deleted_threads.push(context);
}

void request_game_thread_shutdown() {
    std::lock_guard lock(active_thread_contexts_mutex);
    for (UltraThreadContext* context : active_thread_contexts) {
        context->running.signal();
    }
}

void init_thread_cleanup() {
    if (thread_cleaner_thread.joinable()) {
        throw std::logic_error("The thread cleaner is already running");
    }
    thread_cleaner_stop_requested.store(false);
    thread_cleaner_thread = std::thread(thread_cleaner_func);
}

void join_thread_cleaner_thread() {
    if (!thread_cleaner_thread.joinable()) {
        return;
    }
    thread_cleaner_stop_requested.store(true);
    request_game_thread_shutdown();
    thread_cleaner_thread.join();
}

namespace state {

std::vector<ThreadBinding> thread_bindings() {
    std::vector<ThreadBinding> bindings;
    {
        std::lock_guard lock(active_thread_contexts_mutex);
        bindings.reserve(active_thread_contexts.size());
        for (UltraThreadContext* context : active_thread_contexts) {
            bindings.push_back({context->thread, context->entry, context->arg, context->sp, context->id, context});
        }
    }
    std::stable_sort(bindings.begin(), bindings.end(),
                     [](const ThreadBinding& a, const ThreadBinding& b) { return a.thread < b.thread; });
    return bindings;
}

} // namespace state

} // namespace dazaredovir
