#pragma once

// What a recording device reports, set by the test that makes it: the whole capability record,
// the description, the sample counts per format, the queue families and the window its swap
// chains present to. Every case a real driver decides (a device without one-sample support, no
// device at all, a second native queue, present wait, display timing, ...) is one field here.

#include "rhi/render_interface.hpp"

#include <cstdint>
#include <map>
#include <vector>

namespace rhi {

// One queue family. Families are chosen for each queue type by the Vulkan driver's own rule (the
// most specialised family), and a family has at most four native queues, as on Vulkan.
struct RecordingQueueFamily {
    bool graphics = true;
    bool compute = true;
    bool copy = true;
    uint32_t queueCount = 1;
    bool present = true; // its queues may make swap chains
};

// The window every swap chain of the device presents to, and what its surface offers.
struct RecordingWindow {
    uint32_t width = 1280; // in pixels; 0 x 0 is a window without area (minimised)
    uint32_t height = 720;
    uint32_t minImageCount = 2;
    uint32_t maxImageCount = 8; // 0: no maximum
    std::vector<RenderFormat> formats = {RenderFormat::B8G8R8A8_UNORM, RenderFormat::R8G8B8A8_UNORM};
    bool immediatePresentMode = true; // vsync may be switched off
    bool copySource = true;           // images may be copy sources
    uint64_t refreshDurationNs = 16'666'667; // read only with the displayTiming capability
};

// A device such as a desktop GPU reports: every optional feature of the core set on, the
// extension-backed ones (ray tracing, sample locations, present wait, display timing) off, and
// limits large enough for any renderer layout.
RenderDeviceCapabilities typicalRecordingCapabilities();

// What a device with ray tracing answers, read only with the raytracing capability.
struct RecordingRaytracingReport {
    uint32_t shaderGroupHandleSize = 32;
    uint32_t shaderGroupHandleAlignment = 32;
    uint32_t shaderGroupBaseAlignment = 64;
    uint32_t maxRayRecursionDepth = 31;
    // Build sizes: the structure takes structureBase + structurePerPrimitive bytes for each
    // primitive of the build, its scratch space scratchBase + scratchPerPrimitive each.
    uint64_t structureBase = 512;
    uint64_t structurePerPrimitive = 64;
    uint64_t scratchBase = 128;
    uint64_t scratchPerPrimitive = 32;
};

struct RecordingDeviceReport {
    RenderDeviceCapabilities capabilities = typicalRecordingCapabilities();
    RenderDeviceDescription description = {"Recording device", RenderDeviceType::DISCRETE, 0x1234, 1, 1ull << 30};
    uint32_t apiVersion = (1u << 22) | (2u << 12); // 1.2; an older device is never chosen
    // Sample counts getSampleCountsSupported answers for a listed format; an unlisted format with a
    // Vulkan equivalent answers `otherFormatsSampleCounts`, any other value 0.
    std::map<RenderFormat, RenderSampleCounts> sampleCounts;
    RenderSampleCounts otherFormatsSampleCounts = RenderSampleCount::COUNT_1 | RenderSampleCount::COUNT_2 |
                                                  RenderSampleCount::COUNT_4 | RenderSampleCount::COUNT_8;
    std::vector<RecordingQueueFamily> queueFamilies = {RecordingQueueFamily{}};
    bool indexTypeUint8 = true; // 8-bit index buffers may be bound
    RecordingWindow window;
    RecordingRaytracingReport raytracing;
};

// What a recording interface offers: its capability record and its devices, in the order a
// driver lists them. No device at all is an empty list.
struct RecordingInterfaceReport {
    RenderInterfaceCapabilities capabilities = {RenderShaderFormat::SPIRV};
    std::vector<RecordingDeviceReport> devices = {RecordingDeviceReport{}};
};

} // namespace rhi
