// Costs of the renderer's timing helpers, each next to a reference measured in the same run:
// - a HealthScope and an event while health reporting is off, next to an empty loop;
// - HealthCounter::record from 8 threads on one counter, next to 1 thread;
// - how far preciseSleepUntil overshoots its deadline (p50, p99), next to clock_nanosleep to the
//   same deadlines.
//
//   bench_re64_common [sleeps]

#include "re64/common/runtime_health.hpp"
#include "re64/common/timer.hpp"

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using RE64::HealthStage;

constexpr long Iterations = 20'000'000;

template <typename Body>
double nanosecondsPerIteration(long iterations, Body body) {
    auto begin = Clock::now();
    for (long i = 0; i < iterations; ++i) {
        body(i);
    }
    return std::chrono::duration<double, std::nano>(Clock::now() - begin).count() / double(iterations);
}

// Total time of `threads` threads each recording `perThread` times on one counter, per record.
double recordNanoseconds(int threads, long perThread) {
    RE64::HealthCounter& counter = RE64::RuntimeHealth::counter(HealthStage::RenderFrame);
    std::atomic<bool> go{false};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            while (!go.load()) {
            }
            for (long i = 0; i < perThread; ++i) {
                counter.record(1);
            }
        });
    }
    auto begin = Clock::now();
    go = true;
    for (std::thread& worker : workers) {
        worker.join();
    }
    return std::chrono::duration<double, std::nano>(Clock::now() - begin).count() / double(perThread);
}

struct Percentiles {
    double p50;
    double p99;
};

Percentiles percentiles(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values[values.size() * 99 / 100]};
}

timespec toTimespec(Clock::time_point point) {
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(point.time_since_epoch()).count();
    return timespec{time_t(ns / 1000000000), long(ns % 1000000000)};
}

} // namespace

int main(int argc, char** argv) {
    int sleeps = argc > 1 ? std::max(100, std::atoi(argv[1])) : 500;
    unsetenv("RE64_RUNTIME_HEALTH");

    std::atomic<long> sink{0};
    double empty = nanosecondsPerIteration(Iterations, [&](long i) { sink.store(i, std::memory_order_relaxed); });
    double scope = nanosecondsPerIteration(Iterations, [&](long i) {
        RE64::HealthScope health(HealthStage::DisplayList);
        sink.store(i, std::memory_order_relaxed);
    });
    double event = nanosecondsPerIteration(Iterations, [&](long i) {
        RE64::RuntimeHealth::event(HealthStage::Presented);
        sink.store(i, std::memory_order_relaxed);
    });
    std::printf("disabled HealthScope   %6.2f ns/iteration, %5.2fx the empty loop (%.2f ns)\n", scope,
                scope / empty, empty);
    std::printf("disabled event         %6.2f ns/iteration, %5.2fx the empty loop\n", event, event / empty);

    constexpr long PerThread = 2'000'000;
    double one = recordNanoseconds(1, PerThread);
    double eight = recordNanoseconds(8, PerThread);
    std::printf("record, 8 threads      %6.2f ns wall per record and thread, %5.2fx one thread alone (%.2f ns)\n",
                eight, eight / one, one);

    // Deadlines 1 to 3 ms ahead, the same schedule for both.
    std::vector<double> precise;
    std::vector<double> plain;
    for (int i = 0; i < sleeps; ++i) {
        auto ahead = std::chrono::microseconds(1000 + (i * 37) % 2000);
        RE64::Timer::TimePoint deadline = RE64::Timer::current() + ahead;
        RE64::Timer::preciseSleepUntil(deadline);
        precise.push_back(std::chrono::duration<double, std::micro>(RE64::Timer::current() - deadline).count());

        Clock::time_point steadyDeadline = Clock::now() + ahead;
        timespec target = toTimespec(steadyDeadline);
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &target, nullptr) != 0) {
        }
        plain.push_back(std::chrono::duration<double, std::micro>(Clock::now() - steadyDeadline).count());
    }
    Percentiles p = percentiles(precise);
    Percentiles c = percentiles(plain);
    std::printf("preciseSleepUntil overshoot p50 %7.2f us  p99 %7.2f us\n", p.p50, p.p99);
    std::printf("clock_nanosleep   overshoot p50 %7.2f us  p99 %7.2f us  (ratio p50 %.3f, p99 %.3f)\n", c.p50, c.p99,
                p.p50 / c.p50, p.p99 / c.p99);
    return sink.load() == -1 ? 1 : 0;
}
