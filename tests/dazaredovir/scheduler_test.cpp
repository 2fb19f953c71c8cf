// Guest threads on native threads: queue order, pre-emption, start/stop/destroy/priority, thread
// names, bindings and shutdown. Each scenario plays the game-start thread in a child process.

#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <csignal>
#include <stdexcept>

#include "guest_world.hpp"
#include "recomp/game_status.hpp"
#include "recomp/start.hpp"

namespace {

using namespace dazaredovir;
using guest_test::GuestMemory;
using guest_test::trace;

// Thread records.
constexpr uint32_t t_idle = 0x80100000;
constexpr uint32_t t_main = 0x80100100;
constexpr uint32_t t_a = 0x80100200;
constexpr uint32_t t_b = 0x80100300;
constexpr uint32_t t_c = 0x80100400;
constexpr uint32_t t_d = 0x80100500;
constexpr uint32_t t_e = 0x80100600;
// Message queues and their rings.
constexpr uint32_t q_one = 0x80200000;
constexpr uint32_t q_two = 0x80200020;
constexpr uint32_t q_never = 0x80200040;
constexpr uint32_t ring_one = 0x80300000;
constexpr uint32_t ring_two = 0x80300100;
constexpr uint32_t ring_never = 0x80300200;
constexpr uint32_t out_word = 0x80400000;
constexpr uint32_t stack_top = 0x80600000;

// Guest function addresses.
constexpr uint32_t f_idle = 0x80001000;
constexpr uint32_t f_main = 0x80001010;
constexpr uint32_t f_a = 0x80001020;
constexpr uint32_t f_b = 0x80001030;
constexpr uint32_t f_c = 0x80001040;
constexpr uint32_t f_d = 0x80001050;
constexpr uint32_t f_e = 0x80001060;

template <typename Body>
void counted(Body body) {
    try {
        body();
    } catch (const thread_terminated&) {
        guest_test::terminated.fetch_add(1);
        throw;
    }
}

std::string queue_text(uint8_t* rdram) {
    return "queue=" + guest_test::running_queue_names(rdram);
}

// Blocks the calling guest thread for good on a queue nobody sends to.
void block_forever(uint8_t* rdram) {
    osCreateMesgQueue(rdram, q_never, ring_never, 1);
    osRecvMesg(rdram, q_never, 0, OS_MESG_BLOCK);
}

void idle_entry(uint8_t* rdram, recomp_context*) {
    counted([&] { pause_self(rdram); });
}

void name_all() {
    guest_test::name_thread(t_idle, "idle");
    guest_test::name_thread(t_main, "M");
    guest_test::name_thread(t_a, "A");
    guest_test::name_thread(t_b, "B");
    guest_test::name_thread(t_c, "C");
    guest_test::name_thread(t_d, "D");
    guest_test::name_thread(t_e, "E");
}

// The game-start thread's part of most scenarios: an idle thread and a main thread M of priority
// 10 running `main_entry`; waits until every guest thread but idle is blocked.
void boot(GuestMemory& memory, recomp_func_t* main_entry) {
    name_all();
    guest_test::register_function(f_idle, idle_entry);
    guest_test::register_function(f_main, main_entry);
    osCreateThread(memory.rdram(), t_idle, 1, f_idle, 0, stack_top, 0);
    osCreateThread(memory.rdram(), t_main, 3, f_main, 0, stack_top - 0x1000, 10);
    threads::set_state_idle_callback(guest_test::post_idle_reached);
    osStartThread(memory.rdram(), t_main); // from the game-start thread: released directly
    guest_test::idle_reached().acquire();
}

void expect_clean_end(const guest_test::ScenarioResult& result) {
    EXPECT_TRUE(result.child.exited) << "signal " << result.child.status << "\n" << result.child.err;
    EXPECT_EQ(result.child.status, 0) << result.child.err;
    EXPECT_EQ(result.failure, "");
    EXPECT_EQ(result.remaining, 0) << "every context is reaped";
    EXPECT_EQ(result.child.out.find("leaks found"), std::string::npos) << result.child.err;
}

TEST(ThreadQueue, NewcomerGoesAheadOfEqualPriorities) {
    GuestMemory memory;
    uint8_t* rdram = memory.rdram();
    constexpr uint32_t head = 0x80500000;
    struct Entry {
        uint32_t address;
        int32_t priority;
        const char* name;
    };
    const Entry entries[] = {{0x80500100, 10, "10"}, {0x80500200, 5, "A"}, {0x80500300, 5, "B"}, {0x80500400, 1, "1"}};
    // Inserting in the order 1, B, A, 10 leaves 10, A, B, 1 (A came after B, so goes ahead of it).
    for (int i = 3; i >= 0; --i) {
        memory.thread(entries[i].address)->priority = entries[i].priority;
        thread_queue_insert(rdram, head, entries[i].address);
        guest_test::name_thread(entries[i].address, entries[i].name);
    }
    EXPECT_EQ(guest_test::list_names(rdram, head), "10 A B 1");

    constexpr uint32_t newcomer = 0x80500500;
    memory.thread(newcomer)->priority = 5;
    guest_test::name_thread(newcomer, "new");
    thread_queue_insert(rdram, head, newcomer);
    EXPECT_EQ(guest_test::list_names(rdram, head), "10 new A B 1");
    EXPECT_EQ(memory.thread(newcomer)->queue, head);
    EXPECT_FALSE(thread_queue_empty(rdram, head));
    EXPECT_EQ(thread_queue_peek(rdram, head), 0x80500100u);

    // Remove from the middle and the end; a thread that is not queued is not found.
    EXPECT_TRUE(thread_queue_remove(rdram, head, 0x80500200));
    EXPECT_TRUE(thread_queue_remove(rdram, head, 0x80500400));
    EXPECT_FALSE(thread_queue_remove(rdram, head, 0x80500400));
    EXPECT_FALSE(thread_queue_remove(rdram, 0, 0x80500100)) << "queue 0 is no queue";
    EXPECT_EQ(guest_test::list_names(rdram, head), "10 new B");

    // Pop clears `queue` and leaves `next` as it was.
    EXPECT_EQ(thread_queue_pop(rdram, head), 0x80500100u);
    EXPECT_EQ(memory.thread(0x80500100)->queue, 0u);
    EXPECT_EQ(memory.thread(0x80500100)->next, newcomer);
    EXPECT_EQ(thread_queue_pop(rdram, head), newcomer);
    EXPECT_EQ(thread_queue_pop(rdram, head), 0x80500300u);
    EXPECT_TRUE(thread_queue_empty(rdram, head));
}

TEST(ThreadNames, DefaultNameUsesTheSignedIdAndTheSlotOverridesIt) {
    OSThread record{};
    const std::pair<int32_t, const char*> cases[] = {{5, "Game Thread 5"}, {-3, "Game Thread -3"}, {0, "Game Thread 0"}};
    for (const auto& [id, expected] : cases) {
        record.id = id;
        EXPECT_EQ(threads::get_game_thread_name(&record), expected);
    }
    threads::set_callbacks({[](const OSThread* t) { return "Audio " + std::to_string(t->id); }});
    record.id = 7;
    EXPECT_EQ(threads::get_game_thread_name(&record), "Audio 7");
    threads::set_callbacks({});
    EXPECT_EQ(threads::get_game_thread_name(&record), "Game Thread 7");
}

void preemption_main(uint8_t* rdram, recomp_context*) {
    counted([&] {
        osStartThread(rdram, t_idle); // lower priority: queued, no switch
        trace("M " + queue_text(rdram));

        osCreateThread(rdram, t_a, 4, f_a, 0, stack_top - 0x2000, 10);
        osStartThread(rdram, t_a); // equal priority never pre-empts
        trace("M " + queue_text(rdram));

        osCreateThread(rdram, t_b, 5, f_b, 0, stack_top - 0x3000, 11);
        osStartThread(rdram, t_b); // one higher: switches, M queued ahead of A
        trace("M back " + queue_text(rdram));

        osCreateThread(rdram, t_c, 6, f_c, 0, stack_top - 0x4000, 20);
        schedule_running_thread(rdram, t_c); // queued without a pre-emption check
        osSetThreadPri(rdram, 0, 10);        // unchanged: no check even with C waiting
        osSetThreadPri(rdram, t_c, 20);
        trace("M kept running " + queue_text(rdram));
        osSetThreadPri(rdram, 0, 9); // changed: C runs, then A (10), then M (9)
        trace("M back pri=" + std::to_string(osGetThreadPri(rdram, 0)) + " id=" + std::to_string(osGetThreadId(rdram, 0)));
        block_forever(rdram);
    });
}

TEST(Scheduling, PreemptionFollowsPriorityAndEqualPrioritiesNeverPreempt) {
    auto result = guest_test::run_scenario([](GuestMemory& memory) {
        guest_test::register_function(f_a, [](uint8_t*, recomp_context*) { trace("A runs"); });
        guest_test::register_function(f_b, [](uint8_t* rdram, recomp_context*) { trace("B " + queue_text(rdram)); });
        guest_test::register_function(f_c, [](uint8_t* rdram, recomp_context*) { trace("C " + queue_text(rdram)); });
        boot(memory, preemption_main);
    });
    EXPECT_EQ(result.trace, "M queue=idle;"
                            "M queue=A idle;"
                            "B queue=M A idle;"
                            "M back queue=A idle;"
                            "M kept running queue=C A idle;"
                            "C queue=A M idle;"
                            "A runs;"
                            "M back pri=9 id=3;");
    EXPECT_EQ(result.terminated, 2) << "M and idle were waiting when the program quit";
    expect_clean_end(result);
}

void arguments_main(uint8_t* rdram, recomp_context* ctx) {
    trace("M arg=" + std::to_string(static_cast<int64_t>(ctx->r4)) + " sp=" + std::to_string(static_cast<int64_t>(ctx->r29)));
    OSThread* self = thread_record(rdram, t_main);
    trace("state=" + std::to_string(self->state) + " queue=" + std::to_string(self->queue) +
          " record sp=" + std::to_string(self->sp));
    char name[16] = {};
    prctl(PR_GET_NAME, name);
    trace(std::string("name=") + name);
    osStartThread(rdram, t_idle);
    block_forever(rdram);
}

TEST(Scheduling, EntryGetsArgumentAndStackAndTheThreadIsNamed) {
    auto result = guest_test::run_scenario([](GuestMemory& memory) {
        name_all();
        guest_test::register_function(f_idle, idle_entry);
        guest_test::register_function(f_main, arguments_main);
        osCreateThread(memory.rdram(), t_idle, 1, f_idle, 0, stack_top, 0);
        osCreateThread(memory.rdram(), t_main, 123456, f_main, 0xFFFFFFF0u, 0x80600000u, 10);
        OSThread* record = memory.thread(t_main);
        trace("created state=" + std::to_string(record->state) + " sp=" + std::to_string(record->sp) +
              " context=" + (record->context != nullptr ? "set" : "null"));
        threads::set_state_idle_callback(guest_test::post_idle_reached);
        osStartThread(memory.rdram(), t_main); // from the game-start thread: released, never queued
        guest_test::idle_reached().acquire();
    });
    // Addresses and arguments reach the guest sign-extended; the record keeps sp - 16.
    EXPECT_EQ(result.trace, "created state=0 sp=-2141192208 context=set;"
                            "M arg=-16 sp=-2141192208;"
                            "state=1 queue=0 record sp=-2141192208;"
                            "name=Game Thread 123;");
    expect_clean_end(result);
}

void control_main(uint8_t* rdram, recomp_context*) {
    counted([&] {
        osStartThread(rdram, t_idle);
        // Created and destroyed before it ever ran: its entry never runs, M keeps running.
        osCreateThread(rdram, t_d, 7, f_d, 0, stack_top - 0x2000, 50);
        osDestroyThread(rdram, t_d);
        trace(std::string("M after destroying D, context=") + (thread_record(rdram, t_d)->context ? "set" : "null"));

        // A queued thread is unlinked when destroyed.
        osCreateThread(rdram, t_e, 8, f_e, 0, stack_top - 0x3000, 5);
        osStartThread(rdram, t_e);
        trace("M " + queue_text(rdram));
        osDestroyThread(rdram, t_e);
        trace("M destroyed E " + queue_text(rdram));

        // Stopping another thread changes nothing.
        osStopThread(rdram, t_idle);
        trace("M stop idle " + queue_text(rdram) + " idle.queue=" + std::to_string(int32_t(thread_record(rdram, t_idle)->queue)));

        // Stopping itself parks M until A starts it again; A then destroys itself and M runs.
        osCreateThread(rdram, t_a, 4, f_a, 0, stack_top - 0x4000, 10);
        osStartThread(rdram, t_a);
        osStopThread(rdram, 0);
        trace("M resumed " + queue_text(rdram));

        // Re-prioritising a queued thread moves it ahead of its new equals.
        // Below idle, so they never run.
        osCreateThread(rdram, t_b, 5, f_b, 0, stack_top - 0x5000, -3);
        osCreateThread(rdram, t_c, 6, f_c, 0, stack_top - 0x6000, -7);
        osCreateThread(rdram, t_d, 9, f_d, 0, stack_top - 0x7000, -5);
        osStartThread(rdram, t_b);
        osStartThread(rdram, t_d);
        osStartThread(rdram, t_c);
        guest_test::name_thread(t_d, "D");
        trace("M " + queue_text(rdram));
        osSetThreadPri(rdram, t_c, -3);
        trace("M C to -3 " + queue_text(rdram) + " pri=" + std::to_string(osGetThreadPri(rdram, t_c)));
        block_forever(rdram);
    });
}

TEST(Scheduling, StopDestroyAndPriorityChanges) {
    auto result = guest_test::run_scenario([](GuestMemory& memory) {
        guest_test::register_function(f_d, [](uint8_t*, recomp_context*) { trace("D ran"); });
        guest_test::register_function(f_e, [](uint8_t*, recomp_context*) { trace("E ran"); });
        guest_test::register_function(f_a, [](uint8_t* rdram, recomp_context*) {
            trace("A M.queue=" + std::to_string(thread_record(rdram, t_main)->queue) + " " + queue_text(rdram));
            osStartThread(rdram, t_main); // equal priority: queued, A keeps running
            trace("A " + queue_text(rdram));
            osDestroyThread(rdram, 0);
            trace("A after destroying itself");
        });
        boot(memory, control_main);
    });
    EXPECT_EQ(result.trace, "M after destroying D, context=null;"
                            "M queue=E idle;"
                            "M destroyed E queue=idle;"
                            "M stop idle queue=idle idle.queue=-1;"
                            "A M.queue=0 queue=idle;"
                            "A queue=M idle;"
                            "M resumed queue=idle;"
                            "M queue=idle B D C;"
                            "M C to -3 queue=idle C B D pri=-3;");
    // B, C and D were queued but never ran, so only M and idle were inside their entries.
    EXPECT_EQ(result.terminated, 2);
    expect_clean_end(result);
}

void messages_main(uint8_t* rdram, recomp_context*) {
    counted([&] {
        UltraThreadContext* self = thread_record(rdram, t_main)->context;
        self->scheduling_trace = true;
        osStartThread(rdram, t_idle);
        osCreateMesgQueue(rdram, q_one, ring_one, 1);
        osCreateMesgQueue(rdram, q_two, ring_two, 1);

        // R (priority 20) blocks receiving; each send wakes it at once.
        osCreateThread(rdram, t_a, 4, f_a, 0, stack_top - 0x2000, 20);
        osStartThread(rdram, t_a);
        trace("M receivers=" + guest_test::list_names(rdram, q_one));
        osSendMesg(rdram, q_one, 7, OS_MESG_BLOCK);
        trace("M sent 7");
        osSendMesg(rdram, q_one, 8, OS_MESG_NOBLOCK);

        // S (priority 15) fills the one-slot queue and blocks on its second send.
        osCreateThread(rdram, t_b, 5, f_b, 0, stack_top - 0x3000, 15);
        osStartThread(rdram, t_b);
        trace("M senders=" + guest_test::list_names(rdram, q_two + 4) +
              " S.queue=" + std::to_string(thread_record(rdram, t_b)->queue - q_two));
        trace("M full send=" + std::to_string(osSendMesg(rdram, q_two, 99, OS_MESG_NOBLOCK)));
        osRecvMesg(rdram, q_two, out_word, OS_MESG_BLOCK); // frees a slot: S runs and sends
        trace("M got " + std::to_string(*reinterpret_cast<uint32_t*>(guest_ptr(rdram, out_word))));
        osRecvMesg(rdram, q_two, out_word, OS_MESG_BLOCK);
        trace("M got " + std::to_string(*reinterpret_cast<uint32_t*>(guest_ptr(rdram, out_word))));
        trace("M empty recv=" + std::to_string(osRecvMesg(rdram, q_two, 0, OS_MESG_NOBLOCK)));

        // Wait for a host thread's message; the idle thread delivers it while M is blocked.
        osRecvMesg(rdram, q_two, out_word, OS_MESG_BLOCK);
        trace("M got " + std::to_string(*reinterpret_cast<uint32_t*>(guest_ptr(rdram, out_word))) + " from the host");
        // The wake-up was traced: the message, its queue and the stamps in the order they happen.
        bool stamps_ordered = self->wake_enqueued_at != 0 && self->wake_enqueued_at <= self->wake_delivered_at &&
                              self->wake_delivered_at <= self->woken_at && self->woken_at <= self->resume_requested_at &&
                              self->resume_requested_at <= self->resumed_at;
        trace("M woken by " + std::to_string(self->wake_message) + " on queue " +
              std::to_string(self->wake_queue == q_two) + " stamps ordered " + std::to_string(stamps_ordered));
        block_forever(rdram);
    });
}

TEST(Scheduling, MessageQueuesBlockAndWakeGuestThreads) {
    auto result = guest_test::run_scenario([](GuestMemory& memory) {
        guest_test::name_thread(t_a, "R");
        guest_test::name_thread(t_b, "S");
        guest_test::register_function(f_a, [](uint8_t* rdram, recomp_context*) {
            counted([&] {
                for (;;) {
                    osRecvMesg(rdram, q_one, out_word, OS_MESG_BLOCK);
                    trace("R got " + std::to_string(*reinterpret_cast<uint32_t*>(guest_ptr(rdram, out_word))));
                }
            });
        });
        guest_test::register_function(f_b, [](uint8_t* rdram, recomp_context*) {
            osSendMesg(rdram, q_two, 1, OS_MESG_BLOCK);
            osSendMesg(rdram, q_two, 2, OS_MESG_BLOCK);
            trace("S sent 2");
        });
        name_all();
        guest_test::name_thread(t_a, "R");
        guest_test::name_thread(t_b, "S");
        guest_test::register_function(f_idle, idle_entry);
        guest_test::register_function(f_main, messages_main);
        osCreateThread(memory.rdram(), t_idle, 1, f_idle, 0, stack_top, 0);
        osCreateThread(memory.rdram(), t_main, 3, f_main, 0, stack_top - 0x1000, 10);
        threads::set_state_idle_callback(guest_test::post_idle_reached);
        osStartThread(memory.rdram(), t_main);
        guest_test::idle_reached().acquire();
        // A host thread's osSendMesg becomes an external message and returns 0 at once.
        int32_t sent = -1;
        std::thread host([&] { sent = osSendMesg(memory.rdram(), q_two, 42, OS_MESG_BLOCK); });
        host.join();
        guest_test::idle_reached().acquire();
        trace("host send returned " + std::to_string(sent));
    });
    EXPECT_EQ(result.trace, "M receivers=R;"
                            "R got 7;"
                            "M sent 7;"
                            "R got 8;"
                            "M senders=S S.queue=4;"
                            "M full send=-1;"
                            "S sent 2;"
                            "M got 1;"
                            "M got 2;"
                            "M empty recv=-1;"
                            "M got 42 from the host;"
                            "M woken by 42 on queue 1 stamps ordered 1;"
                            "host send returned 0;");
    EXPECT_EQ(result.terminated, 3) << "M, R and idle";
    expect_clean_end(result);
}

void shutdown_main(uint8_t* rdram, recomp_context*) {
    counted([&] {
        osStartThread(rdram, t_idle);
        osCreateMesgQueue(rdram, q_one, ring_one, 1);
        osCreateMesgQueue(rdram, q_two, ring_two, 1);
        // A (30): blocks receiving. B (29): fills q_two and blocks sending. C (28): stops itself.
        // D (-1, below idle): started, never runs. E: created, never started.
        osCreateThread(rdram, t_a, 4, f_a, 0, stack_top - 0x2000, 30);
        osCreateThread(rdram, t_b, 5, f_b, 0, stack_top - 0x3000, 29);
        osCreateThread(rdram, t_c, 6, f_c, 0, stack_top - 0x4000, 28);
        osCreateThread(rdram, t_d, 7, f_d, 0, stack_top - 0x5000, -1);
        osCreateThread(rdram, t_e, 8, f_e, 0, stack_top - 0x6000, 40);
        osStartThread(rdram, t_a);
        osStartThread(rdram, t_b);
        osStartThread(rdram, t_c);
        osStartThread(rdram, t_d);
        trace("M " + queue_text(rdram) + " receivers=" + guest_test::list_names(rdram, q_one) +
              " senders=" + guest_test::list_names(rdram, q_two + 4));
        trace("bindings=" + std::to_string(state::thread_bindings().size()));
        block_forever(rdram);
    });
}

TEST(Shutdown, EveryWaitingGuestThreadEndsAndIsReaped) {
    auto result = guest_test::run_scenario([](GuestMemory& memory) {
        guest_test::register_function(f_a, [](uint8_t* rdram, recomp_context*) {
            counted([&] { osRecvMesg(rdram, q_one, 0, OS_MESG_BLOCK); });
            trace("A returned");
        });
        guest_test::register_function(f_b, [](uint8_t* rdram, recomp_context*) {
            counted([&] {
                osSendMesg(rdram, q_two, 1, OS_MESG_BLOCK);
                osSendMesg(rdram, q_two, 2, OS_MESG_BLOCK);
            });
            trace("B returned");
        });
        guest_test::register_function(f_c, [](uint8_t* rdram, recomp_context*) {
            counted([&] { osStopThread(rdram, 0); });
            trace("C returned");
        });
        guest_test::register_function(f_d, [](uint8_t*, recomp_context*) { trace("D ran"); });
        guest_test::register_function(f_e, [](uint8_t*, recomp_context*) { trace("E ran"); });
        boot(memory, shutdown_main);
    });
    EXPECT_EQ(result.trace, "M queue=idle D receivers=A senders=B;bindings=7;");
    EXPECT_EQ(result.terminated, 5) << "M, A, B, C and idle";
    expect_clean_end(result);
}

void yield_main(uint8_t* rdram, recomp_context*) {
    counted([&] {
        osStartThread(rdram, t_idle);
        osCreateMesgQueue(rdram, q_one, ring_one, 4);
        enqueue_external_message(q_one, 5, false, false); // any thread may post
        yield_self_1ms(rdram);
        trace("M after yield count=" + std::to_string(mesg_queue_record(rdram, q_one)->validCount));
        yield_self_1ms(rdram); // nothing pending: gives up after 1 ms
        trace("M after empty yield count=" + std::to_string(mesg_queue_record(rdram, q_one)->validCount));
        enqueue_external_message(q_one, 6, false, false);
        yield_self(rdram);
        trace("M after yield_self count=" + std::to_string(mesg_queue_record(rdram, q_one)->validCount));
        enqueue_external_message(q_one, 7, false, false);
        poll_pending_events(rdram);
        trace("M after poll count=" + std::to_string(mesg_queue_record(rdram, q_one)->validCount));

        // Swapping to a lower thread queues M (state 1) and runs A; A ends and M is next.
        osCreateThread(rdram, t_a, 4, f_a, 0, stack_top - 0x2000, 5);
        swap_to_thread(rdram, t_a);
        trace("M back " + queue_text(rdram));
        block_forever(rdram);
    });
}

TEST(Scheduling, YieldPollAndSwap) {
    auto result = guest_test::run_scenario([](GuestMemory& memory) {
        guest_test::register_function(f_a, [](uint8_t* rdram, recomp_context*) {
            OSThread* m = thread_record(rdram, t_main);
            trace("A M.state=" + std::to_string(m->state) + " " + queue_text(rdram));
        });
        boot(memory, yield_main);
    });
    EXPECT_EQ(result.trace, "M after yield count=1;"
                            "M after empty yield count=1;"
                            "M after yield_self count=2;"
                            "M after poll count=3;"
                            "A M.state=1 queue=M idle;"
                            "M back queue=idle;");
    expect_clean_end(result);
}

// Set in the parent before the fork; the child's host side releases M after the quit.
std::binary_semaphore* release_after_quit = nullptr;

TEST(Shutdown, EntryReturningAfterQuitRunsNoSuccessor) {
    static std::binary_semaphore go{0};
    release_after_quit = &go;
    auto result = guest_test::run_scenario([](GuestMemory& memory) {
        name_all();
        guest_test::register_function(f_main, [](uint8_t*, recomp_context*) {
            guest_test::done().release();
            release_after_quit->acquire();
            trace("M returns");
            // The running queue is empty: running a successor here would fail.
        });
        osCreateThread(memory.rdram(), t_main, 3, f_main, 0, stack_top, 10);
        osStartThread(memory.rdram(), t_main);
        guest_test::done().acquire();
        dazaredovir::quit();
        release_after_quit->release();
    });
    EXPECT_EQ(result.trace, "M returns;");
    expect_clean_end(result);
}

TEST(Shutdown, LastThreadReturningWithNothingQueuedIsFatal) {
    auto result = guest_test::run_scenario([](GuestMemory& memory) {
        name_all();
        guest_test::register_function(f_main, [](uint8_t*, recomp_context*) {});
        osCreateThread(memory.rdram(), t_main, 3, f_main, 0, stack_top, 10);
        osStartThread(memory.rdram(), t_main);
        guest_test::done().acquire(); // never released: the process ends first
    });
    EXPECT_FALSE(result.child.exited);
    EXPECT_EQ(result.child.status, SIGABRT);
    EXPECT_NE(result.child.err.find("No threads left to run!\n"), std::string::npos) << result.child.err;
}

TEST(Shutdown, NoThreadIsCreatedOnceTheExitFlagIsSet) {
    auto result = guest_test::run_scenario([](GuestMemory& memory) {
        dazaredovir::quit();
        try {
            osCreateThread(memory.rdram(), t_main, 3, f_main, 0, stack_top, 10);
            trace("created");
        } catch (const thread_terminated&) {
            OSThread* record = memory.thread(t_main);
            trace("refused pri=" + std::to_string(record->priority) + " id=" + std::to_string(record->id) +
                  " context=" + (record->context != nullptr ? "set" : "null") +
                  " bindings=" + std::to_string(state::thread_bindings().size()));
        }
    });
    // Refused before anything is written.
    EXPECT_EQ(result.trace, "refused pri=0 id=0 context=null bindings=0;");
    expect_clean_end(result);
}

TEST(ThreadBindings, SortedByRecordAddress) {
    auto result = guest_test::run_scenario([](GuestMemory& memory) {
        osCreateThread(memory.rdram(), 0x80200000, 1, f_a, 11, 0x80500000, 5);
        osCreateThread(memory.rdram(), 0x80100000, 2, f_b, 22, 0x80400000, 6);
        for (const auto& binding : state::thread_bindings()) {
            char line[96];
            std::snprintf(line, sizeof(line), "%08X entry=%08X arg=%u sp=%08X id=%d", binding.thread, binding.entry,
                          binding.arg, binding.sp, binding.id);
            trace(line);
        }
    });
    EXPECT_EQ(result.trace, "80100000 entry=80001030 arg=22 sp=803FFFF0 id=2;"
                            "80200000 entry=80001020 arg=11 sp=804FFFF0 id=1;");
    expect_clean_end(result);
}

TEST(ThreadCleaner, JoiningWithoutAStartedCleanerDoesNothing) {
    auto child = dwg::test::run_in_child([] {
        dazaredovir::join_thread_cleaner_thread();
        dazaredovir::init_thread_cleanup();
        dazaredovir::join_thread_cleaner_thread(); // no guest threads: ends at once
        dazaredovir::join_thread_cleaner_thread();
        std::printf("joined\n");
    });
    EXPECT_TRUE(child.exited);
    EXPECT_EQ(child.status, 0);
    EXPECT_EQ(child.out, "joined\n");
}

} // namespace
