#include "fault_device.hpp"

namespace dwg::self_tests {

FaultDevice::FaultDevice(rhi::VulkanInterface* render_interface, const std::string& preferred_device_name)
    : rhi::VulkanDevice(render_interface, preferred_device_name) {
    faults.clear();
}

std::unique_ptr<rhi::RenderBuffer> FaultDevice::createBuffer(const rhi::RenderBufferDesc& desc) {
    faults.before_buffer_creation();
    return std::make_unique<FaultBuffer>(this, desc);
}

std::unique_ptr<rhi::RenderTexture> FaultDevice::createTexture(const rhi::RenderTextureDesc& desc) {
    faults.before_texture_creation();
    return rhi::VulkanDevice::createTexture(desc);
}

FaultBuffer::FaultBuffer(FaultDevice* device, const rhi::RenderBufferDesc& desc)
    : rhi::VulkanBuffer(device, nullptr, desc), ownership_(device->faults) {}

void* FaultBuffer::map(uint32_t subresource, const rhi::RenderRange* readRange) {
    ownership_.before_map();
    void* mapped = rhi::VulkanBuffer::map(subresource, readRange);
    ownership_.mapped();
    return mapped;
}

void FaultBuffer::unmap(uint32_t subresource, const rhi::RenderRange* writtenRange) {
    ownership_.before_unmap();
    rhi::VulkanBuffer::unmap(subresource, writtenRange);
}

} // namespace dwg::self_tests
