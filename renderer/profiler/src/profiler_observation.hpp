#pragma once

// The observation threads of a started record.

namespace RE64 {

struct ProfilerState;

// Runs once, on the first `state()` call after a successful start-up: in detailed mode the
// checkpoint thread (journal and live checkpoints) and, when asked for, the host-resources thread;
// in every mode the control folder (created here; a failure counts as an invalid event) and its
// thread. The host-resources and control threads are not built yet, so they do not start.
void startObservation(ProfilerState& record);

} // namespace RE64
