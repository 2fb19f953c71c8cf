#pragma once

// The end-of-run summary: the run's verdict file. Its frame (the opening, the shared context, the
// header keys, the event totals and the closing interpretation) is written here around the keys the
// analyses fill; one pass over the retained events gathers what they need.

#include "event_counts.hpp"
#include "hashing_output.hpp"

#include <filesystem>
#include <string>

namespace RE64 {

struct ProfilerState;

// Writes the summary as a new file at `path` (nothing that exists there, a link included, is written
// through) and fills `digest`. True when the whole document was written and closed and its digest
// exists. The caller holds metadataMutex and recording has stopped.
bool writeSummary(const ProfilerState& record, ThreadBufferList buffers, const std::filesystem::path& path,
                  ProfilerDetail::ContentDigest& digest);

// What the single pass over the retained events gathers, in the order buffers and events are stored.
// The analyses add their lists, maps and counters here.
struct SummaryAnalysis {
    uint64_t analysedEvents = 0;

    void observe(const Event& event);
};

SummaryAnalysis analyseRetainedEvents(ThreadBufferList buffers);

// "ALL_RECORDED_EVENTS", "ROLLING_EVENT_WINDOW" or "RETAINED_EVENT_PREFIX_ONLY".
const char* analysisScope(const ProfilerState& record, ThreadBufferList buffers);

namespace ProfilerDetail {

// Every floating value of the summary: fixed, three decimals, a point whatever the locale; null when
// the value is not finite (a sum that overflowed).
void appendSummaryFloat(std::string& out, double value);

} // namespace ProfilerDetail

} // namespace RE64
