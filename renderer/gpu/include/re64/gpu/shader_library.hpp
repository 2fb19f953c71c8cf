#pragma once

// Every fixed pipeline of the renderer (all but the raster shaders) with the pipeline layout it was
// built with, and the twenty immutable samplers. Built once at set-up: setupCommonShaders creates
// the samplers and the pipelines that do not depend on the sample count. The multisampling entries
// and the CPU-framebuffer-effects entries are filled by their own set-up calls. Readers on any
// thread take pointers without a lock: the library changes only at set-up, while nothing renders.
//
// The library also fixes the capacity of the raster shaders' two texture tables (sets 1 and 2):
// the number of textures one frame can sample, from what the device's descriptor limits leave
// after the raster layout's other sets (see texture_tables.hpp).

#include "re64/gpu/sampler_library.hpp"

#include "rhi/render_interface.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace RE64 {

// One pipeline entry. An entry that was never built holds neither; test the pipeline before use.
struct ShaderRecord {
    std::unique_ptr<rhi::RenderPipeline> pipeline;
    std::unique_ptr<rhi::RenderPipelineLayout> pipelineLayout;
};

// The library is a sampler library first, so it serves wherever a SamplerLibrary is asked for.
class ShaderLibrary : public SamplerLibrary {
public:
    bool usesHDR = false;
    bool usesHardwareResolve = false; // stored for the render targets, which read it
    ShaderRecord geometryDepth[2];    // single-sample, multisample; only with RE64_PROFILE_GEOMETRY_COVERAGE=1
    ShaderRecord bicubicScaling;
    ShaderRecord boxFilter;
    ShaderRecord compose;
    ShaderRecord debug;
    ShaderRecord fbChangesClear;
    ShaderRecord fbChangesDrawColor;
    ShaderRecord cpuFramebufferEffects;
    std::unique_ptr<rhi::RenderPipeline> cpuFramebufferEffectsSingleSample;
    std::vector<uint8_t> cpuFramebufferShaderBytes;
    ShaderRecord fbChangesDrawDepth;
    std::unique_ptr<rhi::RenderPipeline> fbChangesDrawColorSingleSample;
    std::unique_ptr<rhi::RenderPipeline> fbChangesDrawDepthSingleSample;
    uint32_t sampleCount = 1;
    ShaderRecord fbReadAnyChanges;
    ShaderRecord fbReadAnyFull;
    ShaderRecord fbReinterpret;
    ShaderRecord fbWriteColor;
    ShaderRecord fbWriteDepth;
    ShaderRecord fbWriteDepthMS;
    ShaderRecord gaussianFilterRGB3x3;
    ShaderRecord histogramAverage;
    ShaderRecord histogramClear;
    ShaderRecord histogramSet;
    ShaderRecord idle;
    ShaderRecord luminanceHistogram;
    ShaderRecord postProcess;
    ShaderRecord rspModify;
    ShaderRecord rspProcess;
    ShaderRecord rspSmoothNormal;
    ShaderRecord rspVertexTestZ;
    ShaderRecord rspVertexTestZMS;
    ShaderRecord rspWorld;
    ShaderRecord rtCopyColorToDepth;
    ShaderRecord rtCopyDepthToColor;
    ShaderRecord rtCopyColorToDepthMS;
    ShaderRecord rtCopyDepthToColorMS;
    ShaderRecord textureDecode;
    ShaderRecord textureCopy;
    ShaderRecord textureResolve;
    ShaderRecord videoInterfaceLinear;
    ShaderRecord videoInterfaceNearest;
    ShaderRecord videoInterfacePixel;
    // Entries of each of the raster shaders' two texture tables; 0 until setupCommonShaders.
    uint32_t textureTableCapacity = 0;

    ShaderLibrary(bool usesHDR, bool usesHardwareResolve);
    ShaderLibrary(const ShaderLibrary&) = delete;
    ShaderLibrary& operator=(const ShaderLibrary&) = delete;
    // Members go in the reverse of their order: pipelines and layouts, the shader bytes, then the
    // samplers of the base.
    ~ShaderLibrary();

    // Once, after construction. A device call that fails throws the render interface's exception
    // and leaves the library partly built; a device whose descriptor limits leave no room for
    // the texture tables throws std::runtime_error before anything is created.
    void setupCommonShaders(rhi::RenderInterface& renderInterface, rhi::RenderDevice& device);

    // After setupCommonShaders, and again whenever the antialiasing changes (while nothing renders):
    // (re)builds every entry whose shaders or state depend on the sample count, records
    // `sampleCount` and rebuilds the CPU-framebuffer-effects entries from the installed shader.
    // Entries whose module does not exist for the sample count are left empty. Throws
    // std::logic_error before setupCommonShaders; device failures pass through.
    void setupMultisamplingShaders(rhi::RenderInterface& renderInterface, rhi::RenderDevice& device,
                                   const rhi::RenderMultisampling& multisampling);
    // Builds `cpuFramebufferEffects` (and its single-sample twin above one sample) from the
    // installed shader; does nothing while none is installed. Throws std::runtime_error "Cannot
    // prepare user-local CPU framebuffer pipeline" (with the device's reason when it refused) when
    // a needed pipeline is not made; the shader stays installed.
    void setupCpuFramebufferShader(rhi::RenderInterface& renderInterface, rhi::RenderDevice& device,
                                   const rhi::RenderMultisampling& multisampling);
    // Accepts the CPU-effects pixel shader in the interface's format (the other form is ignored and
    // may be null), then builds its pipelines. Refuses with std::runtime_error "Invalid user-local CPU
    // framebuffer shader" (null, size outside 20..1 MiB or not a multiple of 4, or an interface
    // format without shader bytes here) or "User-local shader format mismatch" (wrong magic); a
    // refused shader changes nothing.
    void installCpuFramebufferShader(rhi::RenderInterface& renderInterface, rhi::RenderDevice& device,
                                     const rhi::RenderMultisampling& multisampling, const uint8_t* spirvBytes,
                                     uint64_t spirvSize, const uint8_t* dxilBytes, uint64_t dxilSize);

    // Bounds of an installable CPU-effects shader, in bytes.
    static constexpr uint64_t MinCpuFramebufferShaderSize = 20;
    static constexpr uint64_t MaxCpuFramebufferShaderSize = 1u << 20;

    // The render-target colour format for the HDR switch.
    static rhi::RenderFormat colorFormat(bool usesHDR);
    // True when RE64_PROFILE_GEOMETRY_COVERAGE is exactly "1", as the geometry profiler read it once.
    static bool geometryCoverageEnabled();
};

} // namespace RE64
