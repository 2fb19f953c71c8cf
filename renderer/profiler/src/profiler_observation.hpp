#pragma once

// The observation threads of a started record.

namespace RE64 {

struct ProfilerState;

// Runs once, on the first `state()` call after a successful start-up: in detailed mode the
// checkpoint thread (journal and live checkpoints) and, when asked for, the host-resources thread;
// in every mode the control folder (claimed here: a folder that cannot be made, or one another user
// could write to, counts as an invalid event and starts no thread) and its thread.
void startObservation(ProfilerState& record);
// Stops the control thread (which leaves its final status), the host sampler and the journal.
void stopObservation(ProfilerState& record);

} // namespace RE64
