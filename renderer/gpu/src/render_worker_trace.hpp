#pragma once

// The optional record of native submissions, each switched on by its environment variable (any
// value; read once per process, and again in a forked child): DWG_NATIVE_SUBMIT_TRACE prints a line
// for each of the first 8,192 submissions, DWG_NATIVE_SUBMIT_HISTORY keeps the last 256 and prints
// them when one is rejected.

#include "re64/gpu/render_worker.hpp"

#include <cstdint>

namespace RE64 {

// Called after every queue submission; a sequence of 0 is a rejected one. The first one or two
// semaphores and stages of each array are reported, when the count reaches them and the array is given.
void traceNativeSubmission(const RenderWorker& worker, uint64_t sequence,
                           const rhi::RenderCommandSemaphore* const* waitSemaphores,
                           const rhi::RenderBarrierStages* waitStages, uint32_t waitSemaphoreCount,
                           const rhi::RenderCommandSemaphore* const* signalSemaphores, uint32_t signalSemaphoreCount);

} // namespace RE64
