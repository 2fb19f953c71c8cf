#include "gpu_resources.hpp"

#include "texture_descs.hpp"

#include <cstring>

namespace re64_test {

std::unique_ptr<rhi::RenderBuffer> uploadBuffer(rhi::RenderDevice& device, const void* data, size_t size,
                                                rhi::RenderBufferFlags flags) {
    auto buffer = device.createBuffer({size, rhi::RenderHeapType::UPLOAD, flags, false});
    std::memcpy(buffer->map(0, nullptr), data, size);
    buffer->unmap(0, nullptr);
    return buffer;
}

std::unique_ptr<rhi::RenderTexture> createTexture(rhi::RenderDevice& device, rhi::RenderTextureDimension dimension,
                                                  uint32_t width, uint32_t height, rhi::RenderFormat format,
                                                  rhi::RenderTextureFlags flags, rhi::RenderSampleCounts samples) {
    rhi::RenderTextureDesc desc = rhi_test::make2D(width, height, format, flags, samples);
    desc.dimension = dimension;
    return device.createTexture(desc);
}

std::unique_ptr<rhi::RenderFramebuffer> createFramebuffer(rhi::RenderDevice& device, const rhi::RenderTexture* color,
                                                          const rhi::RenderTexture* depth) {
    const rhi::RenderTexture* colors[] = {color};
    rhi::RenderFramebufferDesc desc;
    desc.colorAttachments = color != nullptr ? colors : nullptr;
    desc.colorAttachmentsCount = color != nullptr ? 1 : 0;
    desc.depthAttachment = depth;
    return device.createFramebuffer(desc);
}

void recordUpload(rhi::RenderCommandList& list, rhi::RenderTexture& texture, const rhi::RenderBuffer& source,
                  rhi::RenderFormat format, uint32_t width, uint32_t height, rhi::RenderTextureLayout layout) {
    const rhi::RenderTextureBarrier toCopy{&texture, rhi::RenderTextureLayout::COPY_DEST};
    list.barriers(rhi::RenderBarrierStage::COPY, nullptr, 0, &toCopy, 1);
    list.copyTextureRegion(rhi::RenderTextureCopyLocation::Subresource(&texture),
                           rhi::RenderTextureCopyLocation::PlacedFootprint(&source, format, width, height, 1, width));
    const rhi::RenderTextureBarrier toRead{&texture, layout};
    list.barriers(rhi::RenderBarrierStage::GRAPHICS | rhi::RenderBarrierStage::COMPUTE, nullptr, 0, &toRead, 1);
}

std::unique_ptr<rhi::RenderTexture> uploadTexture(GpuContext& gpu, uint32_t width, uint32_t height,
                                                  rhi::RenderFormat format, const void* texels,
                                                  rhi::RenderTextureFlags flags, rhi::RenderTextureLayout layout) {
    const size_t size = size_t(width) * height * rhi::RenderFormatByteSize(format);
    auto staging = uploadBuffer(*gpu.device, texels, size);
    auto texture = createTexture(*gpu.device, rhi::RenderTextureDimension::TEXTURE_2D, width, height, format, flags);
    gpu.run([&](rhi::RenderCommandList& list) { recordUpload(list, *texture, *staging, format, width, height, layout); });
    return texture;
}

std::unique_ptr<rhi::RenderBuffer> uploadStorageBuffer(GpuContext& gpu, const void* data, size_t size) {
    auto staging = uploadBuffer(*gpu.device, data, size);
    auto buffer = gpu.device->createBuffer({size, rhi::RenderHeapType::DEFAULT, rhi::RenderBufferFlag::STORAGE, false});
    gpu.run([&](rhi::RenderCommandList& list) {
        const rhi::RenderBufferBarrier toCopy{buffer.get(), rhi::RenderBufferAccess::WRITE};
        list.barriers(rhi::RenderBarrierStage::COPY, &toCopy, 1, nullptr, 0);
        list.copyBufferRegion({buffer.get(), 0}, {staging.get(), 0}, size);
        const rhi::RenderBufferBarrier toShaders{buffer.get(), rhi::RenderBufferAccess::READ | rhi::RenderBufferAccess::WRITE};
        list.barriers(rhi::RenderBarrierStage::COMPUTE | rhi::RenderBarrierStage::GRAPHICS, &toShaders, 1, nullptr, 0);
    });
    return buffer;
}

std::vector<uint8_t> readBackBuffer(GpuContext& gpu, rhi::RenderBuffer& buffer, size_t size) {
    auto readback = gpu.device->createBuffer({size, rhi::RenderHeapType::READBACK, rhi::RenderBufferFlag::NONE, false});
    gpu.run([&](rhi::RenderCommandList& list) {
        const rhi::RenderBufferBarrier toCopy{&buffer, rhi::RenderBufferAccess::READ};
        list.barriers(rhi::RenderBarrierStage::COPY, &toCopy, 1, nullptr, 0);
        list.copyBufferRegion({readback.get(), 0}, {&buffer, 0}, size);
    });
    std::vector<uint8_t> bytes(size);
    const rhi::RenderRange all{0, size};
    std::memcpy(bytes.data(), readback->map(0, &all), size);
    const rhi::RenderRange none{0, 0};
    readback->unmap(0, &none);
    return bytes;
}

std::vector<float> floatsOf(const std::vector<uint8_t>& bytes) {
    std::vector<float> floats(bytes.size() / sizeof(float));
    std::memcpy(floats.data(), bytes.data(), floats.size() * sizeof(float));
    return floats;
}

} // namespace re64_test
