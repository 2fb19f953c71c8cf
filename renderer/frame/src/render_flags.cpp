#include "re64/frame/render_flags.hpp"

#include "re64/frame/blender_class.hpp"
#include "re64/frame/draw_state_tiles.hpp"

namespace RE64 {

namespace {

constexpr uint32_t BilinearFilter = 2;

uint32_t trueBilinear(const RenderFlagInputs& in) {
    const bool bilinear = ((in.omH >> 12) & 3u) == BilinearFilter;
    switch (in.extendedFlags.trueBilerp()) {
    case 2:
        return 1;
    case 1:
        return (!in.threePointFiltering || bilinear) ? 1 : 0;
    default:
        return in.threePointFiltering ? 0 : 1;
    }
}

bool upscale(const RenderFlagInputs& in) {
    using Upscale2D = RenderFlagInputs::Upscale2D;
    if (!in.rectangleProjection || in.upscale2D == Upscale2D::All) {
        return true;
    }
    return in.extendedFlags.upscale2D() || (in.upscale2D == Upscale2D::ScaledOnly && !in.identityRectScale);
}

uint32_t tileFields(const interop::RDPTile& first, const interop::RDPTile& second) {
    using namespace RenderFlag;
    return ((first.cms & 3u) << Tile0CMSShift) | ((first.cmt & 3u) << Tile0CMTShift) |
           ((second.cms & 3u) << Tile1CMSShift) | ((second.cmt & 3u) << Tile1CMTShift) |
           ((first.nativeSampler & 15u) << Tile0SamplerShift) | ((second.nativeSampler & 15u) << Tile1SamplerShift);
}

} // namespace

RenderFlagResult renderFlags(const RenderFlagInputs& in) {
    using namespace RenderFlag;
    RenderFlagResult result;
    uint32_t& flags = result.flags;
    flags |= trueBilinear(in) != 0 ? TrueBilinear : 0u;
    const DrawStateTiles::TexelUse texels = DrawStateTiles::callTexelUse(in.ccW0, in.ccW1, in.omH);
    flags |= (texels.texel0 ? Texel0 : 0u) | (texels.texel1 ? Texel1 : 0u);
    const BlenderClass blender = blenderClass(in.omL, in.omH);
    flags |= blender.value << BlenderClassShift;
    result.unusualBlender = blender.unusual;
    flags |= in.hdr ? HDR : 0u;
    flags |= (uint32_t(in.sampleCount) & 3u) << SampleCountShift;
    const bool textureLOD = (in.omH & DrawStateTiles::OtherModeTextureLOD) != 0;
    flags |= (textureLOD && (in.scaleLOD || in.extendedFlags.scaleLOD())) ? ScaleLOD : 0u;
    flags |= upscale(in) ? Upscale : 0u;
    flags |= in.rectangleProjection ? Rectangle : 0u;
    if (in.usesViewport) {
        flags |= in.NoN != 0 ? NoN : 0u;
        flags |= (in.geometryMode & in.cullBothMask) != 0 ? Cull : 0u;
        flags |= (in.geometryMode & in.shadingSmoothMask) != 0 ? SmoothShading : 0u;
    } else {
        flags |= NoN | SmoothShading;
    }
    if (in.tileCount == 0) {
        return result;
    }
    for (uint32_t i = 0; i < in.tileCount; ++i) {
        const DrawCallTile& tile = in.callTiles[i];
        flags |= tile.exceedsTMEM ? ExceedsTMEM : 0u;
        result.needsTMEMSync = result.needsTMEMSync || (tile.syncTMEM && !tile.fromFramebuffer);
    }
    const interop::RDPTile& r0 = in.rdpTiles[0];
    if (!textureLOD) {
        flags |= tileFields(r0, in.tileCount > 1 ? in.rdpTiles[1] : r0);
        return result;
    }
    for (uint32_t i = 1; i < in.tileCount; ++i) {
        const interop::RDPTile& r = in.rdpTiles[i];
        if (r.cms != r0.cms || r.cmt != r0.cmt || r.fmt != r0.fmt || r.siz != r0.siz) {
            flags |= DifferentLODTiles;
            return result;
        }
    }
    flags |= tileFields(r0, r0);
    return result;
}

} // namespace RE64
