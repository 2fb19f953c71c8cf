#pragma once

// Pixels the CPU wrote into a framebuffer, on their way into its high-resolution render target: a
// texture of the pixels read from RAM and a mask of the pixels to replace (non-zero = replace), both
// at native resolution rounded up to 32. Changes are costly to make, so a pool keeps every change it
// ever made and hands out free ones of the right kind and size; callers hold plain pointers, valid
// until the pool goes.
//
// Resource layout: drawSet binds the pixels as colour (1) and as depth (2) and the mask (3) as
// sampled textures in the shader-read layout, for the change-draw shaders; writeSet binds the same
// three as read-write textures in the general layout (0, 1, 2), set 1 of the changes compute pass.

#include "rhi/render_descriptor_builders.hpp"
#include "rhi/render_interface.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace RE64 {

class RenderWorker;

// The sampled view of a change, for drawing it into a target.
struct FramebufferChangeDrawSet : rhi::RenderDescriptorSetBase {
    uint32_t gColor = 0;
    uint32_t gDepth = 0;
    uint32_t gBoolean = 0;

    // Without a device only the layout is described (for pipeline layouts).
    explicit FramebufferChangeDrawSet(rhi::RenderDevice* device = nullptr);
};

// The read-write view of a change, for the compute pass that fills it.
struct FramebufferChangeWriteSet : rhi::RenderDescriptorSetBase {
    uint32_t gOutputChangeColor = 0;
    uint32_t gOutputChangeDepth = 0;
    uint32_t gOutputChangeBoolean = 0;

    explicit FramebufferChangeWriteSet(rhi::RenderDevice* device = nullptr);
};

struct FramebufferChange {
    enum Type : uint32_t {
        Color = 0,
        Depth = 1,
    };

    uint64_t id = 0; // unique in its pool, from 1
    Type type = Color;
    rhi::RenderFormat format = rhi::RenderFormat::UNKNOWN; // of pixelTexture
    uint32_t width = 0;  // multiple of 32
    uint32_t height = 0; // multiple of 32
    std::unique_ptr<rhi::RenderTexture> pixelTexture;
    std::unique_ptr<rhi::RenderTexture> maskTexture; // R8_UINT
    std::unique_ptr<FramebufferChangeDrawSet> drawSet;
    std::unique_ptr<FramebufferChangeWriteSet> writeSet;
    bool inUse = false; // the pool's mutex
};

class FramebufferChangePool {
public:
    // Largest width or height a change may be asked for: rounding up to 32 must stay in 32 bits.
    static constexpr uint32_t MaxDimension = 0xFFFFFFE0u;

    FramebufferChangePool() = default;
    FramebufferChangePool(const FramebufferChangePool&) = delete;
    FramebufferChangePool& operator=(const FramebufferChangePool&) = delete;

    // A change of at least width × height (rounded up to 32 each) of this type, marked in use: the
    // first free match, else a new one made on the worker's device. `usesHDR` picks the colour
    // format. Throws std::invalid_argument for a zero or too large size or an unknown type,
    // std::runtime_error when the textures cannot be made (with the device's reason) and
    // std::overflow_error when identities run out; a failure changes nothing in the pool.
    FramebufferChange* use(RenderWorker* worker, FramebufferChange::Type changeType, uint32_t width, uint32_t height,
                           bool usesHDR);
    // The change with this id, in use or not; null when the pool never made it.
    FramebufferChange* get(uint64_t id);
    // Frees a change for reuse; throws std::logic_error when it is unknown or already free.
    void release(uint64_t id);
    // Frees every change.
    void reset();

    std::mutex mutex;
    uint64_t nextId = 1; // mutex
    // mutex (with every change's inUse); every change ever made, in id order, until the pool goes.
    std::map<uint64_t, FramebufferChange> changes;
};

} // namespace RE64
