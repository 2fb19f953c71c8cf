// Hand-over latency through the workload ring: from the producer's advanceToNextWorkload to the
// moment the consumer thread holds the slot (where the render thread would start rendering it), one
// workload at a time; and through the render thread itself, from advanceToNextWorkload to the start
// of frame rendering (replaced by a stamp), with the workload mutex, the configuration update and the
// game-frame set-up on the way. Next to them, in the same run, the same one-way hand-over over a bare
// mutex and condition variable: the floor any such hand-over pays.
//
//   bench_re64_workload_ring [hand_overs]

#include "bench_support/latency.hpp"
#include "re64/frame/shared_queue_resources.hpp"
#include "re64/state/workload_frame_render.hpp"
#include "re64/state/workload_queue.hpp"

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

double nanosecondsBetween(Clock::time_point begin, Clock::time_point end) {
    return std::chrono::duration<double, std::nano>(end - begin).count();
}

std::vector<double> ringHandOvers(int count) {
    RE64::WorkloadQueue queue;
    queue.running = true;
    std::vector<Clock::time_point> taken(size_t(count) + 1);
    std::thread consumer([&] {
        for (int32_t slot; (slot = queue.threadTakeWorkload()) >= 0;) {
            const uint64_t id = queue.workloads[size_t(slot)].submissionCounter;
            taken[id] = Clock::now();
            queue.threadAdvanceWorkloadId(id);
            queue.threadAdvanceBarrier();
        }
    });
    std::vector<double> samples;
    samples.reserve(size_t(count));
    for (int i = 1; i <= count; ++i) {
        queue.waitForWorkloadSlot(uint64_t(i));
        queue.writeWorkload().submissionCounter = uint64_t(i);
        const Clock::time_point begin = Clock::now();
        queue.advanceToNextWorkload();
        // One workload in flight at a time, so each sample is one cold hand-over.
        queue.waitForWorkloadId(uint64_t(i));
        samples.push_back(nanosecondsBetween(begin, taken[size_t(i)]));
    }
    queue.requestShutdown();
    consumer.join();
    return samples;
}

// Frame rendering replaced by the time it was reached.
class StampingQueue final : public RE64::WorkloadQueue {
public:
    explicit StampingQueue(std::vector<Clock::time_point>& started) : started(started) {}
    uint64_t threadRenderFrame(const RE64::FrameRenderRequest& request) override {
        started[workloads[request.currentFrame->workloadIndices[0]].workloadId] = Clock::now();
        return 1;
    }

private:
    std::vector<Clock::time_point>& started;
};

std::vector<double> loopHandOvers(int count) {
    RE64::SharedQueueResources shared;
    std::vector<Clock::time_point> started(size_t(count) + 1);
    StampingQueue queue(started);
    queue.external.sharedResources = &shared;
    queue.startRenderThread();
    std::vector<double> samples;
    samples.reserve(size_t(count));
    for (int i = 1; i <= count; ++i) {
        queue.waitForWorkloadSlot(uint64_t(i));
        RE64::Workload& workload = queue.writeWorkload();
        workload.workloadId = uint64_t(i);
        workload.isFrame = false; // drawn once, as the game drew it
        const Clock::time_point begin = Clock::now();
        queue.advanceToNextWorkload();
        // Released after the first display frame, so the stamp is written.
        queue.waitForWorkloadId(uint64_t(i));
        samples.push_back(nanosecondsBetween(begin, started[size_t(i)]));
    }
    queue.requestShutdown();
    queue.waitForShutdown();
    return samples;
}

std::vector<double> bareHandOvers(int count) {
    std::mutex mutex;
    std::condition_variable condition;
    int sent = 0;     // mutex
    int finished = 0; // mutex
    std::vector<Clock::time_point> taken(size_t(count) + 1);
    std::thread peer([&] {
        for (int i = 1; i <= count; ++i) {
            std::unique_lock lock(mutex);
            condition.wait(lock, [&] { return sent >= i; });
            lock.unlock();
            taken[size_t(i)] = Clock::now();
            lock.lock();
            finished = i;
            lock.unlock();
            condition.notify_all();
        }
    });
    std::vector<double> samples;
    samples.reserve(size_t(count));
    for (int i = 1; i <= count; ++i) {
        const Clock::time_point begin = Clock::now();
        std::unique_lock lock(mutex);
        sent = i;
        lock.unlock();
        condition.notify_all();
        lock.lock();
        condition.wait(lock, [&] { return finished >= i; });
        lock.unlock();
        samples.push_back(nanosecondsBetween(begin, taken[size_t(i)]));
    }
    peer.join();
    return samples;
}

} // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::max(100, std::atoi(argv[1])) : 50000;
    // Alternate the three, twice, so that none alone meets a cold or a busy machine.
    std::vector<double> ring;
    std::vector<double> loop;
    std::vector<double> bare;
    for (int round = 0; round < 2; ++round) {
        std::vector<double> r = ringHandOvers(count / 2);
        std::vector<double> l = loopHandOvers(count / 2);
        std::vector<double> b = bareHandOvers(count / 2);
        ring.insert(ring.end(), r.begin(), r.end());
        loop.insert(loop.end(), l.begin(), l.end());
        bare.insert(bare.end(), b.begin(), b.end());
    }
    const dwg::bench::LatencySummary ringStats = dwg::bench::summarise_latencies(ring);
    const dwg::bench::LatencySummary loopStats = dwg::bench::summarise_latencies(loop);
    const dwg::bench::LatencySummary bareStats = dwg::bench::summarise_latencies(bare);
    std::printf("workload ring hand-over:       median %8.0f ns  p99 %8.0f ns\n", ringStats.median, ringStats.p99);
    std::printf("render loop to frame start:    median %8.0f ns  p99 %8.0f ns\n", loopStats.median, loopStats.p99);
    std::printf("mutex + condition hand-over:   median %8.0f ns  p99 %8.0f ns\n", bareStats.median, bareStats.p99);
    std::printf("ratio (ring / bare):           median %.2f  p99 %.2f\n", ringStats.median / bareStats.median,
                ringStats.p99 / bareStats.p99);
    std::printf("ratio (loop / bare):           median %.2f  p99 %.2f\n", loopStats.median / bareStats.median,
                loopStats.p99 / bareStats.p99);
    return 0;
}
