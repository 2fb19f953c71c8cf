#pragma once

// What the render worker tests share: workers on the recording driver, whose queues complete at
// once unless the test holds a worker's fence, and helpers that hold a lock on another thread.

#include "re64/gpu/render_worker.hpp"
#include "recording/recording_device.hpp"
#include "recording/recording_queue.hpp"
#include "test_support/bounded_wait.hpp"

#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace render_worker_test {

inline constexpr rhi::RenderCommandListType Direct = rhi::RenderCommandListType::DIRECT;

inline rhi::RecordingCommandFence& fenceOf(RE64::RenderWorker& worker) {
    return static_cast<rhi::RecordingCommandFence&>(*worker.commandFence);
}

// Records an empty list and submits it.
inline uint64_t submitEmpty(RE64::RenderWorker& worker) {
    worker.commandList->begin();
    worker.commandList->end();
    return worker.execute();
}

// Keeps a worker's fence unsignalled, and its waits blocked, until released or destroyed.
class HeldFence {
public:
    explicit HeldFence(RE64::RenderWorker& worker) : fence(fenceOf(worker)) { fence.hold(); }
    ~HeldFence() { release(); }
    HeldFence(const HeldFence&) = delete;
    HeldFence& operator=(const HeldFence&) = delete;
    void release() { fence.release(); }

private:
    rhi::RecordingCommandFence& fence;
};

// Another thread holds `mutex` from construction to destruction.
class LockedElsewhere {
public:
    explicit LockedElsewhere(std::mutex& mutex)
        : holder([this, &mutex] {
              std::lock_guard lock(mutex);
              locked.set_value();
              dwg::test::wait_for_future(done.get_future(), "the test to let go of the mutex");
          }) {
        dwg::test::wait_for_future(locked.get_future(), "another thread to hold the mutex");
    }
    ~LockedElsewhere() {
        done.set_value();
        holder.join();
    }
    LockedElsewhere(const LockedElsewhere&) = delete;
    LockedElsewhere& operator=(const LockedElsewhere&) = delete;

private:
    std::promise<void> locked;
    std::promise<void> done;
    std::thread holder; // last: starts once the promises exist
};

} // namespace render_worker_test
