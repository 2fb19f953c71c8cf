#pragma once

// The checkpoint thread of detailed mode: it appends the run's metadata and events to the journal
// a few times per second and rewrites the live checkpoint every few seconds.

namespace RE64 {

struct ProfilerState;

// Sets journalRunning and starts the thread.
void startCheckpointObservation(ProfilerState& record);
// Clears journalRunning and waits for the thread, whose last pass drains every event stored before;
// returns at once when it is not running.
void stopCheckpointObservation(ProfilerState& record);

} // namespace RE64
