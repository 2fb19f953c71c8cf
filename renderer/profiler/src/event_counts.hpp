#pragma once

// The event figures every end-of-run output states: recorded, retained, streamed-only, dropped and
// left out of the trace. They are taken over the one buffer list the end of the run collects (in
// passive and gpu modes it ends with the buffer made from the passive ring), so every output states
// the same numbers. Read only after recording has stopped and every producer has left.

#include "event.hpp"
#include "thread_buffer.hpp"

#include <cstdint>
#include <span>

namespace RE64 {

struct ProfilerState;

using ThreadBufferList = std::span<ThreadBuffer* const>;

// Retained plus streamed-only events.
uint64_t recordedEventCount(ThreadBufferList buffers);
uint64_t retainedEventCount(ThreadBufferList buffers);
// Events that reached only the journal.
uint64_t streamedOnlyEventCount(ThreadBufferList buffers);
// The record's dropped events and every buffer's.
uint64_t droppedEventCount(const ProfilerState& record, ThreadBufferList buffers);
// The retained events the trace leaves out: draw events of detailed mode unless they are kept.
uint64_t omittedTraceEvents(const ProfilerState& record, ThreadBufferList buffers);

// Whether the record's trace leaves draw events out, and whether this event is one.
bool traceOmitsDrawEvents(const ProfilerState& record);
bool isDrawEvent(const Event& event);

// Calls `visit` with each retained event of the buffer in storage order, block by block.
template <typename Visit>
void forEachRetainedEvent(const ThreadBuffer& buffer, Visit&& visit) {
    const uint64_t retained = buffer.retainedCount.load(std::memory_order_acquire);
    for (uint64_t first = 0; first < retained; first += kArenaBlockEvents) {
        const Event* block = buffer.blocks[first / kArenaBlockEvents];
        const uint64_t inBlock = retained - first < kArenaBlockEvents ? retained - first : kArenaBlockEvents;
        for (uint64_t index = 0; index < inBlock; index++) {
            visit(block[index]);
        }
    }
}

} // namespace RE64
