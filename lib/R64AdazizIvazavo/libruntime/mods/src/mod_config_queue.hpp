#pragma once

// The saver's queue: many producers, the saver thread the only consumer; the items of one producer
// are taken in the order they were pushed, and a taker blocks while the queue is empty.

#include "recomp/mods/mod_registry.hpp"

#include <concurrentqueue/blockingconcurrentqueue.h>

namespace recomp::mods {

class ModConfigQueue {
public:
    void push(ModConfigQueueItem item) { queue_.enqueue(std::move(item)); }

    void take(ModConfigQueueItem& item) { queue_.wait_dequeue(item); }

    // False when nothing arrived within `timeout` (zero: only what is there already).
    bool take_within(ModConfigQueueItem& item, std::chrono::steady_clock::duration timeout) {
        return queue_.wait_dequeue_timed(item, std::chrono::duration_cast<std::chrono::microseconds>(timeout));
    }

    size_t size_approx() const { return queue_.size_approx(); }

private:
    moodycamel::BlockingConcurrentQueue<ModConfigQueueItem> queue_;
};

} // namespace recomp::mods
