#pragma once

// Specialised raster shaders: the raster modules with one description's words baked in as
// constants and the code they make dead removed, each with a pipeline whose fixed-function state
// follows from the description. Also the recipe every raster pipeline is made from (ubershader
// variants included), the sample patterns of multisampled targets and the HLSL texts the inspector
// shows for a description.
//
// Every raster pipeline is made on the raster pipeline layout and passes one specialisation
// constant, the texture-table length C (TextureTableLengthConstantId, see texture_tables.hpp).

#include "re64/frame/shader_description.hpp"

#include "rhi/render_interface.hpp"
#include "spvspec/shader.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace RE64 {

// The recipe of one raster pipeline.
struct PipelineCreation {
    rhi::RenderDevice* device = nullptr;
    const rhi::RenderPipelineLayout* pipelineLayout = nullptr; // always the ubershader's layout
    const rhi::RenderShader* vertexShader = nullptr;           // entry point "VSMain"
    const rhi::RenderShader* pixelShader = nullptr;            // entry point "PSMain"
    bool alphaBlend = false; // colour blended with the pixel shader's second output as weight
    bool culling = false;    // cull front faces
    bool depthClamp = false; // clamp depth instead of clipping
    bool zCmp = false;
    bool zUpd = false;
    bool cvgAdd = false; // the alpha channel accumulates
    bool usesHDR = false;
    std::vector<rhi::RenderSpecConstant> specConstants; // the texture-table length only
    rhi::RenderMultisampling multisampling;
};

// The fixed-function state a description asks of its pipeline (the shader objects, layout, device,
// constants and multisampling are left for the caller).
PipelineCreation pipelineStateOf(const ShaderDescription& description);

// The parsed specialisation-constant modules that every specialisation starts from. Read by every
// compilation thread at once; written only by initialize.
class OptimizerCacheSPIRV {
public:
    struct Source {
        const char* name; // "VS", "VSFlat", "PS", "PSMS", "PSFlat", "PSFlatMS", then the Depth forms
        const void* words;
        size_t size;
    };
    static constexpr size_t SourceCount = 10;

    spvspec::Shader VS;
    spvspec::Shader VSFlat;
    spvspec::Shader PS;
    spvspec::Shader PSMS;
    spvspec::Shader PSFlat;
    spvspec::Shader PSFlatMS;
    // The pixel forms that write the fragment depth, for descriptions with the primitive depth
    // source; the others leave the device's early depth test on.
    spvspec::Shader PSDepth;
    spvspec::Shader PSDepthMS;
    spvspec::Shader PSFlatDepth;
    spvspec::Shader PSFlatDepthMS;

    // Parses the embedded modules in the order above; throws std::runtime_error "Invalid raster
    // optimizer shader: <name>" at the first that does not parse.
    void initialize();
    // The same over other words (kept alive by the caller), in the same order.
    void initialize(const Source (&sources)[SourceCount]);
    static void embeddedSources(Source (&sources)[SourceCount]);
};

// One specialised shader: built on a compilation thread, then only read until the cache drops it.
class RasterShader {
public:
    ShaderDescription desc;
    rhi::RenderDevice* device = nullptr;
    std::unique_ptr<rhi::RenderPipeline> pipeline;

    // Specialises the modules for `description` and makes its pipeline; throws std::runtime_error
    // "Raster shader specialization failed before GPU submission" when either specialisation fails
    // or yields nothing, and the pipeline's creation errors. Only the SPIR-V format is served;
    // another throws std::invalid_argument.
    RasterShader(rhi::RenderDevice* device, const ShaderDescription& description,
                 const rhi::RenderPipelineLayout* pipelineLayout, rhi::RenderShaderFormat shaderFormat,
                 const rhi::RenderMultisampling& multisampling, const OptimizerCacheSPIRV& optimizerCache,
                 uint32_t textureTableCapacity);
    RasterShader(const RasterShader&) = delete;
    RasterShader& operator=(const RasterShader&) = delete;

    // Specialises the vertex and pixel modules for `description` into the two buffers; false when
    // either run fails or yields nothing.
    static bool specialize(const ShaderDescription& description, bool multisampled,
                           const OptimizerCacheSPIRV& optimizerCache, std::vector<uint8_t>& vertexBytes,
                           std::vector<uint8_t>& pixelBytes);

    // Throws std::runtime_error "Raster pipeline creation returned no pipeline" (followed by the
    // render interface's reason when it refused) when no pipeline is made. Timed as the health
    // stage raster_pipeline.
    static std::unique_ptr<rhi::RenderPipeline> createPipeline(const PipelineCreation& creation);
    // Sample count and locations for a target of `sampleCount` samples (1, 2, 4 or 8).
    static rhi::RenderMultisampling generateMultisamplingPattern(uint32_t sampleCount, bool sampleLocationsSupported);
    // The vertex shader's HLSL text first, the pixel shader's second.
    static std::pair<std::string, std::string> generateShaderText(const ShaderDescription& description);
};

// The texture-table length as the one specialisation constant of a raster pipeline.
std::vector<rhi::RenderSpecConstant> rasterSpecConstants(uint32_t textureTableCapacity);

} // namespace RE64
