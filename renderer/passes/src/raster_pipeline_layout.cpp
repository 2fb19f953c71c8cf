#include "re64/passes/raster_pipeline_layout.hpp"

#include "re64/gpu/texture_tables.hpp"

namespace RE64 {

const rhi::RenderInputSlot RasterInputSlots[3] = {
    {0, 16, rhi::RenderInputSlotClassification::PER_VERTEX_DATA},
    {1, 8, rhi::RenderInputSlotClassification::PER_VERTEX_DATA},
    {2, 16, rhi::RenderInputSlotClassification::PER_VERTEX_DATA},
};

const rhi::RenderInputElement RasterInputElements[3] = {
    {"POSITION", 0, 0, rhi::RenderFormat::R32G32B32A32_FLOAT, 0, 0},
    {"TEXCOORD", 0, 1, rhi::RenderFormat::R32G32_FLOAT, 1, 0},
    {"COLOR", 0, 2, rhi::RenderFormat::R32G32B32A32_FLOAT, 2, 0},
};

std::unique_ptr<rhi::RenderPipelineLayout> createRasterPipelineLayout(rhi::RenderDevice& device,
                                                                      const SamplerLibrary& samplers,
                                                                      uint32_t textureTableCapacity) {
    rhi::RenderPushConstantRange pushConstants;
    pushConstants.offset = 0;
    pushConstants.size = RasterParamsSize;
    pushConstants.stageFlags = rhi::RenderShaderStageFlag::VERTEX | rhi::RenderShaderStageFlag::PIXEL;
    return createRasterShapeLayout(device, samplers, textureTableCapacity, pushConstants);
}

} // namespace RE64
