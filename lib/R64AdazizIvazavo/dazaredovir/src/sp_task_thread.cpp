#include <cstdio>

#include "dazaredovir/error_handling.hpp"
#include "events_internal.hpp"

namespace dazaredovir::detail {

void task_thread_func(uint8_t* rdram, LightweightSemaphore* started) {
    set_native_thread_name("SP Task Thread");
    set_native_thread_priority(ThreadPriority::Normal);
    started->signal();

    for (;;) {
        std::optional<RspTaskAction> action;
        events_context.sp_task_queue.pop(action);
        if (!action) {
            return;
        }
        if (!rsp::run_task(rdram, &action->task)) {
            std::fprintf(stderr, "Failed to execute task type: %u\n", action->task.type);
            std::fflush(stderr);
            error_handling::quick_exit("lib/R64AdazizIvazavo/dazaredovir/src/events", 409, "task_thread_func", 1);
        }
        complete_audio_task(action->generation);
    }
}

} // namespace dazaredovir::detail
