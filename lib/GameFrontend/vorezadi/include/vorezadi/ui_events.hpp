#pragma once

// SDL events for the UI: any thread queues a copy (in practice the main thread's SDL event filter),
// and the per-frame driver takes them on the present thread. Producers never block and take no
// lock; each producer's events come out in the order it queued them.

#include <SDL_events.h>

namespace vorezadi {

// Any thread. An event the queue cannot take (an allocation failed) is dropped.
void queue_event(const SDL_Event& event);

// The single consumer (the present thread, or a self test): takes the oldest queued event into
// `event`; false, leaving it untouched, when the queue is empty.
bool try_deque_event(SDL_Event& event);

} // namespace vorezadi
