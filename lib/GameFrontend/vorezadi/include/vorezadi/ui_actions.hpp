#pragma once

// Work for the present thread: any thread queues a function, and the per-frame driver runs the
// queued functions there, once per frame, while it holds the UI state's lock. Producers never block
// and take no lock; each producer's functions run in the order it queued them.

#include <exception>
#include <functional>

namespace vorezadi {

// Any thread. Throws std::runtime_error "Cannot queue UI action" when the queue cannot take it.
void queue_ui_action(std::function<void()> action);

// Present thread (the single consumer): dequeues and calls the queued functions one at a time,
// including those queued meanwhile, until the queue is empty. An empty function throws
// std::bad_function_call; the functions after it stay queued. Returns how many ran.
int run_ui_actions();

// The same, but an action that throws (an empty one too) is handed to `failed` with its exception
// and the actions after it still run. Returns how many ran, the failed ones included.
int run_ui_actions(const std::function<void(std::exception_ptr)>& failed);

// The one function the driver runs every frame after the UI actions; replaces the previous one (an
// empty function removes it). Takes no lock: registered before the UI runs and cleared after it.
void register_ui_update_callback(std::function<void()> callback);
// Present thread: runs the registered function, if any; its exceptions pass to the caller.
void run_ui_update_callback();

} // namespace vorezadi
