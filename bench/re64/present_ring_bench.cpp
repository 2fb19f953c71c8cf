// Hand-over latency through the present ring: the producer publishes a present and waits until the
// consumer has shown it (waitForPresentId), one present at a time, so each sample is one round trip
// through the ring's cursor and presented-id signalling. Next to it, in the same run, a bare mutex
// and condition-variable ping-pong between two threads: the floor any such hand-over pays.
//
//   bench_re64_present_ring [round_trips]

#include "bench_support/latency.hpp"
#include "re64/state/present_queue.hpp"
#include "re64/frame/shared_queue_resources.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::vector<double> ringRoundTrips(int count) {
    RE64::SharedQueueResources shared;
    RE64::PresentQueue queue;
    RE64::PresentQueue::External ext;
    ext.sharedResources = &shared;
    queue.setupRing(ext);
    std::thread consumer([&] {
        while (RE64::Present* present = queue.threadTakePresent()) {
            queue.notifyPresentId(*present);
            queue.threadAdvanceBarrier();
        }
    });
    std::vector<double> samples;
    samples.reserve(count);
    for (int i = 1; i <= count; ++i) {
        RE64::Present& present = queue.presents[queue.writeCursor];
        present.presentId = uint64_t(i);
        present.workloadId = uint64_t(i);
        const Clock::time_point begin = Clock::now();
        queue.advanceToNextPresent();
        queue.waitForPresentId(uint64_t(i));
        samples.push_back(std::chrono::duration<double, std::nano>(Clock::now() - begin).count());
    }
    queue.requestShutdown();
    consumer.join();
    return samples;
}

std::vector<double> pingPongRoundTrips(int count) {
    std::mutex mutex;
    std::condition_variable condition;
    int sent = 0;     // mutex
    int answered = 0; // mutex
    // Both sides change the value under the mutex and notify after releasing it, as the ring does.
    std::thread peer([&] {
        for (int i = 1; i <= count; ++i) {
            std::unique_lock lock(mutex);
            condition.wait(lock, [&] { return sent >= i; });
            answered = i;
            lock.unlock();
            condition.notify_all();
        }
    });
    std::vector<double> samples;
    samples.reserve(count);
    for (int i = 1; i <= count; ++i) {
        const Clock::time_point begin = Clock::now();
        std::unique_lock lock(mutex);
        sent = i;
        lock.unlock();
        condition.notify_all();
        lock.lock();
        condition.wait(lock, [&] { return answered >= i; });
        lock.unlock();
        samples.push_back(std::chrono::duration<double, std::nano>(Clock::now() - begin).count());
    }
    peer.join();
    return samples;
}

} // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::max(100, std::atoi(argv[1])) : 50000;
    // Alternate the two, twice, so that neither alone meets a cold or a busy machine.
    std::vector<double> ring;
    std::vector<double> pingPong;
    for (int round = 0; round < 2; ++round) {
        std::vector<double> r = ringRoundTrips(count / 2);
        std::vector<double> p = pingPongRoundTrips(count / 2);
        ring.insert(ring.end(), r.begin(), r.end());
        pingPong.insert(pingPong.end(), p.begin(), p.end());
    }
    const dwg::bench::LatencySummary ringStats = dwg::bench::summarise_latencies(ring);
    const dwg::bench::LatencySummary pingStats = dwg::bench::summarise_latencies(pingPong);
    std::printf("present ring round trip:     median %8.0f ns  p99 %8.0f ns\n", ringStats.median, ringStats.p99);
    std::printf("mutex + condition ping-pong: median %8.0f ns  p99 %8.0f ns\n", pingStats.median, pingStats.p99);
    std::printf("ratio (ring / ping-pong):    median %.2f  p99 %.2f\n", ringStats.median / pingStats.median,
                ringStats.p99 / pingStats.p99);
    return 0;
}
