#include "re64/gpu/sampler_library.hpp"

#include <limits>

namespace RE64 {

namespace {

using Mode = rhi::RenderTextureAddressMode;

std::unique_ptr<rhi::RenderSampler> SamplerSet::*const slotMembers[SamplerSet::SlotCount] = {
    &SamplerSet::wrapWrap,   &SamplerSet::wrapMirror,   &SamplerSet::wrapClamp,   &SamplerSet::mirrorWrap,
    &SamplerSet::mirrorMirror, &SamplerSet::mirrorClamp, &SamplerSet::clampWrap,  &SamplerSet::clampMirror,
    &SamplerSet::clampClamp, &SamplerSet::borderBorder,
};

} // namespace

const std::array<SamplerSet::SlotModes, SamplerSet::SlotCount> SamplerSet::slotModes = {{
    {Mode::WRAP, Mode::WRAP},
    {Mode::WRAP, Mode::MIRROR},
    {Mode::WRAP, Mode::CLAMP},
    {Mode::MIRROR, Mode::WRAP},
    {Mode::MIRROR, Mode::MIRROR},
    {Mode::MIRROR, Mode::CLAMP},
    {Mode::CLAMP, Mode::WRAP},
    {Mode::CLAMP, Mode::MIRROR},
    {Mode::CLAMP, Mode::CLAMP},
    {Mode::BORDER, Mode::BORDER},
}};

const rhi::RenderSampler* SamplerSet::slot(uint32_t index) const {
    return (this->*slotMembers[index]).get();
}

rhi::RenderSamplerDesc SamplerSet::describe(uint32_t slotIndex, rhi::RenderFilter filter, bool anisotropic) {
    rhi::RenderSamplerDesc desc;
    desc.minFilter = filter;
    desc.magFilter = filter;
    desc.mipmapMode = rhi::RenderMipmapMode::LINEAR;
    desc.addressU = slotModes[slotIndex].u;
    desc.addressV = slotModes[slotIndex].v;
    desc.addressW = Mode::CLAMP;
    desc.mipLODBias = -0.25f;
    desc.maxAnisotropy = 16;
    desc.anisotropyEnabled = anisotropic;
    desc.comparisonEnabled = false;
    desc.comparisonFunc = rhi::RenderComparisonFunction::NEVER;
    desc.borderColor = rhi::RenderBorderColor::OPAQUE_BLACK;
    desc.minLOD = 0.0f;
    desc.maxLOD = std::numeric_limits<float>::max();
    return desc;
}

void SamplerSet::create(rhi::RenderDevice& device, rhi::RenderFilter filter, bool anisotropic) {
    for (uint32_t i = 0; i < SlotCount; i++) {
        this->*slotMembers[i] = device.createSampler(describe(i, filter, anisotropic));
    }
}

} // namespace RE64
