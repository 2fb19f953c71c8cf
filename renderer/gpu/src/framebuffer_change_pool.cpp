#include "re64/gpu/framebuffer_change.hpp"

#include "re64/performance_profiler.hpp"
#include "re64/gpu/render_worker.hpp"

#include <limits>
#include <stdexcept>
#include <string>

namespace RE64 {

namespace {

// The render targets' colour format, which a colour change must match to be drawn into one.
rhi::RenderFormat changeFormat(FramebufferChange::Type type, bool usesHDR) {
    if (type == FramebufferChange::Depth) {
        return rhi::RenderFormat::R32_FLOAT;
    }
    return usesHDR ? rhi::RenderFormat::R16G16B16A16_UNORM : rhi::RenderFormat::R8G8B8A8_UNORM;
}

uint32_t roundUp32(uint32_t value) {
    return (value + 31u) & ~31u;
}

std::unique_ptr<rhi::RenderTexture> createChangeTexture(rhi::RenderDevice& device, uint32_t width, uint32_t height,
                                                        rhi::RenderFormat format) {
    rhi::RenderTextureDesc desc;
    desc.dimension = rhi::RenderTextureDimension::TEXTURE_2D;
    desc.width = width;
    desc.height = height;
    desc.depth = 1;
    desc.mipLevels = 1;
    desc.arraySize = 1;
    desc.format = format;
    // Sampled by the change-draw shaders, written by the changes compute pass, copied by captures.
    desc.flags = rhi::RenderTextureFlag::STORAGE;
    return device.createTexture(desc);
}

// Textures and descriptor sets of a new change; made without the pool's mutex.
struct ChangeResources {
    std::unique_ptr<rhi::RenderTexture> pixelTexture;
    std::unique_ptr<rhi::RenderTexture> maskTexture;
    std::unique_ptr<FramebufferChangeDrawSet> drawSet;
    std::unique_ptr<FramebufferChangeWriteSet> writeSet;
};

ChangeResources createChangeResources(rhi::RenderDevice& device, uint32_t width, uint32_t height,
                                      rhi::RenderFormat format) {
    ChangeResources resources;
    const std::string failure = "Cannot allocate framebuffer change textures";
    try {
        resources.pixelTexture = createChangeTexture(device, width, height, format);
        resources.maskTexture = createChangeTexture(device, width, height, rhi::RenderFormat::R8_UINT);
    } catch (const std::exception& e) {
        throw std::runtime_error(failure + ": " + e.what());
    }
    if (resources.pixelTexture == nullptr || resources.maskTexture == nullptr) {
        throw std::runtime_error(failure);
    }

    resources.drawSet = std::make_unique<FramebufferChangeDrawSet>(&device);
    FramebufferChangeDrawSet& draw = *resources.drawSet;
    draw.setTexture(draw.gColor, resources.pixelTexture.get(), rhi::RenderTextureLayout::SHADER_READ);
    draw.setTexture(draw.gDepth, resources.pixelTexture.get(), rhi::RenderTextureLayout::SHADER_READ);
    draw.setTexture(draw.gBoolean, resources.maskTexture.get(), rhi::RenderTextureLayout::SHADER_READ);

    resources.writeSet = std::make_unique<FramebufferChangeWriteSet>(&device);
    FramebufferChangeWriteSet& write = *resources.writeSet;
    write.setTexture(write.gOutputChangeColor, resources.pixelTexture.get(), rhi::RenderTextureLayout::GENERAL);
    write.setTexture(write.gOutputChangeDepth, resources.pixelTexture.get(), rhi::RenderTextureLayout::GENERAL);
    write.setTexture(write.gOutputChangeBoolean, resources.maskTexture.get(), rhi::RenderTextureLayout::GENERAL);
    return resources;
}

} // namespace

FramebufferChange* FramebufferChangePool::use(RenderWorker* worker, FramebufferChange::Type changeType,
                                              uint32_t width, uint32_t height, bool usesHDR) {
    if (width == 0 || height == 0 || width > MaxDimension || height > MaxDimension) {
        throw std::invalid_argument("Invalid framebuffer change dimensions");
    }
    if (changeType != FramebufferChange::Color && changeType != FramebufferChange::Depth) {
        throw std::invalid_argument("Invalid framebuffer change type");
    }
    const rhi::RenderFormat format = changeFormat(changeType, usesHDR);
    const uint32_t roundedWidth = roundUp32(width);
    const uint32_t roundedHeight = roundUp32(height);

    {
        std::lock_guard<std::mutex> lock(mutex);
        for (auto& [id, change] : changes) {
            if (!change.inUse && change.type == changeType && change.width == roundedWidth &&
                change.height == roundedHeight && change.format == format) {
                // Its textures keep whatever they last held; the taker overwrites what it uses.
                change.inUse = true;
                return &change;
            }
        }
    }

    if (worker == nullptr || worker->device == nullptr) {
        throw std::invalid_argument("Framebuffer change needs a worker with a device");
    }
    ChangeResources resources;
    {
        PerformanceScope scope(PerformanceCategory::Cpu, "FramebufferChanges.Allocate", roundedWidth, roundedHeight,
                               changeType);
        resources = createChangeResources(*worker->device, roundedWidth, roundedHeight, format);
    }

    std::lock_guard<std::mutex> lock(mutex);
    if (nextId == std::numeric_limits<uint64_t>::max()) {
        throw std::overflow_error("Framebuffer change identity exhausted");
    }
    FramebufferChange& change = changes[nextId];
    change.id = nextId;
    change.type = changeType;
    change.format = format;
    change.width = roundedWidth;
    change.height = roundedHeight;
    // Sets first: they refer to the textures they replace.
    change.drawSet = std::move(resources.drawSet);
    change.writeSet = std::move(resources.writeSet);
    change.pixelTexture = std::move(resources.pixelTexture);
    change.maskTexture = std::move(resources.maskTexture);
    change.inUse = true;
    nextId++;
    return &change;
}

FramebufferChange* FramebufferChangePool::get(uint64_t id) {
    PerformanceScope lockScope(PerformanceCategory::Wait, "FramebufferChanges.LookupLock", id, 0, 0);
    std::lock_guard<std::mutex> lock(mutex);
    lockScope.end();
    auto it = changes.find(id);
    return it != changes.end() ? &it->second : nullptr;
}

void FramebufferChangePool::release(uint64_t id) {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = changes.find(id);
    if (it == changes.end() || !it->second.inUse) {
        throw std::logic_error("Framebuffer change release does not own entry");
    }
    it->second.inUse = false;
}

void FramebufferChangePool::reset() {
    std::lock_guard<std::mutex> lock(mutex);
    for (auto& [id, change] : changes) {
        change.inUse = false;
    }
}

} // namespace RE64
