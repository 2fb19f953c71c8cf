#include "vorezadi/ui_events.hpp"

#include "vorezadi/frame_requests.hpp"

#include <concurrentqueue/concurrentqueue.h>

namespace vorezadi {

namespace {

// Lock-free, multi-producer; only the present thread dequeues.
moodycamel::ConcurrentQueue<SDL_Event>& ui_event_queue() {
    static moodycamel::ConcurrentQueue<SDL_Event> queue;
    return queue;
}

} // namespace

void queue_event(const SDL_Event& event) {
    (void)ui_event_queue().enqueue(event);
    request_frame();
}

bool try_deque_event(SDL_Event& event) { return ui_event_queue().try_dequeue(event); }

} // namespace vorezadi
