#pragma once

// Guest threads: every guest thread runs on a native thread of its own, and exactly one of them
// executes guest code at any moment. The scheduler's data lives in guest memory where the game
// expects it (thread records and the queues threaded through their `next` fields); the host keeps
// one UltraThreadContext per guest thread with the native thread and the semaphores through which
// the running thread hands the processor to the next one.
//
// Guest memory is the host's view: 32-bit words in host byte order, halfwords at offset XOR 2, and
// guest address A at offset A - 0x80000000 of the block.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "recomp/lightweight_semaphore.hpp"

namespace dazaredovir {

using PTR_OSThread = uint32_t; // guest address of an OSThread
using OSPri = int32_t;
using OSId = int32_t;

enum OSThreadState : uint16_t {
    OS_STATE_STOPPED = 0,
    OS_STATE_QUEUED = 1,
    OS_STATE_RUNNING = 2,
    OS_STATE_BLOCKED = 3,
};

struct UltraThreadContext;

// The guest thread record, 48 bytes. `flags` and `state` are swapped so that the guest, which
// addresses halfwords at offset XOR 2, sees `state` at 16 and `flags` at 18.
struct OSThread_t {
    uint32_t next;     // next thread in the queue this one is in; 0 at the end
    OSPri priority;    // larger runs first
    uint32_t queue;    // 0xFFFFFFFF: running queue; a head word's guest address; 0: no queue
    uint32_t pad2;
    uint16_t flags;
    uint16_t state;    // written only as 0 (created) and 1 (started or queued)
    OSId id;
    int32_t pad3;
    int32_t pad4;
    UltraThreadContext* context; // host pointer; null once the thread has ended or been destroyed
    int32_t sp;        // initial stack pointer handed to the entry function
    int32_t pad5;
};
using OSThread = OSThread_t;

static_assert(sizeof(OSThread) == 48);
static_assert(offsetof(OSThread, queue) == 8);
static_assert(offsetof(OSThread, state) == 18);
static_assert(offsetof(OSThread, id) == 20);
static_assert(offsetof(OSThread, context) == 32);
static_assert(offsetof(OSThread, sp) == 40);

// The queue argument naming the running queue.
inline constexpr uint32_t running_queue = 0xFFFFFFFFu;

using LightweightSemaphore = moodycamel::LightweightSemaphore;

// One per guest thread; allocated by osCreateThread, freed by the thread cleaner.
struct UltraThreadContext {
    uint32_t thread = 0; // guest address of the OSThread
    uint32_t entry = 0;
    uint32_t arg = 0;
    uint32_t sp = 0;
    int32_t id = 0;
    std::thread host_thread;
    LightweightSemaphore running{0, 10000};         // posted to let this thread run
    LightweightSemaphore initialized{0, 10000};     // posted once the native thread has named itself
    LightweightSemaphore start_permitted{0, 10000}; // posted once the handle above is stored
    // When true the timing fields below are kept. They belong to the one running guest thread:
    // written by whoever hands the processor to this thread, read by this thread once it runs.
    std::atomic<bool> scheduling_trace{false};
    uint64_t wake_enqueued_at = 0;    // system-clock ns; 0 for a guest-to-guest message
    uint64_t wake_delivered_at = 0;   // system-clock ns; 0 for a guest-to-guest message
    uint64_t woken_at = 0;            // when the waking message went into the queue
    uint64_t resume_requested_at = 0; // when another thread last posted `running`
    uint64_t resumed_at = 0;          // when this thread last returned from its wait
    uint32_t wake_queue = 0;
    uint32_t wake_message = 0;
};

// Ends a guest thread (and the runtime waits of other components) once shutdown has begun, and a
// thread that was destroyed while it waited. Carries no message.
class thread_terminated : public std::exception {};

// Scheduling hints for host threads; they have no effect on this platform.
enum class ThreadPriority : int32_t {
    Low = 0,
    Normal = 1,
    High = 2,
    VeryHigh = 3,
    Critical = 4,
};

// Guest memory helpers: guest address -> host pointer.
inline uint8_t* guest_ptr(uint8_t* rdram, uint32_t address) {
    return rdram + static_cast<int64_t>(static_cast<int32_t>(address)) + 0x80000000ll;
}
inline OSThread* thread_record(uint8_t* rdram, PTR_OSThread t) {
    return reinterpret_cast<OSThread*>(guest_ptr(rdram, t));
}

// Thread queues: `queue` is running_queue or the guest address of a head word. Ordered by priority,
// a newcomer going ahead of threads of equal priority.
void thread_queue_insert(uint8_t* rdram, uint32_t queue, PTR_OSThread t);
PTR_OSThread thread_queue_pop(uint8_t* rdram, uint32_t queue); // the caller checks emptiness first
bool thread_queue_remove(uint8_t* rdram, uint32_t queue, PTR_OSThread t);
bool thread_queue_empty(uint8_t* rdram, uint32_t queue);
PTR_OSThread thread_queue_peek(uint8_t* rdram, uint32_t queue);

// Scheduler operations, called by the one running guest thread only.
void schedule_running_thread(uint8_t* rdram, PTR_OSThread t);
void check_running_queue(uint8_t* rdram);
void run_next_thread_and_wait(uint8_t* rdram);
void resume_thread_and_wait(uint8_t* rdram, PTR_OSThread t);
void swap_to_thread(uint8_t* rdram, PTR_OSThread t);
void resume_thread(uint8_t* rdram, PTR_OSThread t);
// Throws std::runtime_error "No threads left to run!\n" when the running queue is empty.
void run_next_thread(uint8_t* rdram);

PTR_OSThread this_thread();
bool is_game_thread();
// Marks the calling native thread (the game-start thread) as a game thread.
void set_main_thread();
void throw_if_exiting();
// Posts `running` of every live context so that waiting guest threads notice the exit flag.
void request_game_thread_shutdown();
void init_thread_cleanup();
void join_thread_cleaner_thread();
void cleanup_thread(UltraThreadContext* context);

void set_native_thread_name(const std::string& name);
void set_native_thread_priority(ThreadPriority priority);

namespace threads {

struct callbacks_t {
    // The native name of a guest thread, given the host pointer of its record; may be null.
    std::string (*game_thread_name)(const OSThread* thread);
};

void set_callbacks(const callbacks_t& callbacks);
std::string get_game_thread_name(const OSThread* thread);
void set_state_idle_callback(void (*callback)(uint8_t* rdram));
void state_idle_checkpoint(uint8_t* rdram);

} // namespace threads

namespace state {

struct ThreadBinding {
    uint32_t thread;
    uint32_t entry;
    uint32_t arg;
    uint32_t sp;
    int32_t id;
    UltraThreadContext* context;
};

// The live guest threads, sorted by record address.
std::vector<ThreadBinding> thread_bindings();

} // namespace state

} // namespace dazaredovir

// Guest thread calls, exported under their plain names for the game module.
extern "C" {
void osCreateThread(uint8_t* rdram, dazaredovir::PTR_OSThread t, dazaredovir::OSId id, uint32_t entry, uint32_t arg,
                    uint32_t sp, dazaredovir::OSPri pri);
void osStartThread(uint8_t* rdram, dazaredovir::PTR_OSThread t);
void osStopThread(uint8_t* rdram, dazaredovir::PTR_OSThread t);
void osDestroyThread(uint8_t* rdram, dazaredovir::PTR_OSThread t);
void osSetThreadPri(uint8_t* rdram, dazaredovir::PTR_OSThread t, dazaredovir::OSPri pri);
dazaredovir::OSPri osGetThreadPri(uint8_t* rdram, dazaredovir::PTR_OSThread t);
dazaredovir::OSId osGetThreadId(uint8_t* rdram, dazaredovir::PTR_OSThread t);
// The idle loop of the game; never returns (ends by thread_terminated at shutdown).
[[noreturn]] void pause_self(uint8_t* rdram);
// Waits for one external message (at most 1 ms for the second form), then runs the pre-emption check.
void yield_self(uint8_t* rdram);
void yield_self_1ms(uint8_t* rdram);
}
