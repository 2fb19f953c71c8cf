#include "recording/recording_resources.hpp"

#include "rhi/vulkan_buffer.hpp"
#include "rhi/vulkan_texture.hpp"

#include <algorithm>
#include <stdexcept>

namespace rhi {

RecordingBuffer::RecordingBuffer(RecordingDevice* device, RecordingPool* pool, const RenderBufferDesc& desc)
    : device(device), pool(pool), desc(desc) {
    const RenderDeviceCapabilities& capabilities = device->getCapabilities();
    checkBufferFlags(desc.flags, desc.heapType, capabilities);
    const VkBufferUsageFlags usage = toVkBufferUsage(desc.flags, desc.heapType, capabilities.bufferDeviceAddress);
    if (usage & VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT) {
        deviceAddress = device->nextDeviceAddress(desc.size);
    }
    bytes.resize(desc.size);
}

void* RecordingBuffer::map(uint32_t, const RenderRange* readRange) {
    checkReadRange(readRange, desc.size);
    device->countMap();
    mapCount++;
    return bytes.data();
}

void RecordingBuffer::unmap(uint32_t, const RenderRange* writtenRange) {
    // As on Vulkan, a refused range still ends the mapping.
    uint32_t maps = mapCount.load();
    while (maps > 0 && !mapCount.compare_exchange_weak(maps, maps - 1)) {
    }
    checkWrittenRange(writtenRange, desc.size);
}

std::unique_ptr<RenderBufferFormattedView> RecordingBuffer::createBufferFormattedView(RenderFormat format) {
    device->countCreation(RecordingObjectKind::BufferFormattedView);
    return std::make_unique<RecordingBufferFormattedView>(this, format);
}

void RecordingBuffer::setName(const std::string& newName) {
    name = newName;
}

uint64_t RecordingBuffer::getDeviceAddress() const {
    return deviceAddress;
}

RecordingBufferFormattedView::RecordingBufferFormattedView(RecordingBuffer* buffer, RenderFormat format)
    : device(buffer->device), buffer(buffer), format(format) {}

RecordingTexture::RecordingTexture(RecordingDevice* device, RecordingPool* pool, const RenderTextureDesc& desc)
    : device(device), pool(pool), desc(desc) {
    checkTextureDesc(desc, device->getCapabilities());
    checkTextureLimits(desc, device->getCapabilities());
}

RecordingTexture::RecordingTexture(RecordingDevice* device, uint32_t width, uint32_t height, RenderFormat format)
    : device(device), swapChainImage(true) {
    desc.dimension = RenderTextureDimension::TEXTURE_2D;
    desc.width = width;
    desc.height = height;
    desc.depth = 1;
    desc.mipLevels = 1;
    desc.arraySize = 1;
    desc.format = format;
    desc.flags = RenderTextureFlag::RENDER_TARGET;
}

std::unique_ptr<RenderTextureView> RecordingTexture::createTextureView(const RenderTextureViewDesc& viewDesc) const {
    device->countCreation(RecordingObjectKind::TextureView);
    return std::make_unique<RecordingTextureView>(this, viewDesc);
}

void RecordingTexture::setName(const std::string& newName) {
    name = newName;
}

RecordingTextureView::RecordingTextureView(const RecordingTexture* texture, const RenderTextureViewDesc& desc)
    : device(texture->device), texture(texture), desc(desc) {
    // Only the refusals matter here; the create-info itself is not needed.
    toVkViewInfo(texture->desc, desc, VK_NULL_HANDLE, device->getCapabilities());
}

RecordingSampler::RecordingSampler(RecordingDevice* device, const RenderSamplerDesc& desc) : device(device), desc(desc) {
    toVkSamplerInfo(desc, device->getCapabilities());
}

RecordingPool::RecordingPool(RecordingDevice* device, const RenderPoolDesc& desc) : device(device), desc(desc) {}

std::unique_ptr<RenderBuffer> RecordingPool::createBuffer(const RenderBufferDesc& bufferDesc) {
    device->countCreation(RecordingObjectKind::Buffer);
    return std::make_unique<RecordingBuffer>(device, this, bufferDesc);
}

std::unique_ptr<RenderTexture> RecordingPool::createTexture(const RenderTextureDesc& textureDesc) {
    device->countCreation(RecordingObjectKind::Texture);
    return std::make_unique<RecordingTexture>(device, this, textureDesc);
}

RecordingQueryPool::RecordingQueryPool(RecordingDevice* device, uint32_t queryCount) : device(device) {
    if (queryCount == 0) {
        throw std::invalid_argument("Vulkan query pool of 0 queries");
    }
    results.resize(queryCount);
    values.resize(queryCount);
}

void RecordingQueryPool::setValues(uint32_t queryFirst, const std::vector<uint64_t>& nanoseconds) {
    if (queryFirst > values.size() || nanoseconds.size() > values.size() - queryFirst) {
        throw std::out_of_range("Recording query pool values past its " + std::to_string(values.size()) + " queries");
    }
    std::copy(nanoseconds.begin(), nanoseconds.end(), values.begin() + queryFirst);
}

void RecordingQueryPool::queryResults(uint32_t queryFirst, uint32_t queryCount) {
    queryResultsIndex = 0;
    queryResultsCount = 0;
    const auto total = static_cast<uint32_t>(results.size());
    if (queryFirst > total || queryCount > total - queryFirst || queryCount == 0 || !ready) {
        return;
    }
    std::copy_n(values.begin() + queryFirst, queryCount, results.begin() + queryFirst);
    queryResultsIndex = queryFirst;
    queryResultsCount = queryCount;
}

const uint64_t* RecordingQueryPool::getResults() const {
    return results.data();
}

uint32_t RecordingQueryPool::getCount() const {
    return static_cast<uint32_t>(results.size());
}

} // namespace rhi
