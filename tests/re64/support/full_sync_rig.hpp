#pragma once

// What a frame state needs to run its full sync on the recording driver: the "Framebuffer
// Graphics" worker, both draw-data uploaders and the configurations (render to RAM off). The
// workload and present queues stay the caller's. Workloads keep the GPU buffers of the device they
// were uploaded on, so tests whose workloads outlive a fixture share one rig. Nothing here is a
// double.

#include "re64/frame/buffer_uploader.hpp"
#include "re64/common/emulation_switches.hpp"
#include "re64/gpu/render_worker.hpp"
#include "re64/state/state.hpp"
#include "recording/recording_device.hpp"

namespace re64_test {

struct FullSyncRig {
    FullSyncRig();

    // Points the state's worker, uploaders and configurations at these.
    void attach(RE64::State& state);

    rhi::RecordingDevice device;
    RE64::RenderWorker worker;
    RE64::BufferUploader drawDataUploader;
    RE64::BufferUploader transformUploader;
    RE64::EmulatorConfiguration emulatorConfig;
    RE64::EnhancementConfiguration enhancementConfig;
};

// One rig for the whole test program, made at first use.
FullSyncRig& sharedFullSyncRig();

} // namespace re64_test
