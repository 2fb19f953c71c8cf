#pragma once

// Descriptor set 0 of every raster pipeline and of the library's debug pipeline: the frame
// constants, the per-draw buffers, eighteen immutable samplers (bindings 7 to 24: the linear set
// then the nearest set, each from wrapWrap to clampClamp) and the ray-tracing resources. The raster
// and debug shaders are compiled against these binding numbers, so the layout is an interface:
//
//   1 constant buffer FrParams         2-6 structured buffers: instanceRDPParams, RDPTiles,
//   7-24 immutable samplers                GPUTiles, instanceRenderIndices, DynamicRenderParams
//   25 constant buffer RtParams        26 acceleration structure (only with ray tracing)
//   27-35 byte-address buffers (27 ModernWorldPositions, 28 ModernWorldNormals)
//   36-40 structured buffers           41-44 read-write formatted buffers
//   45-66 read-write textures          67 texture
//
// Binding 0 is never used. Each binding has one descriptor; its descriptor index is the count of
// descriptors added before it, so without ray tracing binding 26 keeps index 0 (never write it)
// and bindings 27 to 67 have index binding - 2; with ray tracing every index is binding - 1.
// Built without a device, the object only describes the layout (for pipeline layouts).

#include "re64/gpu/sampler_library.hpp"

#include "rhi/render_descriptor_builders.hpp"

#include <cstdint>

namespace RE64 {

class FramebufferRendererDescriptorCommonSet : public rhi::RenderDescriptorSetBase {
public:
    static constexpr uint32_t FirstBinding = 1;
    static constexpr uint32_t LastBinding = 67;
    static constexpr uint32_t AccelerationStructureBinding = 26;

    uint32_t frParams = 0;
    uint32_t instanceRDPParams = 0;
    uint32_t rdpTiles = 0;
    uint32_t gpuTiles = 0;
    uint32_t instanceRenderIndices = 0;
    uint32_t dynamicRenderParams = 0;
    uint32_t linearSamplers[SamplerSet::SlotCount - 1] = {};  // bindings 7-15
    uint32_t nearestSamplers[SamplerSet::SlotCount - 1] = {}; // bindings 16-24
    uint32_t rtParams = 0;
    uint32_t accelerationStructure = 0;
    uint32_t modernWorldPositions = 0;
    uint32_t modernWorldNormals = 0;
    uint32_t byteAddressBuffers[7] = {};            // bindings 29-35
    uint32_t structuredBuffers[5] = {};             // bindings 36-40
    uint32_t readWriteFormattedBuffers[4] = {};     // bindings 41-44
    uint32_t readWriteTextures[22] = {};            // bindings 45-66
    uint32_t texture = 0;                           // binding 67

    // Samplers come from `samplers` (read during the call only); `raytracing` adds binding 26 and
    // must be the device's ray-tracing capability. With a device the set itself is created.
    FramebufferRendererDescriptorCommonSet(const SamplerLibrary& samplers, bool raytracing,
                                           rhi::RenderDevice* device);
    // The index table points into the object.
    FramebufferRendererDescriptorCommonSet(const FramebufferRendererDescriptorCommonSet&) = delete;
    FramebufferRendererDescriptorCommonSet& operator=(const FramebufferRendererDescriptorCommonSet&) = delete;

    // The recorded descriptor index of a binding from 1 to 67 (0 for binding 26 without ray tracing).
    uint32_t descriptorIndexOf(uint32_t binding) const;

private:
    uint32_t* indexFields[LastBinding + 1] = {};
};

} // namespace RE64
