#pragma once

// Incident snapshots: the most recent events of the run, from the rolling ring of the record's mode,
// kept as a small journal of their own beside a one-line summary, numbered and written next to the
// profiler output.

#include <cstdint>
#include <filesystem>

namespace RE64 {

struct ProfilerState;

// The base name of snapshot `generation`: the output path with ".snapshot-<generation>.json"
// appended. The base itself is never written; the journal and the summary append to it.
std::filesystem::path incidentSnapshotBase(const std::filesystem::path& outputPath, uint64_t generation);

// Writes snapshot `generation` (the caller has added one to snapshotGeneration and passes the new
// value): ".journal.jsonl" with the header, every metadata entry and the ring's events oldest first,
// cut at a whole record when the run's snapshot budget runs out, then ".summary.json". True when
// both were written whole. Fails without a message past maxIncidents, without a ring, once the
// budget is spent, and when anything (a link included) exists at either name. One writer at a time.
bool writeIncidentSnapshot(ProfilerState& record, uint64_t generation);

} // namespace RE64
