// Lateness of a 1 ms periodic guest timer (p50/p99), both when the timer thread fires it and when
// the waiting thread receives it, and the CPU the process uses while no timer is armed. Runs on
// two cores.
//
//   bench_timer_lateness [firings]

#include <sched.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "dazaredovir/message_queues.hpp"
#include "dazaredovir/threads.hpp"
#include "dazaredovir/time.hpp"

namespace {

using namespace dazaredovir;

constexpr uint32_t mq = 0x80200000, ring = 0x80300000, timer = 0x80100000, out = 0x80400000;
constexpr uint64_t one_ms = 46875;

double process_cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

void report(const char* what, std::vector<double> values) {
    std::sort(values.begin(), values.end());
    std::printf("%-40s p50 %8.1f us   p99 %8.1f us   max %8.1f us\n", what, values[values.size() / 2],
                values[values.size() * 99 / 100], values.back());
}

} // namespace

int main(int argc, char** argv) {
    int firings = argc > 1 ? std::max(100, std::atoi(argv[1])) : 3000;
    cpu_set_t cores;
    CPU_ZERO(&cores);
    CPU_SET(0, &cores);
    CPU_SET(1, &cores);
    sched_setaffinity(0, sizeof(cores), &cores);

    auto memory = std::make_unique<uint8_t[]>(0x800000);
    uint8_t* rdram = memory.get();
    set_main_thread();
    init_timers(rdram);
    osCreateMesgQueue(rdram, mq, ring, 8);

    double cpu_before = process_cpu_seconds();
    sleep_milliseconds(2000);
    double idle_cpu = process_cpu_seconds() - cpu_before;

    auto* record = reinterpret_cast<OSTimer*>(guest_ptr(rdram, timer));
    osSetTimer(rdram, timer, 0, one_ms, mq, 1);
    uint64_t scheduled = std::atomic_ref<uint64_t>(record->deadline).load();
    std::vector<double> fire_lateness;
    std::vector<double> receive_lateness;
    for (int i = 0; i < firings; ++i) {
        while (MQ_IS_EMPTY(mesg_queue_record(rdram, mq))) {
            wait_for_external_message(rdram);
        }
        auto received = GuestClock::now();
        osRecvMesg(rdram, mq, out, OS_MESG_NOBLOCK);
        // The timer thread re-armed from the moment it fired: next deadline = fired + interval.
        uint64_t next = std::atomic_ref<uint64_t>(record->deadline).load();
        uint64_t fired = next - one_ms;
        fire_lateness.push_back(static_cast<double>(static_cast<int64_t>(fired - scheduled)) * 1e6 / count_ticks_per_second);
        receive_lateness.push_back(
            std::chrono::duration<double, std::micro>(received - ticks_to_timepoint(scheduled)).count());
        scheduled = next;
    }
    osStopTimer(rdram, timer);
    join_timer_thread();

    std::printf("%d firings of a 1 ms periodic timer on 2 cores\n", firings);
    report("fired after its deadline", fire_lateness);
    report("received after its deadline", receive_lateness);
    std::printf("process CPU while no timer was armed: %.3f ms over 2 s (%.3f%%)\n", idle_cpu * 1000,
                idle_cpu / 2.0 * 100);
    return 0;
}
