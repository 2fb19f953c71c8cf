// Guest-to-guest ping-pong through two message queues (round trip, median and p99), external
// message delivery latency from a host thread, and a plain condition-variable ping-pong between
// two native threads measured in the same run as the floor. Runs on two cores.
//
//   bench_message_pingpong [round_trips]

#include "new_counter.hpp"
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <semaphore>
#include <thread>
#include <vector>

#include "dazaredovir/message_queues.hpp"
#include "dazaredovir/threads.hpp"
#include "recomp/start.hpp"
#include "recomp/thread_function.hpp"

namespace {

}

namespace {

using namespace dazaredovir;
using Clock = std::chrono::steady_clock;

constexpr uint32_t t_idle = 0x80100000, t_ping = 0x80100100, t_pong = 0x80100200, t_ext = 0x80100300;
constexpr uint32_t q_ping = 0x80200000, q_pong = 0x80200020, q_ext = 0x80200040;
constexpr uint32_t ring_ping = 0x80300000, ring_pong = 0x80300100, ring_ext = 0x80300200;
constexpr uint32_t f_idle = 0x80001000, f_ping = 0x80001010, f_pong = 0x80001020, f_ext = 0x80001030;
constexpr int warm_up = 2000;

int round_trips = 100000;
int external_count = 20000;
std::vector<uint64_t> guest_rtt;
std::vector<uint64_t> external_latency;
std::vector<Clock::time_point> external_sent;
uint64_t allocations_in_loop = 0;
std::binary_semaphore finished{0};
std::binary_semaphore external_received{0};

uint64_t ns(Clock::duration d) {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count());
}

void idle(uint8_t* rdram, recomp_context*) {
    pause_self(rdram);
}

void ping(uint8_t* rdram, recomp_context*) {
    osCreateMesgQueue(rdram, q_ping, ring_ping, 1);
    osCreateMesgQueue(rdram, q_pong, ring_pong, 1);
    osCreateThread(rdram, t_pong, 2, f_pong, 0, 0x80500000, 10);
    osStartThread(rdram, t_pong);
    osStartThread(rdram, t_idle);
    uint64_t before = 0;
    for (int i = 0; i < warm_up + round_trips; ++i) {
        if (i == warm_up) {
            before = dwg_bench::operatorNewCalls();
        }
        auto start = Clock::now();
        osSendMesg(rdram, q_ping, static_cast<uint32_t>(i), OS_MESG_BLOCK);
        osRecvMesg(rdram, q_pong, 0, OS_MESG_BLOCK);
        if (i >= warm_up) {
            guest_rtt[i - warm_up] = ns(Clock::now() - start);
        }
    }
    allocations_in_loop = dwg_bench::operatorNewCalls() - before;

    osCreateThread(rdram, t_ext, 3, f_ext, 0, 0x80480000, 20);
    osStartThread(rdram, t_ext);
    osRecvMesg(rdram, q_ping, 0, OS_MESG_BLOCK); // stays blocked
}

void pong(uint8_t* rdram, recomp_context*) {
    for (;;) {
        uint32_t out = 0x80400000;
        osRecvMesg(rdram, q_ping, out, OS_MESG_BLOCK);
        osSendMesg(rdram, q_pong, 0, OS_MESG_BLOCK);
    }
}

void external(uint8_t* rdram, recomp_context*) {
    osCreateMesgQueue(rdram, q_ext, ring_ext, 4);
    uint32_t out = 0x80400010;
    external_received.release(); // ready
    for (int i = 0; i < external_count; ++i) {
        osRecvMesg(rdram, q_ext, out, OS_MESG_BLOCK);
        uint32_t index = *reinterpret_cast<uint32_t*>(guest_ptr(rdram, out));
        external_latency[index] = ns(Clock::now() - external_sent[index]);
        external_received.release();
    }
    finished.release();
    osRecvMesg(rdram, q_ext, 0, OS_MESG_BLOCK);
}

recomp_func_t* lookup(int32_t vram) {
    switch (static_cast<uint32_t>(vram)) {
    case f_idle: return idle;
    case f_ping: return ping;
    case f_pong: return pong;
    case f_ext: return external;
    }
    return nullptr;
}

std::vector<uint64_t> condvar_pingpong(int count) {
    std::mutex mutex;
    std::condition_variable changed;
    int turn = 0; // guarded by mutex: 0 ping's turn, 1 pong's turn
    bool stop = false; // guarded by mutex
    std::thread other([&] {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return turn == 1 || stop; });
            if (stop) {
                return;
            }
            turn = 0;
            changed.notify_all();
        }
    });
    std::vector<uint64_t> rtt(count);
    for (int i = 0; i < warm_up + count; ++i) {
        auto start = Clock::now();
        std::unique_lock lock(mutex);
        turn = 1;
        changed.notify_all();
        changed.wait(lock, [&] { return turn == 0; });
        lock.unlock();
        if (i >= warm_up) {
            rtt[i - warm_up] = ns(Clock::now() - start);
        }
    }
    {
        std::lock_guard lock(mutex);
        stop = true;
    }
    changed.notify_all();
    other.join();
    return rtt;
}

void report(const char* what, std::vector<uint64_t> values) {
    std::sort(values.begin(), values.end());
    uint64_t median = values[values.size() / 2];
    uint64_t p99 = values[values.size() * 99 / 100];
    std::printf("%-44s median %8.2f us   p99 %8.2f us\n", what, median / 1000.0, p99 / 1000.0);
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        round_trips = std::max(1000, std::atoi(argv[1]));
    }
    cpu_set_t cores;
    CPU_ZERO(&cores);
    CPU_SET(0, &cores);
    CPU_SET(1, &cores);
    if (sched_setaffinity(0, sizeof(cores), &cores) != 0) {
        std::printf("(could not pin to two cores)\n");
    }
    guest_rtt.resize(round_trips);
    external_latency.resize(external_count);
    external_sent.resize(external_count);

    auto memory = std::make_unique<uint8_t[]>(0x800000);
    uint8_t* rdram = memory.get();
    recomp::set_thread_function_hooks({lookup, nullptr});
    set_main_thread();
    init_thread_cleanup();
    osCreateThread(rdram, t_idle, 1, f_idle, 0, 0x80600000, 0);
    osCreateThread(rdram, t_ping, 2, f_ping, 0, 0x80580000, 10);
    osStartThread(rdram, t_ping);

    external_received.acquire(); // the receiver is ready
    for (int i = 0; i < external_count; ++i) {
        external_sent[i] = Clock::now();
        enqueue_external_message(q_ext, static_cast<uint32_t>(i), false, true);
        external_received.acquire();
    }
    finished.acquire();
    quit();
    request_game_thread_shutdown();
    join_thread_cleaner_thread();

    auto reference = condvar_pingpong(round_trips);
    std::printf("%d round trips on 2 cores\n", round_trips);
    report("guest ping-pong through two message queues", guest_rtt);
    report("std::condition_variable ping-pong", reference);
    report("external message: host post -> guest receive", external_latency);
    std::printf("allocations during measured guest round trips: %llu\n",
                static_cast<unsigned long long>(allocations_in_loop));
    std::sort(guest_rtt.begin(), guest_rtt.end());
    std::sort(reference.begin(), reference.end());
    std::printf("median ratio guest / condition variable: %.2f\n",
                static_cast<double>(guest_rtt[guest_rtt.size() / 2]) / reference[reference.size() / 2]);
    return 0;
}
