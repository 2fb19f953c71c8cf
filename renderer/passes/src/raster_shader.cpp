#include "re64/passes/raster_shader.hpp"

#include "re64/shader_blobs.hpp"

#include <stdexcept>
#include <string>

namespace RE64 {

void OptimizerCacheSPIRV::embeddedSources(Source (&sources)[SourceCount]) {
    sources[0] = {"VS", RasterVSSpecConstantBlobSPIRV, size_t(RasterVSSpecConstantBlobSPIRV_size)};
    sources[1] = {"VSFlat", RasterVSSpecConstantFlatBlobSPIRV, size_t(RasterVSSpecConstantFlatBlobSPIRV_size)};
    sources[2] = {"PS", RasterPSSpecConstantBlobSPIRV, size_t(RasterPSSpecConstantBlobSPIRV_size)};
    sources[3] = {"PSMS", RasterPSSpecConstantMSBlobSPIRV, size_t(RasterPSSpecConstantMSBlobSPIRV_size)};
    sources[4] = {"PSFlat", RasterPSSpecConstantFlatBlobSPIRV, size_t(RasterPSSpecConstantFlatBlobSPIRV_size)};
    sources[5] = {"PSFlatMS", RasterPSSpecConstantFlatMSBlobSPIRV, size_t(RasterPSSpecConstantFlatMSBlobSPIRV_size)};
    sources[6] = {"PSDepth", RasterPSSpecConstantDepthBlobSPIRV, size_t(RasterPSSpecConstantDepthBlobSPIRV_size)};
    sources[7] = {"PSDepthMS", RasterPSSpecConstantDepthMSBlobSPIRV, size_t(RasterPSSpecConstantDepthMSBlobSPIRV_size)};
    sources[8] = {"PSFlatDepth", RasterPSSpecConstantFlatDepthBlobSPIRV,
                  size_t(RasterPSSpecConstantFlatDepthBlobSPIRV_size)};
    sources[9] = {"PSFlatDepthMS", RasterPSSpecConstantFlatDepthMSBlobSPIRV,
                  size_t(RasterPSSpecConstantFlatDepthMSBlobSPIRV_size)};
}

void OptimizerCacheSPIRV::initialize() {
    Source sources[SourceCount];
    embeddedSources(sources);
    initialize(sources);
}

void OptimizerCacheSPIRV::initialize(const Source (&sources)[SourceCount]) {
    spvspec::Shader* const shaders[SourceCount] = {&VS,     &VSFlat,    &PS,          &PSMS,         &PSFlat,
                                                   &PSFlatMS, &PSDepth, &PSDepthMS, &PSFlatDepth, &PSFlatDepthMS};
    for (size_t i = 0; i < SourceCount; i++) {
        if (!shaders[i]->parse(sources[i].words, sources[i].size)) {
            throw std::runtime_error(std::string("Invalid raster optimizer shader: ") + sources[i].name);
        }
    }
}

bool RasterShader::specialize(const ShaderDescription& description, bool multisampled,
                              const OptimizerCacheSPIRV& cache, std::vector<uint8_t>& vertexBytes,
                              std::vector<uint8_t>& pixelBytes) {
    // Each compilation thread keeps its constant list, so a build allocates little beyond the new
    // modules.
    thread_local std::vector<spvspec::SpecConstant> constants(6);
    const uint32_t words[6] = {description.omL,   description.omH,   description.ccL,
                               description.ccH,   description.flags, description.simulateF3DEarlyFarClip};
    for (uint32_t id = 0; id < 6; id++) {
        constants[id].specId = id;
        constants[id].values.assign(1, words[id]);
    }
    const bool smooth = (description.flags >> 3) & 1;
    const spvspec::Shader& vertex = smooth ? cache.VS : cache.VSFlat;
    // Only the primitive depth source (other-mode low bit 2) needs the fragment depth written;
    // every other draw keeps the device's early depth test.
    const bool primitiveDepth = (description.omL >> 2) & 1;
    const spvspec::Shader* pixel = nullptr;
    if (primitiveDepth) {
        pixel = smooth ? (multisampled ? &cache.PSDepthMS : &cache.PSDepth)
                       : (multisampled ? &cache.PSFlatDepthMS : &cache.PSFlatDepth);
    } else {
        pixel = smooth ? (multisampled ? &cache.PSMS : &cache.PS) : (multisampled ? &cache.PSFlatMS : &cache.PSFlat);
    }
    spvspec::Options options;
    options.removeDeadCode = true;
    vertexBytes.clear();
    pixelBytes.clear();
    return spvspec::Optimizer::run(vertex, constants.data(), 6, vertexBytes, options) &&
           spvspec::Optimizer::run(*pixel, constants.data(), 6, pixelBytes, options) && !vertexBytes.empty() &&
           !pixelBytes.empty();
}

RasterShader::RasterShader(rhi::RenderDevice* device, const ShaderDescription& description,
                           const rhi::RenderPipelineLayout* pipelineLayout, rhi::RenderShaderFormat shaderFormat,
                           const rhi::RenderMultisampling& multisampling, const OptimizerCacheSPIRV& optimizerCache,
                           uint32_t textureTableCapacity)
    : desc(description), device(device) {
    if (shaderFormat != rhi::RenderShaderFormat::SPIRV) {
        throw std::invalid_argument("Specialised raster shaders are only made from SPIR-V");
    }
    thread_local std::vector<uint8_t> vertexBytes;
    thread_local std::vector<uint8_t> pixelBytes;
    if (!specialize(description, multisampling.sampleCount > 1, optimizerCache, vertexBytes, pixelBytes)) {
        throw std::runtime_error("Raster shader specialization failed before GPU submission");
    }
    auto vertexShader = device->createShader(vertexBytes.data(), vertexBytes.size(), "VSMain", shaderFormat);
    auto pixelShader = device->createShader(pixelBytes.data(), pixelBytes.size(), "PSMain", shaderFormat);
    PipelineCreation creation = pipelineStateOf(description);
    creation.device = device;
    creation.pipelineLayout = pipelineLayout;
    creation.vertexShader = vertexShader.get();
    creation.pixelShader = pixelShader.get();
    creation.specConstants = rasterSpecConstants(textureTableCapacity);
    creation.multisampling = multisampling;
    pipeline = createPipeline(creation);
}

} // namespace RE64
