#include "vorezadi/ui_actions.hpp"

#include "vorezadi/frame_requests.hpp"

#include <concurrentqueue/concurrentqueue.h>

#include <stdexcept>
#include <utility>

namespace vorezadi {

namespace {

// Lock-free, multi-producer; only the present thread dequeues.
moodycamel::ConcurrentQueue<std::function<void()>>& ui_action_queue() {
    static moodycamel::ConcurrentQueue<std::function<void()>> queue;
    return queue;
}

std::function<void()> ui_update_callback; // registered before the UI runs; called on the present thread

} // namespace

void queue_ui_action(std::function<void()> action) {
    if (!ui_action_queue().enqueue(std::move(action))) {
        throw std::runtime_error("Cannot queue UI action");
    }
    request_frame();
}

int run_ui_actions(const std::function<void(std::exception_ptr)>& failed) {
    int ran = 0;
    std::function<void()> action;
    while (ui_action_queue().try_dequeue(action)) {
        std::function<void()> current = std::move(action);
        action = nullptr;
        ++ran;
        try {
            current();
        } catch (...) {
            failed(std::current_exception());
        }
    }
    return ran;
}

int run_ui_actions() {
    // The failure leaves at once: the actions after it stay queued.
    return run_ui_actions([](std::exception_ptr failure) { std::rethrow_exception(failure); });
}

void register_ui_update_callback(std::function<void()> callback) { ui_update_callback = std::move(callback); }

void run_ui_update_callback() {
    if (ui_update_callback) {
        ui_update_callback();
    }
}

} // namespace vorezadi
