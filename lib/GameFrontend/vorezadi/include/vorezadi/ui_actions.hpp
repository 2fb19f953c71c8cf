#pragma once

// Work for the present thread: any thread queues a function, and the per-frame driver runs the
// queued functions there, once per frame, while it holds the UI state's lock. Producers never block
// and take no lock; each producer's functions run in the order it queued them.

#include <functional>

namespace vorezadi {

// Any thread. Throws std::runtime_error "Cannot queue UI action" when the queue cannot take it.
void queue_ui_action(std::function<void()> action);

// Present thread (the single consumer): dequeues and calls the queued functions one at a time,
// including those queued meanwhile, until the queue is empty. An empty function throws
// std::bad_function_call; the functions after it stay queued. Returns how many ran.
int run_ui_actions();

} // namespace vorezadi
