// Two measurements, each next to a reference from the same run:
// - one empty list through a render worker (`execute` + `wait`) against the bare queue submission and
//   fence wait the worker makes (its registries, locks, counters and profiler checks are the
//   difference), on the first Vulkan device the loader offers and on the recording test driver, whose
//   queue completes at once, so the worker's own cost is not hidden behind the driver's thread wake-ups;
// - on the Vulkan device, the observers and the idle submission while another thread holds the
//   worker's lock, against the same calls with nothing held (they only try their locks, so the held
//   case must not be slower).
// Run it without the validation layer (unset VK_INSTANCE_LAYERS).
//
//   bench_re64_render_worker [round_trips]

#include "re64/gpu/render_worker.hpp"
#include "recording/recording_device.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double microsecondsSince(Clock::time_point start, int count) {
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / count;
}

double workerRoundTrips(RE64::RenderWorker& worker, int count) {
    const auto start = Clock::now();
    for (int i = 0; i < count; i++) {
        worker.commandList->begin();
        worker.commandList->end();
        worker.execute();
        worker.wait();
    }
    return microsecondsSince(start, count);
}

double bareRoundTrips(rhi::RenderCommandQueue& queue, rhi::RenderCommandList& list, rhi::RenderCommandFence& fence,
                      int count) {
    const rhi::RenderCommandList* lists[] = {&list};
    const auto start = Clock::now();
    for (int i = 0; i < count; i++) {
        list.begin();
        list.end();
        queue.executeCommandLists(lists, 1, nullptr, nullptr, 0, nullptr, 0, &fence);
        queue.waitForCommandFence(&fence);
    }
    return microsecondsSince(start, count);
}

struct ObserverTimes {
    double submission;
    double queueState;
    double idle;
};

ObserverTimes observerCalls(RE64::RenderWorker& observed, RE64::RenderWorker& idle, uint64_t sequence, int count) {
    std::atomic<bool> busy{false};
    ObserverTimes times{};
    auto start = Clock::now();
    for (int i = 0; i < count; i++) {
        observed.observeSubmission(sequence);
    }
    times.submission = microsecondsSince(start, count);
    start = Clock::now();
    for (int i = 0; i < count; i++) {
        observed.observeQueueWorkState();
    }
    times.queueState = microsecondsSince(start, count);
    start = Clock::now();
    for (int i = 0; i < count; i++) {
        idle.executeIfIdle(busy); // refused: `observed` has work pending
    }
    times.idle = microsecondsSince(start, count);
    return times;
}

void roundTrips(rhi::RenderDevice& device, int count) {
    RE64::RenderWorker worker(&device, "Bench", rhi::RenderCommandListType::DIRECT);
    auto queue = device.createCommandQueue(rhi::RenderCommandListType::DIRECT);
    auto list = queue->createCommandList();
    auto fence = device.createCommandFence();
    workerRoundTrips(worker, count / 10); // warm-up
    bareRoundTrips(*queue, *list, *fence, count / 10);
    double best[2] = {1e300, 1e300};
    for (int r = 0; r < 5; r++) {
        best[0] = std::min(best[0], workerRoundTrips(worker, count));
        best[1] = std::min(best[1], bareRoundTrips(*queue, *list, *fence, count));
    }
    std::printf("device: %s, %d round trips of one empty list, best of 5\n", device.getDescription().name.c_str(),
                count);
    std::printf("worker execute + wait:              %.3f us\n", best[0]);
    std::printf("queue submission + fence wait:      %.3f us\n", best[1]);
    std::printf("ratio (worker / bare): %.2f\n", best[0] / best[1]);
}

} // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5000;
    std::unique_ptr<rhi::RenderInterface> renderInterface = rhi::CreateVulkanInterface(nullptr);
    std::unique_ptr<rhi::RenderDevice> device =
        renderInterface != nullptr ? renderInterface->createDevice("") : nullptr;
    if (device == nullptr) {
        return 1;
    }
    roundTrips(*device, count);
    rhi::RecordingDevice recording;
    roundTrips(recording, count);
    {
        RE64::RenderWorker observed(device.get(), "Observed", rhi::RenderCommandListType::DIRECT);
        RE64::RenderWorker idle(device.get(), "Idle", rhi::RenderCommandListType::DIRECT);
        observed.commandList->begin();
        observed.commandList->end();
        const uint64_t sequence = observed.execute(); // left pending, so the observers look at it
        const ObserverTimes free = observerCalls(observed, idle, sequence, count);

        std::promise<void> held;
        std::promise<void> done;
        std::thread holder([&] {
            std::lock_guard lock(observed.pendingMutex);
            held.set_value();
            done.get_future().wait();
        });
        held.get_future().wait();
        const ObserverTimes contended = observerCalls(observed, idle, sequence, count);
        done.set_value();
        holder.join();
        observed.wait();

        std::printf("observers, %d calls each (worker lock free / held by another thread):\n", count);
        std::printf("observeSubmission:     %.3f us / %.3f us, ratio %.2f\n", free.submission, contended.submission,
                    contended.submission / free.submission);
        std::printf("observeQueueWorkState: %.3f us / %.3f us, ratio %.2f\n", free.queueState, contended.queueState,
                    contended.queueState / free.queueState);
        std::printf("executeIfIdle:         %.3f us / %.3f us, ratio %.2f\n", free.idle, contended.idle,
                    contended.idle / free.idle);
    }
    return 0;
}
