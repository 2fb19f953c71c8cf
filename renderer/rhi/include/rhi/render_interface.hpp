#pragma once

// The abstract render interface. The renderer and the UI renderer draw through these classes only;
// each GPU API implements them in its own files (Vulkan: vulkan_*.hpp).
//
// Ownership: create operations return a std::unique_ptr the caller owns. A resource keeps a plain
// pointer to its device, and a view to its texture or buffer, so the device outlives everything
// created from it and a texture or buffer outlives its views. Description records and the
// pointers inside them are borrowed for the duration of the call.

#include "rhi/render_types.hpp"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

struct SDL_Window;
struct VkDebugUtilsMessengerCreateInfoEXT;

namespace rhi {

class RenderBufferFormattedView {
public:
    virtual ~RenderBufferFormattedView() = default;
};

class RenderTextureView {
public:
    virtual ~RenderTextureView() = default;
};

class RenderSampler {
public:
    virtual ~RenderSampler() = default;
};

class RenderBuffer {
public:
    virtual ~RenderBuffer() = default;
    // Returns the start of the buffer's memory; readRange (may be null) is the part the host reads.
    virtual void* map(uint32_t subresource, const RenderRange* readRange) = 0;
    // writtenRange (may be null) is the part the host wrote.
    virtual void unmap(uint32_t subresource, const RenderRange* writtenRange) = 0;
    virtual std::unique_ptr<RenderBufferFormattedView> createBufferFormattedView(RenderFormat format) = 0;
    virtual void setName(const std::string& name) = 0;
    virtual uint64_t getDeviceAddress() const = 0;
};

class RenderTexture {
public:
    virtual ~RenderTexture() = default;
    virtual std::unique_ptr<RenderTextureView> createTextureView(const RenderTextureViewDesc& desc) const = 0;
    virtual void setName(const std::string& name) = 0;
};

class RenderPool {
public:
    virtual ~RenderPool() = default;
    virtual std::unique_ptr<RenderBuffer> createBuffer(const RenderBufferDesc& desc) = 0;
    // Textures of a pool live in its memory blocks; the pool outlives them.
    virtual std::unique_ptr<RenderTexture> createTexture(const RenderTextureDesc& desc) = 0;
};

// A logical GPU. Capabilities and description never change after creation and may be read from
// any thread.
class RenderDevice {
public:
    virtual ~RenderDevice() = default;
    // Creation throws std::runtime_error (or std::invalid_argument for a request the device cannot
    // serve); it never returns null.
    virtual std::unique_ptr<RenderSampler> createSampler(const RenderSamplerDesc& desc) = 0;
    virtual std::unique_ptr<RenderBuffer> createBuffer(const RenderBufferDesc& desc) = 0;
    virtual std::unique_ptr<RenderTexture> createTexture(const RenderTextureDesc& desc) = 0;
    virtual std::unique_ptr<RenderPool> createPool(const RenderPoolDesc& desc) = 0;
    virtual const RenderDeviceCapabilities& getCapabilities() const = 0;
    virtual const RenderDeviceDescription& getDescription() const = 0;
    // The sample counts usable for render targets of this format; 0 when the format is unsupported.
    virtual RenderSampleCounts getSampleCountsSupported(RenderFormat format) const = 0;
    virtual void setPipelineCachePath(const std::filesystem::path& path);
    // Frame-capture hooks for external tools; nothing in this system uses them.
    virtual bool beginCapture() = 0;
    virtual bool endCapture() = 0;
};

// One connection to a GPU API: lists the physical devices and creates logical ones.
class RenderInterface {
public:
    virtual ~RenderInterface() = default;
    // Null when no usable device could be created; the reason is printed on stderr. An empty or
    // unmatched name means no preference.
    virtual std::unique_ptr<RenderDevice> createDevice(const std::string& preferredDeviceName) = 0;
    virtual const std::vector<std::string>& getDeviceNames() const = 0;
    virtual const RenderInterfaceCapabilities& getCapabilities() const = 0;
};

// Null when no Vulkan instance could be created (the reason is printed on stderr). The window may
// be null; then only the surface extension is asked for. A debug messenger, when given, is
// created with the instance and covers its creation and destruction as well.
std::unique_ptr<RenderInterface> CreateVulkanInterface(SDL_Window* window,
                                                       const VkDebugUtilsMessengerCreateInfoEXT* debugMessenger = nullptr);

} // namespace rhi
