#pragma once

// The renderer's twenty immutable samplers: a set of ten per filter, one sampler per pair of U and
// V address modes. Pipeline layouts fix them as immutable samplers, so no sampler descriptor is
// ever written while frames render.

#include "rhi/render_interface.hpp"

#include <array>
#include <memory>

namespace RE64 {

struct SamplerSet {
    std::unique_ptr<rhi::RenderSampler> wrapWrap;
    std::unique_ptr<rhi::RenderSampler> wrapMirror;
    std::unique_ptr<rhi::RenderSampler> wrapClamp;
    std::unique_ptr<rhi::RenderSampler> mirrorWrap;
    std::unique_ptr<rhi::RenderSampler> mirrorMirror;
    std::unique_ptr<rhi::RenderSampler> mirrorClamp;
    std::unique_ptr<rhi::RenderSampler> clampWrap;
    std::unique_ptr<rhi::RenderSampler> clampMirror;
    std::unique_ptr<rhi::RenderSampler> clampClamp;
    std::unique_ptr<rhi::RenderSampler> borderBorder;

    static constexpr uint32_t SlotCount = 10;

    // The U and V address modes of each slot, wrapWrap first.
    struct SlotModes {
        rhi::RenderTextureAddressMode u;
        rhi::RenderTextureAddressMode v;
    };
    static const std::array<SlotModes, SlotCount> slotModes;

    // Slot i in slot order; the samplers stay owned by the set.
    const rhi::RenderSampler* slot(uint32_t index) const;

    // Creates the ten samplers: the filter for minification and magnification, anisotropic
    // filtering as given, the slot's address modes, and the settings every sampler shares.
    void create(rhi::RenderDevice& device, rhi::RenderFilter filter, bool anisotropic);
    // The description create() gives the sampler of a slot.
    static rhi::RenderSamplerDesc describe(uint32_t slotIndex, rhi::RenderFilter filter, bool anisotropic);
};

struct SamplerLibrary {
    SamplerSet linear;
    SamplerSet nearest;
};

} // namespace RE64
