#pragma once

// Texture and sampler descriptions the render interface's texture tests start from.

#include "rhi/render_interface.hpp"

#include <memory>

namespace rhi_test {

// 64 texels wide; 64 high unless 1D; 4 deep when 3D.
inline rhi::RenderTextureDesc makeTexture(rhi::RenderTextureDimension dimension, uint32_t mips, uint32_t layers,
                                          rhi::RenderTextureFlags flags = 0,
                                          rhi::RenderFormat format = rhi::RenderFormat::R8G8B8A8_UNORM) {
    rhi::RenderTextureDesc desc;
    desc.dimension = dimension;
    desc.width = 64;
    desc.height = dimension == rhi::RenderTextureDimension::TEXTURE_1D ? 1 : 64;
    desc.depth = dimension == rhi::RenderTextureDimension::TEXTURE_3D ? 4 : 1;
    desc.mipLevels = mips;
    desc.arraySize = layers;
    desc.format = format;
    desc.flags = flags;
    return desc;
}

// One 2D mip and layer.
inline rhi::RenderTextureDesc make2D(uint32_t width, uint32_t height, rhi::RenderFormat format,
                                     rhi::RenderTextureFlags flags,
                                     rhi::RenderSampleCounts samples = rhi::RenderSampleCount::COUNT_1) {
    rhi::RenderTextureDesc desc;
    desc.dimension = rhi::RenderTextureDimension::TEXTURE_2D;
    desc.width = width;
    desc.height = height;
    desc.depth = 1;
    desc.mipLevels = 1;
    desc.arraySize = 1;
    desc.multisampling.sampleCount = samples;
    desc.format = format;
    desc.flags = flags;
    return desc;
}

// A framebuffer whose only attachment is `target`, as a colour target.
inline std::unique_ptr<rhi::RenderFramebuffer> framebufferOf(rhi::RenderDevice& device, const rhi::RenderTexture& target) {
    const rhi::RenderTexture* colors[] = {&target};
    rhi::RenderFramebufferDesc desc;
    desc.colorAttachments = colors;
    desc.colorAttachmentsCount = 1;
    return device.createFramebuffer(desc);
}

// Linear minification, nearest magnification, linear mips, one address mode on every axis, an
// opaque white border and LODs 0.5 to 9.
inline rhi::RenderSamplerDesc makeSampler(rhi::RenderTextureAddressMode mode) {
    rhi::RenderSamplerDesc desc;
    desc.minFilter = rhi::RenderFilter::LINEAR;
    desc.magFilter = rhi::RenderFilter::NEAREST;
    desc.mipmapMode = rhi::RenderMipmapMode::LINEAR;
    desc.addressU = desc.addressV = desc.addressW = mode;
    desc.borderColor = rhi::RenderBorderColor::OPAQUE_WHITE;
    desc.minLOD = 0.5f;
    desc.maxLOD = 9.0f;
    return desc;
}

} // namespace rhi_test
