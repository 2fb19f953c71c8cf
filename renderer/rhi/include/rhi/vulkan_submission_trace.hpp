#pragma once

// Diagnostics of queue submission, switched on from the environment and read once per process:
// RE64_PROFILE_INTERVAL (a valid profiling interval) turns on the slow-submit line, and
// DWG_VULKAN_SUBMIT_PHASE_TRACE (any value) a ring of the latest successful submissions that the
// device prints when it is destroyed.

#include <atomic>
#include <cstdint>
#include <cstdio>

namespace rhi {

// Switch values: `text` holds decimal digits only (at least one) and fits 64 bits.
bool parseDecimal(const char* text, uint64_t& value);
// True for decimal digits only, without overflowing 64 bits, from 30 to 1,000,000 inclusive.
bool profileIntervalValid(const char* text);
// The interval that text gives under that rule, 0 when it is not valid.
uint64_t profileIntervalValue(const char* text);
// RE64_PROFILE_INTERVAL holds a valid interval.
bool re64ProfileIntervalInstrumentationEnabled();
// DWG_VULKAN_SUBMIT_PHASE_TRACE is set.
bool vulkanSubmissionPhaseEnabled();

struct SubmissionPhaseRecord {
    uint64_t ordinal = 0;
    uint64_t timestamp = 0; // steady-clock nanoseconds
    uint64_t sequence = 0;  // the native queue's successful submissions, this one included
    uint32_t family = 0;
    uint32_t queue = 0;
    uint32_t type = 0;
    uint32_t commandLists = 0;
    uint32_t waits = 0;
    uint32_t signals = 0;
    uint32_t fence = 0; // 1 when a fence was given
};

// The ordinal counter is the only atomic. Records are plain stores, read only by the dump when the
// device is destroyed, after every submission has returned.
struct SubmissionPhaseTrace {
    static constexpr uint64_t Capacity = 32768;
    std::atomic<uint64_t> counter{0};
    SubmissionPhaseRecord ring[Capacity];
};

extern SubmissionPhaseTrace vulkanSubmissionPhaseTrace;

// Takes the next ordinal and stores `record` with it in its slot.
void recordSubmissionPhase(SubmissionPhaseRecord record);
// The BEGIN line, one RECORD line per retained ordinal in order, the END line; then flushes.
void dumpSubmissionPhaseTrace(std::FILE* out);

uint64_t steadyNanoseconds();

} // namespace rhi
