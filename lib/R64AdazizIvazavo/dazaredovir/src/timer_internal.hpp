#pragma once

namespace dazaredovir::detail {

// Test hook: the next pause request queues a shutdown request for the timer thread just ahead of
// its own, while it holds the submission lock. The thread then takes the shutdown first and answers
// the pause with thread_terminated: the order in which a pause meets the shutdown that scheduling
// alone gives only rarely.
void queue_shutdown_ahead_of_next_timer_pause();

} // namespace dazaredovir::detail
