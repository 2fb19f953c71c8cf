#include "event_counts.hpp"

#include "profiler_state.hpp"

#include <cstring>

namespace RE64 {

uint64_t retainedEventCount(ThreadBufferList buffers) {
    uint64_t count = 0;
    for (const ThreadBuffer* buffer : buffers) {
        count += buffer->retainedCount.load(std::memory_order_acquire);
    }
    return count;
}

uint64_t streamedOnlyEventCount(ThreadBufferList buffers) {
    uint64_t count = 0;
    for (const ThreadBuffer* buffer : buffers) {
        count += buffer->streamedCount.load(std::memory_order_acquire);
    }
    return count;
}

uint64_t recordedEventCount(ThreadBufferList buffers) {
    return retainedEventCount(buffers) + streamedOnlyEventCount(buffers);
}

uint64_t droppedEventCount(const ProfilerState& record, ThreadBufferList buffers) {
    uint64_t count = record.droppedEvents.load(std::memory_order_acquire);
    for (const ThreadBuffer* buffer : buffers) {
        count += buffer->droppedCount.load(std::memory_order_acquire);
    }
    return count;
}

bool traceOmitsDrawEvents(const ProfilerState& record) {
    return record.mode == ProfilerMode::Detailed && !record.settings.keepDrawEvents;
}

bool isDrawEvent(const Event& event) {
    // The point belongs to the prefix: "GPU.Draw" itself and "GPU.DrawX..." are kept.
    static constexpr char kDrawPrefix[] = "GPU.Draw.";
    return std::strncmp(event.name, kDrawPrefix, sizeof(kDrawPrefix) - 1) == 0;
}

uint64_t omittedTraceEvents(const ProfilerState& record, ThreadBufferList buffers) {
    if (!traceOmitsDrawEvents(record)) {
        return 0;
    }
    uint64_t count = 0;
    for (const ThreadBuffer* buffer : buffers) {
        forEachRetainedEvent(*buffer, [&count](const Event& event) { count += isDrawEvent(event) ? 1 : 0; });
    }
    return count;
}

} // namespace RE64
