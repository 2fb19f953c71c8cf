#include "re64/passes/raster_shader.hpp"

#include "re64/passes/raster_pipeline_layout.hpp"
#include "re64/gpu/render_target.hpp"
#include "re64/common/runtime_health.hpp"
#include "re64/gpu/texture_tables.hpp"

#include <stdexcept>
#include <string>

namespace RE64 {

namespace {

constexpr uint32_t CycleCopy = 2;
constexpr uint32_t CycleFill = 3;
constexpr uint32_t ZModeDecal = 3;
constexpr uint32_t SelectorMemory = 1;
constexpr uint32_t SelectorZero = 3;

uint32_t bits(uint32_t word, uint32_t shift, uint32_t mask) {
    return (word >> shift) & mask;
}

// A blender cycle reaches the colour target when it reads memory as P (with a weight A that is not
// zero) or as M (with a B that is not zero).
bool cycleBlends(uint32_t p, uint32_t a, uint32_t m, uint32_t b) {
    return (p == SelectorMemory && a != SelectorZero) || (m == SelectorMemory && b != SelectorZero);
}

} // namespace

PipelineCreation pipelineStateOf(const ShaderDescription& description) {
    const uint32_t omL = description.omL;
    const uint32_t cycle = bits(description.omH, 20, 3);
    PipelineCreation creation;
    if (cycle != CycleCopy) {
        creation.culling = bits(description.flags, 2, 1) != 0;
        creation.zCmp = bits(omL, 4, 1) != 0 && bits(omL, 10, 3) != ZModeDecal;
        creation.zUpd = bits(omL, 5, 1) != 0;
    }
    if (cycle != CycleCopy && cycle != CycleFill) {
        const uint32_t p0 = bits(omL, 30, 3), p1 = bits(omL, 28, 3);
        const uint32_t a0 = bits(omL, 26, 3), a1 = bits(omL, 24, 3);
        const uint32_t m0 = bits(omL, 22, 3), m1 = bits(omL, 20, 3);
        const uint32_t b0 = bits(omL, 18, 3), b1 = bits(omL, 16, 3);
        const bool blendAlways = bits(omL, 14, 1) != 0;
        const bool first = cycleBlends(p0, a0, m0, b0);
        if (cycle == 0) {
            creation.alphaBlend = blendAlways ? first : p0 == SelectorMemory;
        } else {
            creation.alphaBlend = blendAlways ? (cycleBlends(p1, a1, m1, b1) || first) : (p1 == SelectorMemory || first);
        }
    }
    creation.depthClamp = bits(description.flags, 1, 1) != 0;
    creation.cvgAdd = bits(omL, 8, 1) != 0;
    creation.usesHDR = bits(description.flags, 29, 1) != 0;
    return creation;
}

std::vector<rhi::RenderSpecConstant> rasterSpecConstants(uint32_t textureTableCapacity) {
    return {{TextureTableLengthConstantId, textureTableCapacity}};
}

std::unique_ptr<rhi::RenderPipeline> RasterShader::createPipeline(const PipelineCreation& c) {
    rhi::RenderGraphicsPipelineDesc desc;
    desc.pipelineLayout = c.pipelineLayout;
    desc.vertexShader = c.vertexShader;
    desc.pixelShader = c.pixelShader;
    desc.depthFunction = c.zCmp ? rhi::RenderComparisonFunction::LESS : rhi::RenderComparisonFunction::ALWAYS;
    desc.depthEnabled = c.zCmp || c.zUpd;
    desc.depthWriteEnabled = c.zUpd;
    desc.depthClipEnabled = !c.depthClamp;
    desc.multisampling = c.multisampling;
    desc.alphaToCoverageEnabled = false;
    desc.primitiveTopology = rhi::RenderPrimitiveTopology::TRIANGLE_LIST;
    desc.frontFace = rhi::RenderFrontFace::CLOCKWISE;
    desc.cullMode = c.culling ? rhi::RenderCullMode::FRONT : rhi::RenderCullMode::NONE;
    desc.renderTargetCount = 1;
    desc.renderTargetFormat[0] = RenderTarget::colorBufferFormat(c.usesHDR);
    desc.depthTargetFormat = RenderTarget::depthBufferFormat();
    rhi::RenderBlendDesc& blend = desc.renderTargetBlend[0];
    blend.blendEnabled = c.alphaBlend || c.cvgAdd;
    blend.srcBlend = c.alphaBlend ? rhi::RenderBlend::SRC1_ALPHA : rhi::RenderBlend::ONE;
    blend.dstBlend = c.alphaBlend ? rhi::RenderBlend::INV_SRC1_ALPHA : rhi::RenderBlend::ZERO;
    blend.blendOperation = rhi::RenderBlendOperation::ADD;
    blend.srcBlendAlpha = rhi::RenderBlend::ONE;
    blend.dstBlendAlpha = c.cvgAdd ? rhi::RenderBlend::ONE : rhi::RenderBlend::ZERO;
    blend.blendOperationAlpha = rhi::RenderBlendOperation::ADD;
    blend.renderTargetWriteMask = rhi::RenderColorWriteEnable::ALL;
    desc.logicOpEnabled = false;
    desc.inputSlots = RasterInputSlots;
    desc.inputSlotsCount = 3;
    desc.inputElements = RasterInputElements;
    desc.inputElementsCount = 3;
    desc.specConstants = c.specConstants.empty() ? nullptr : c.specConstants.data();
    desc.specConstantsCount = uint32_t(c.specConstants.size());

    static const char* const NoPipeline = "Raster pipeline creation returned no pipeline";
    HealthScope health(HealthStage::RasterPipeline);
    std::unique_ptr<rhi::RenderPipeline> pipeline;
    try {
        pipeline = c.device->createGraphicsPipeline(desc);
    } catch (const std::exception& error) {
        throw std::runtime_error(std::string(NoPipeline) + ": " + error.what());
    }
    if (pipeline == nullptr) {
        throw std::runtime_error(NoPipeline);
    }
    return pipeline;
}

rhi::RenderMultisampling RasterShader::generateMultisamplingPattern(uint32_t sampleCount, bool sampleLocationsSupported) {
    rhi::RenderMultisampling pattern;
    if (!sampleLocationsSupported) {
        pattern.sampleCount = rhi::RenderSampleCount::COUNT_1;
        return pattern;
    }
    pattern.sampleCount = sampleCount;
    if (sampleCount <= 1) {
        return pattern;
    }
    static const rhi::RenderSampleLocation Two[] = {{2, 2}, {6, 6}};
    static const rhi::RenderSampleLocation Four[] = {{3, 1}, {7, 3}, {1, 5}, {5, 7}};
    static const rhi::RenderSampleLocation Eight[] = {{4, 2}, {3, 5}, {6, 4}, {2, 1}, {1, 6}, {0, 3}, {5, 7}, {7, 0}};
    const rhi::RenderSampleLocation* table = nullptr;
    uint32_t count = 0;
    switch (sampleCount) {
    case 2: table = Two; count = 2; break;
    case 4: table = Four; count = 4; break;
    case 8: table = Eight; count = 8; break;
    default: break;
    }
    for (uint32_t i = 0; i < count; i++) {
        pattern.sampleLocations[i] = table[i];
    }
    pattern.sampleLocationsEnabled = true;
    return pattern;
}

} // namespace RE64
