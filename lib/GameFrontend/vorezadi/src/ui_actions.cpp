#include "vorezadi/ui_actions.hpp"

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

} // namespace

void queue_ui_action(std::function<void()> action) {
    if (!ui_action_queue().enqueue(std::move(action))) {
        throw std::runtime_error("Cannot queue UI action");
    }
}

int run_ui_actions() {
    int ran = 0;
    std::function<void()> action;
    while (ui_action_queue().try_dequeue(action)) {
        std::function<void()> current = std::move(action);
        action = nullptr;
        ++ran;
        current();
    }
    return ran;
}

} // namespace vorezadi
