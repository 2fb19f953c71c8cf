#pragma once

// The checkpoint thread of detailed mode: it appends the run's metadata and events to the journal
// a few times per second and rewrites the live checkpoint every few seconds.

namespace RE64 {

struct ProfilerState;

// Sets journalRunning and starts the thread.
void startCheckpointObservation(ProfilerState& record);
// Clears journalRunning and waits for the thread, whose last pass drains every event stored before;
// returns at once when it is not running. A hold is lifted for the last pass.
void stopCheckpointObservation(ProfilerState& record);

// For tests: holds the thread before its next pass until a step lets one pass through (the first
// one too, when held before the start), so producers meet a journal that does not drain.
void holdCheckpoints(ProfilerState& record);
// Lets one held pass run, writing the live checkpoint whether or not it is due when `writeLive`, and
// waits until that pass has ended (or the thread has).
void stepCheckpoints(ProfilerState& record, bool writeLive);
void releaseCheckpoints(ProfilerState& record);

} // namespace RE64
