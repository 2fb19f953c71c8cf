#include "recording/recording_report.hpp"

namespace rhi {

RenderDeviceCapabilities typicalRecordingCapabilities() {
    RenderDeviceCapabilities capabilities;
    capabilities.geometryShader = true;
    capabilities.resolveTextureRegion = true;
    capabilities.descriptorIndexing = true;
    capabilities.scalarBlockLayout = true;
    capabilities.bufferDeviceAddress = true;
    capabilities.samplerMirrorClampToEdge = true;
    capabilities.maxTextureSize = 16384;
    capabilities.maxTextureSize1D = 16384;
    capabilities.maxTextureSize3D = 2048;
    capabilities.maxTextureSizeCube = 16384;
    capabilities.maxTextureArraySize = 2048;
    capabilities.unalignedBlockTextures = true;
    capabilities.samplerAnisotropy = true;
    capabilities.maxSamplerAnisotropy = 16.0f;
    capabilities.logicOp = true;
    capabilities.depthClamp = true;
    capabilities.depthBiasClamp = true;
    capabilities.dualSourceBlend = true;
    capabilities.independentBlend = true;
    capabilities.multiViewport = true;
    capabilities.maxViewports = 16;
    capabilities.textureCompressionBC = true;
    capabilities.shaderInt64 = true;
    capabilities.storageImageWriteWithoutFormat = true;
    capabilities.timestampQueries = true;
    capabilities.maxPerStageDescriptorSamplers = 1u << 20;
    capabilities.maxPerStageDescriptorSampledImages = 1u << 20;
    capabilities.maxPerStageDescriptorStorageImages = 1u << 20;
    capabilities.maxPerStageDescriptorUniformBuffers = 1u << 20;
    capabilities.maxPerStageDescriptorStorageBuffers = 1u << 20;
    capabilities.maxPerStageResources = 1u << 20;
    capabilities.maxDescriptorSetSampledImages = 1u << 20;
    capabilities.maxBoundDescriptorSets = 8;
    capabilities.maxPushConstantsSize = 256;
    return capabilities;
}

} // namespace rhi
