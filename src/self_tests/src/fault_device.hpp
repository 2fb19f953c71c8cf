#pragma once

// The Vulkan device of the UI renderer test with faults injected where the UI renderer makes its
// resources: buffers and textures can be refused, and every buffer's maps are counted and can be
// refused. Every other operation is the Vulkan device's own.

#include "self_tests/ui_fault_rules.hpp"

#include "rhi/vulkan_buffer.hpp"
#include "rhi/vulkan_device.hpp"

#include <memory>
#include <string>

namespace dwg::self_tests {

class FaultDevice : public rhi::VulkanDevice {
public:
    // Faults start cleared.
    FaultDevice(rhi::VulkanInterface* render_interface, const std::string& preferred_device_name);

    std::unique_ptr<rhi::RenderBuffer> createBuffer(const rhi::RenderBufferDesc& desc) override;
    std::unique_ptr<rhi::RenderTexture> createTexture(const rhi::RenderTextureDesc& desc) override;

    InjectedFaults faults;
};

// A Vulkan buffer of the fault device, made without a pool.
class FaultBuffer : public rhi::VulkanBuffer {
public:
    FaultBuffer(FaultDevice* device, const rhi::RenderBufferDesc& desc);

    void* map(uint32_t subresource, const rhi::RenderRange* readRange) override;
    void unmap(uint32_t subresource, const rhi::RenderRange* writtenRange) override;

    uint32_t map_count() const { return ownership_.map_count(); }

private:
    MapOwnership ownership_;
};

} // namespace dwg::self_tests
