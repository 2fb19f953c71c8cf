#pragma once

// What the framebuffer manager hands the GPU for its operations: the push constants of the texture
// copy pixel shader and of the reinterpretation compute shader, the reinterpretation's descriptor
// set, and the scratch lists one recording collects before it records the batched passes.
//
// Resource layout of a reinterpretation (set 0 of FbReinterpretCS): the source tile copy sampled at
// binding 1, the palette at binding 2 (a 1D unsigned texture: all of TMEM, one byte a texel, or
// the one-entry placeholder), the destination tile copy as a read-write texture at binding 3.

#include "rhi/render_descriptor_builders.hpp"
#include "rhi/render_interface.hpp"

#include <cstdint>
#include <vector>

namespace RE64 {

class RenderTarget;

// TextureCopyPS: the target pixel at t (0..1 across the viewport) reads input texel uvScroll + t x uvScale.
struct TextureCopyCB {
    float uvScroll[2];
    float uvScale[2];

    bool operator==(const TextureCopyCB&) const = default;
};
static_assert(sizeof(TextureCopyCB) == 16);

// FbReinterpretCS's push constants, in the shader's order.
struct FbReinterpretCB {
    uint32_t resolution[2];
    float sampleScale;
    uint32_t srcSiz;
    uint32_t srcFmt;
    uint32_t dstSiz;
    uint32_t dstFmt;
    uint32_t tlutFormat; // 0: no palette, else the palette format + 1
    uint32_t ditherPattern;
    uint32_t ditherRandomSeed;
    int32_t ditherOffset[2];
    uint32_t usesHDR;
    uint32_t palette; // the tile's palette number, for 4-bit indices

    bool operator==(const FbReinterpretCB&) const = default;
};
static_assert(sizeof(FbReinterpretCB) == 56);

struct ReinterpretDescriptorSet : rhi::RenderDescriptorSetBase {
    uint32_t gInputColor = 0;
    uint32_t gInputTLUT = 0;
    uint32_t gOutput = 0;

    // Without a device only the layout is described.
    explicit ReinterpretDescriptorSet(rhi::RenderDevice* device = nullptr);
};

// One copy draw: the source's resolved texture into a tile copy through its framebuffer.
struct CommandListCopyRegion {
    rhi::RenderTexture* source = nullptr;
    rhi::RenderTexture* destination = nullptr;
    const rhi::RenderFramebuffer* framebuffer = nullptr;
    rhi::RenderDescriptorSet* descriptorSet = nullptr;
    TextureCopyCB constants{};
    uint32_t width = 0;
    uint32_t height = 0;
};

struct CommandListCopies {
    std::vector<CommandListCopyRegion> regions;
    // Each source render target once, in order of first use.
    std::vector<RenderTarget*> sourceTargets;
};

struct CommandListReinterpretDispatch {
    rhi::RenderTexture* source = nullptr;
    rhi::RenderTexture* destination = nullptr;
    rhi::RenderTexture* palette = nullptr;
    rhi::RenderDescriptorSet* descriptorSet = nullptr;
    FbReinterpretCB constants{};
};

struct CommandListReinterpretations {
    std::vector<CommandListReinterpretDispatch> dispatches;
};

// New textures whose old contents are dropped before their first write, with the state that
// write needs.
struct CommandListDiscard {
    rhi::RenderTexture* texture = nullptr;
    rhi::RenderTextureLayout layout = rhi::RenderTextureLayout::UNKNOWN;
};

struct CommandListDiscards {
    std::vector<CommandListDiscard> textures;
};

} // namespace RE64
