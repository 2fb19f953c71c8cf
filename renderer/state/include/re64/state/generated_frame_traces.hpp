#pragma once

// Opt-in lines on standard error that describe generated (in-between) frames: the pose of the
// presented pair's projections, how the world transforms matched the previous workload, whether the
// camera owns the entities' transforms, and the vertices of transforms drawn without a tag.
//
// Each trace is switched on by its environment variable (read once per process) and writes only for
// a call with an output target, a frame with workloads, and while its line counter is under its
// limit. Everything here runs on the render thread; the counters and the scratch vectors are its own.

#include "re64/frame/game_frame.hpp"

#include <cstdint>
#include <cstdio>

namespace RE64 {

struct FrameRenderRequest;

struct GeneratedFrameTraceSwitches {
    bool generatedPose = false;     // DWG_GENERATED_POSE_TRACE
    bool entityTransforms = false;  // DWG_ENTITY_TRANSFORM_TRACE
    bool cameraOwnership = false;   // DWG_CAMERA_OWNERSHIP_TRACE
    bool untaggedCamera = false;    // DWG_UNTAGGED_CAMERA_TRACE
    bool ownedSprite = false;       // DWG_SPRITE_TRACE: the untagged-camera trace follows sprites instead

    // Read from the environment at the first call, never again.
    static const GeneratedFrameTraceSwitches& process();
    // Reads them anew: only for a test's forked child, which inherits whatever its parent read, or a
    // benchmark that renders on its one thread and switches the traces between its measurements.
    static void rereadInForkedChild();
};

// Lines written so far; they only grow. Exposed so a test can start a trace near its limit.
struct GeneratedFrameTraceCounters {
    static constexpr uint32_t LineLimit = 8192;
    static constexpr uint32_t UntaggedLineLimit = 16384;

    uint32_t generatedPose = 0;
    uint32_t entityTransforms = 0;
    uint32_t cameraOwnership = 0;
    uint32_t untaggedCamera = 0;

    static GeneratedFrameTraceCounters& process();
};

// Group ids of the transform groups.
inline constexpr uint32_t CameraTransformId = 0x80000001u;
inline bool isSpriteOwnedTransformId(uint32_t id) { return id >= 0x20000000u && id <= 0x2FFFFFFFu; }

// Frame rendering calls these in order: the pose after the projection processor, the other three
// after the transform processor. `out` is standard error outside tests.
void traceGeneratedPose(WorkloadRecords workloads, const FrameRenderRequest& request, FILE* out = stderr);
void traceEntityTransforms(WorkloadRecords workloads, const FrameRenderRequest& request, FILE* out = stderr);
void traceCameraOwnership(WorkloadRecords workloads, const FrameRenderRequest& request, FILE* out = stderr);
void traceUntaggedCamera(WorkloadRecords workloads, const FrameRenderRequest& request, FILE* out = stderr);

} // namespace RE64
