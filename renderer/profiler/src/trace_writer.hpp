#pragma once

// The end-of-run trace: every retained event in the trace-event layout timeline viewers read, with
// the run's context, metadata and event totals; and the context block the trace and the summary
// both carry, so either file can be read alone.

#include "event_counts.hpp"
#include "hashing_output.hpp"

#include <filesystem>
#include <ostream>
#include <string>

namespace RE64 {

struct ProfilerState;

// The GPU pseudo-thread's id: 2^32 - 2.
inline constexpr uint64_t kGpuTraceThreadId = 4'294'967'294ull;

// Writes the trace as a new file at `path` (nothing that exists there, a link included, is written
// through) and fills `digest` with what reached it. True when it was written completely. The caller
// holds the record's metadataMutex and recording has stopped; nothing of the record changes.
bool writeTrace(const ProfilerState& record, ThreadBufferList buffers, const std::filesystem::path& path,
                ProfilerDetail::ContentDigest& digest);

// The shared context block, nine lines of "key":value each ending in ",\n".
std::ostream& writeSharedContext(std::ostream& out, const ProfilerState& record);

namespace ProfilerDetail {

// One event's line, four spaces of indentation and the object, appended to `line`.
void appendTraceEvent(std::string& line, const Event& event);

} // namespace ProfilerDetail

} // namespace RE64
