#pragma once

// Event names shared by the code that records events and the reports that read them: names are
// matched exactly, byte for byte. The lists are the profiler's acceptance policy.

#include <array>
#include <string_view>

namespace RE64::PerformanceEventNames {

using Name = std::string_view;

inline constexpr Name RendererFrame = "Renderer.Frame";
inline constexpr Name RendererFrameWorkloads = "Renderer.Context.Workloads";
inline constexpr Name RenderWorkerQueueSubmit = "RenderWorker.QueueSubmit";

// Prefixes that name a family of events.
inline constexpr Name PresentPrefix = "Present.";
inline constexpr Name BackendPrefix = "Backend.";
inline constexpr Name HostContextPrefix = "Host.Context.";

// Durations kept in low-overhead mode whatever their length.
inline constexpr std::array<Name, 14> LowOverheadDurations = {
    "Workload.InterpolationBatch",
    "FrameProduction.RuntimeVIInterval",
    "Renderer.Frame",
    "FrameProduction.ScreenUpdateActionWork",
    "FrameProduction.GraphicsTaskActionWork",
    "FrameProduction.PresentQueueStarvation",
    "FrameProduction.GuestGraphicsTaskInterval",
    "FrameProduction.GuestGraphicsWaitAfterCompletion",
    "Present.ActualScanoutInterval",
    "Present.DisplayVBlankInterval",
    "Present.DesktopOutputChangeInterval",
    "Present.SwapChainImageReleaseObservationInterval",
    "Present.EstimatedDisplayedFrameInterval",
    "Present.PresentWaitCompletionInterval",
};

// Presentation waits besides every "Present." name: exempt from the fast-duration filter and the
// sampler.
inline constexpr std::array<Name, 11> PresentationWaits = {
    "RenderWorker.QueueMutexWait",
    "RenderWorker.QueueSubmitWithSemaphores",
    "Renderer.InterpolationBatchFenceDrain",
    "Renderer.InterpolationWorkerReuseWait",
    "Workload.InterpolationTargetWait",
    "Workload.PresentationQueueHandoff",
    "Workload.PresentationTargetClaimWait",
    "Workload.PresentationEventQueueWait",
    "Workload.FirstPresentationQueueWait",
    "Workload.PresentationSetCommitWait",
    "Workload.PreviousPresentWait",
};

// Durations always recorded outside low-overhead mode.
inline constexpr std::array<Name, 12> AlwaysKeptDurations = {
    "Present.ActualScanoutInterval",
    "Present.DesktopOutputChangeInterval",
    "Present.DisplayVBlankInterval",
    "Present.EstimatedDisplayedFrameInterval",
    "Present.PresentWaitCompletionInterval",
    "Present.SwapChainImageReleaseObservationInterval",
    "FrameProduction.ScreenUpdateActionQueueDelay",
    "FrameProduction.GraphicsTaskActionQueueDelay",
    "FrameProduction.ScreenUpdateActionWork",
    "FrameProduction.GraphicsTaskActionWork",
    "FrameProduction.WorkloadProducerBackpressure",
    "Workload.InterpolationBatch",
};

// Scopes whose thread CPU time is measured (detailed mode only).
inline constexpr std::array<Name, 10> ThreadCpuMeasuredScopes = {
    "Application.ProcessDisplayLists",
    "State.FullSync",
    "Workload.InterpolationBatch",
    "Backend.Vulkan.DriverSubmit",
    "Renderer.Frame",
    "Backend.Vulkan.QueueMutexWait",
    "Present.CommandBuildAndSubmit",
    "Present.OutputFrame",
    "Geometry.DepthQueue",
    "Geometry.DepthRecord",
};

// Instants kept in low-overhead mode, besides every "Host.Context." name.
inline constexpr std::array<Name, 22> LowOverheadInstants = {
    "Present.Submitted",
    "Present.Enqueued",
    "Present.Dequeued",
    "Present.InterpolationResolved",
    "Present.SwapChainConfigured",
    "Present.CompletionObservation",
    "Present.PendingDepthChanged",
    "Present.CoalescedDuplicateWorkload",
    "Present.ManualPacingResult",
    "Present.FifoRateCalibrationObservation",
    "Present.FifoRateCalibrated",
    "Present.DiagnosticCaptureQueued",
    "Present.DiagnosticCaptureCompleted",
    "Host.DiagnosticCaptureContent",
    "Workload.InterpolationDecision",
    "Workload.InterpolationCoverage",
    "Workload.InterpolationDynamicVertices",
    "Workload.InterpolationDynamicVertexCounts",
    "Workload.InterpolationSetPublished",
    "State.FullSyncEarlyPresentDecision",
    "Workload.InterpolationReuseBlocked",
    "Present.InterpolationBlocked",
};

// Counters never thinned: these prefixes and the workloads counter.
inline constexpr std::array<Name, 3> NeverThinnedCounterPrefixes = {
    "Renderer.GPU.",
    "Renderer.SampledWorkload.",
    "Renderer.Pair",
};

// Metadata keys that keep their first value.
inline constexpr std::array<Name, 7> FixedMetadataKeys = {
    "session_id", "process_id", "steady_origin_ns", "recorder_revision", "observation_policy", "terminal_integrity",
    "process_start_ticks",
};

} // namespace RE64::PerformanceEventNames
