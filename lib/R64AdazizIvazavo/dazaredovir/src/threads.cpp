#include "dazaredovir/threads.hpp"

#include <sys/prctl.h>

#include <memory>
#include <stdexcept>

#include "dazaredovir/message_queues.hpp"
#include "recomp/game_status.hpp"
#include "recomp/thread_function.hpp"
#include "thread_internal.hpp"

namespace dazaredovir {

namespace {

thread_local PTR_OSThread thread_self = 0;
thread_local bool is_game_thread_flag = false;

// Installed once before start-up; read by every guest thread as it names itself.
std::atomic<std::string (*)(const OSThread*)> game_thread_name_callback{nullptr};
std::atomic<void (*)(uint8_t*)> state_idle_callback{nullptr};

// A thread argument of 0 names the calling guest thread.
PTR_OSThread resolve_thread(PTR_OSThread t) {
    PTR_OSThread target = t == 0 ? thread_self : t;
    if (target == 0) {
        throw std::logic_error("A thread call named the calling thread outside a guest thread");
    }
    return target;
}

uint64_t sign_extend(uint32_t value) {
    return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(value)));
}

// The context of the calling guest thread, read from its record.
UltraThreadContext* own_context(uint8_t* rdram) {
    UltraThreadContext* self = thread_self == 0 ? nullptr : detail::load_context(thread_record(rdram, thread_self));
    if (self == nullptr) {
        throw std::logic_error("A scheduler wait was called outside a live guest thread");
    }
    return self;
}

void post_running(uint8_t* rdram, PTR_OSThread t) {
    UltraThreadContext* target = detail::load_context(thread_record(rdram, t));
    if (target == nullptr) {
        return; // ended during shutdown; there is nobody to wake
    }
    if (target->scheduling_trace.load(std::memory_order_relaxed)) {
        target->resume_requested_at = detail::system_now_ns();
    }
    target->running.signal();
}

void thread_func(uint8_t* rdram, PTR_OSThread t, uint32_t entry, uint32_t arg, UltraThreadContext* self) {
    thread_self = t;
    is_game_thread_flag = true;
    OSThread* record = thread_record(rdram, t);
    set_native_thread_name(threads::get_game_thread_name(record));

    self->initialized.signal();
    // The creator stores our handle before letting us go, so the cleaner can always join us.
    self->start_permitted.wait();

    try {
        detail::wait_for_resumed(rdram, self);
        recomp::run_thread_function(rdram, sign_extend(entry), sign_extend(static_cast<uint32_t>(record->sp)),
                                    sign_extend(arg));
    } catch (const thread_terminated&) {
        // Shutdown, or destroyed: end quietly.
    }

    if (detail::load_context(record) == self) {
        detail::store_context(record, nullptr);
        if (!recomp::exited.load()) {
            run_next_thread(rdram);
        }
    }
    cleanup_thread(self);
}

} // namespace

namespace detail {

void wait_for_resumed(uint8_t* rdram, UltraThreadContext* self) {
    self->running.wait();
    if (recomp::exited.load()) {
        throw thread_terminated{};
    }
    if (self->scheduling_trace.load(std::memory_order_relaxed)) {
        self->resumed_at = system_now_ns();
    }
    if (load_context(thread_record(rdram, self->thread)) != self) {
        throw thread_terminated{}; // destroyed while it waited
    }
}

} // namespace detail

void schedule_running_thread(uint8_t* rdram, PTR_OSThread t) {
    thread_queue_insert(rdram, running_queue, t);
    thread_record(rdram, t)->state = OS_STATE_QUEUED;
}

void check_running_queue(uint8_t* rdram) {
    if (thread_self == 0 || thread_queue_empty(rdram, running_queue)) {
        return; // the game-start thread is never pre-empted: it is not a guest thread
    }
    OSThread* self = thread_record(rdram, thread_self);
    if (thread_record(rdram, thread_queue_peek(rdram, running_queue))->priority <= self->priority) {
        return; // an equal priority never pre-empts
    }
    PTR_OSThread next = thread_queue_pop(rdram, running_queue);
    thread_queue_insert(rdram, running_queue, thread_self);
    self->state = OS_STATE_QUEUED;
    resume_thread_and_wait(rdram, next);
}

void run_next_thread(uint8_t* rdram) {
    if (thread_queue_empty(rdram, running_queue)) {
        throw std::runtime_error("No threads left to run!\n");
    }
    post_running(rdram, thread_queue_pop(rdram, running_queue));
}

void run_next_thread_and_wait(uint8_t* rdram) {
    UltraThreadContext* self = own_context(rdram);
    run_next_thread(rdram);
    detail::wait_for_resumed(rdram, self);
}

void resume_thread_and_wait(uint8_t* rdram, PTR_OSThread t) {
    UltraThreadContext* self = own_context(rdram);
    post_running(rdram, t);
    detail::wait_for_resumed(rdram, self);
}

void swap_to_thread(uint8_t* rdram, PTR_OSThread t) {
    schedule_running_thread(rdram, thread_self);
    resume_thread_and_wait(rdram, t);
}

