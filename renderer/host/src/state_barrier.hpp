#pragma once

// What a state operation reaches of the renderer while it holds the barrier: the renderer's own
// frame state, workload and present queues and texture-cache reads behind the application's
// components. Only the graphics thread uses these, inside RE64Context's state operations.

#include <cstdint>

namespace RE64 {
class Application;
class PresentQueue;
class TextureCacheAccess;
class WorkloadQueue;
struct State;
class RE64Context;

struct StateBarrierParts {
    RE64::State* state = nullptr;
    RE64::WorkloadQueue* workloads = nullptr;
    RE64::PresentQueue* presents = nullptr;
    RE64::TextureCacheAccess* textures = nullptr;
};

// The renderer's own objects behind the application's components; std::runtime_error "Invalid
// renderer state operation" when one is missing (a component that is not the renderer's own cannot
// be brought to rest).
StateBarrierParts state_barrier_parts(RE64::Application& app);

// The diagnostic self-check run at the barrier when DWG_STATE_RENDEZVOUS_VI is set: every retained
// GPU image captured, rebuilt and captured again, then the whole renderer state captured and
// prepared without committing. Prints the "DWG_STATE_GPU" lines on standard error; std::runtime_error
// "Save-state GPU samples differ after prepared restore" when a rebuilt image reads back otherwise.
// The whole-state capture and preparation go through the context's own operations.
void run_state_self_check(RE64::Application& app, RE64Context& context);

} // namespace RE64
