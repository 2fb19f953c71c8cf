#include "re64/hle/draw_call.hpp"

namespace RE64 {

const char* DrawCall::attributeName(DrawAttribute attribute) {
    switch (attribute) {
    case DrawAttribute::Zero:
        return "Zero";
    case DrawAttribute::UID:
        return "UID";
    case DrawAttribute::Tris:
        return "Tris";
    case DrawAttribute::Scissor:
        return "Scissor";
    case DrawAttribute::Combine:
        return "Combine";
    case DrawAttribute::Texture:
        return "Texture";
    case DrawAttribute::OtherMode:
        return "OtherMode";
    case DrawAttribute::GeometryMode:
        return "GeometryMode";
    case DrawAttribute::PrimColor:
        return "PrimColor";
    case DrawAttribute::EnvColor:
        return "EnvColor";
    case DrawAttribute::FogColor:
        return "FogColor";
    case DrawAttribute::FillColor:
        return "FillColor";
    case DrawAttribute::BlendColor:
        return "BlendColor";
    case DrawAttribute::Lights:
        return "Lights";
    case DrawAttribute::Extended:
        return "Extended";
    default:
        return "Unknown";
    }
}

bool DrawCall::identityRectScale() const {
    const uint32_t scale = extendedFlags.drawScale();
    const int32_t step = scale == 0 ? 1024 : 4 * static_cast<int32_t>(scale);
    const auto identity = [step](int16_t value) { return value == step || value == -step; };
    return identity(rectDsdx) && identity(rectDtdy);
}

} // namespace RE64