void resume_thread(uint8_t* rdram, PTR_OSThread t) {
    post_running(rdram, t);
}

PTR_OSThread this_thread() {
    return thread_self;
}

bool is_game_thread() {
    return is_game_thread_flag;
}

void set_main_thread() {
    is_game_thread_flag = true;
}

void throw_if_exiting() {
    if (recomp::exited.load()) {
        throw thread_terminated{};
    }
}

void set_native_thread_name(const std::string& name) {
    prctl(PR_SET_NAME, name.c_str()); // the kernel keeps the first 15 bytes
}

void set_native_thread_priority(ThreadPriority) {}

namespace threads {

void set_callbacks(const callbacks_t& callbacks) {
    game_thread_name_callback.store(callbacks.game_thread_name);
}

std::string get_game_thread_name(const OSThread* thread) {
    if (auto* callback = game_thread_name_callback.load()) {
        return callback(thread);
    }
    return "Game Thread " + std::to_string(thread->id);
}

void set_state_idle_callback(void (*callback)(uint8_t* rdram)) {
    state_idle_callback.store(callback);
}

void state_idle_checkpoint(uint8_t* rdram) {
    if (auto* callback = state_idle_callback.load()) {
        callback(rdram);
    }
}

} // namespace threads

} // namespace dazaredovir

using namespace dazaredovir;

extern "C" void osCreateThread(uint8_t* rdram, PTR_OSThread t, OSId id, uint32_t entry, uint32_t arg, uint32_t sp,
                               OSPri pri) {
    throw_if_exiting();
    OSThread* record = thread_record(rdram, t);
    record->priority = pri;
    record->id = id;
    record->state = OS_STATE_STOPPED;
    record->next = 0;
    record->queue = 0;
    record->sp = static_cast<int32_t>(sp - 16);

    auto context = std::make_unique<UltraThreadContext>();
    context->thread = t;
    context->entry = entry;
    context->arg = arg;
    context->sp = sp - 16;
    context->id = id;

    if (!detail::register_context(context.get())) {
        throw thread_terminated{};
    }
    detail::store_context(record, context.get());
    try {
        context->host_thread = std::thread(thread_func, rdram, t, entry, arg, context.get());
    } catch (...) {
        detail::store_context(record, nullptr);
        detail::unregister_context(context.get());
        throw;
    }
    UltraThreadContext* started = context.release(); // the cleaner frees it once the thread ends
    started->initialized.wait();
    started->start_permitted.signal();
}

extern "C" void osStartThread(uint8_t* rdram, PTR_OSThread t) {
    if (this_thread() != 0) {
        schedule_running_thread(rdram, t);
        check_running_queue(rdram);
        return;
    }
    // The game-start thread releases the first guest thread directly and carries on.
    thread_record(rdram, t)->state = OS_STATE_QUEUED;
    resume_thread(rdram, t);
}

extern "C" void osStopThread(uint8_t* rdram, PTR_OSThread t) {
    if (t == 0 || t == this_thread()) {
        run_next_thread_and_wait(rdram);
    }
}

extern "C" void osDestroyThread(uint8_t* rdram, PTR_OSThread t) {
    if (t == 0 || t == this_thread()) {
        throw thread_terminated{}; // the thread body runs the successor
    }
    OSThread* record = thread_record(rdram, t);
    if (record->state != OS_STATE_STOPPED && record->queue != 0) {
        thread_queue_remove(rdram, record->queue, t);
    }
    if (UltraThreadContext* context = detail::load_context(record)) {
        detail::store_context(record, nullptr);
        context->running.signal(); // it wakes, finds itself destroyed and ends
    }
}

extern "C" void osSetThreadPri(uint8_t* rdram, PTR_OSThread t, OSPri pri) {
    PTR_OSThread target = resolve_thread(t);
    OSThread* record = thread_record(rdram, target);
    if (record->priority == pri) {
        return;
    }
    record->priority = pri;
    if (t != 0 && t != this_thread() && record->state != OS_STATE_STOPPED && record->queue != 0) {
        uint32_t queue = record->queue;
        thread_queue_remove(rdram, queue, t);
        thread_queue_insert(rdram, queue, t);
    }
    check_running_queue(rdram);
}

extern "C" OSPri osGetThreadPri(uint8_t* rdram, PTR_OSThread t) {
    return thread_record(rdram, resolve_thread(t))->priority;
}

extern "C" OSId osGetThreadId(uint8_t* rdram, PTR_OSThread t) {
    return thread_record(rdram, resolve_thread(t))->id;
}

extern "C" void pause_self(uint8_t* rdram) {
    for (;;) {
        threads::state_idle_checkpoint(rdram);
        wait_for_external_message(rdram);
        check_running_queue(rdram);
    }
}

extern "C" void yield_self(uint8_t* rdram) {
    wait_for_external_message(rdram);
    check_running_queue(rdram);
}

extern "C" void yield_self_1ms(uint8_t* rdram) {
    wait_for_external_message_timed(rdram, 1);
    check_running_queue(rdram);
}
