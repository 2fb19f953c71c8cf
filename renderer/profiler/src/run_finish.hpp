#pragma once

// The end of a run: stops the observation threads and the producers, writes the summary and the
// trace under temporary names and publishes them, reads them back, writes the completion report,
// removes the journal and live checkpoint when the reports make them redundant, and prints the
// status line.

#include "thread_buffer.hpp"

#include <memory>
#include <vector>

namespace RE64 {

struct ProfilerState;

// Runs the end of the record's run once; later calls and records without an output do nothing.
void finishRun(ProfilerState& record);

// The passive ring's events as one producer slot, so the reports read every mode the same way:
// number 1, named "RE64 passive events", the events in order in 1024-event blocks it owns.
class PassiveEventsBuffer {
public:
    PassiveEventsBuffer(const std::vector<Event>& events, uint64_t maxEvents);
    ThreadBuffer& buffer() { return buffer_; }

private:
    std::vector<std::unique_ptr<Event[]>> blocks_;
    ThreadBuffer buffer_;
};

} // namespace RE64
