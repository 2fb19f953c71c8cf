#pragma once

// A draw call's extra parameters before and after the developer tools' materials: the defaults by
// Z mode, and a material's overrides, member by member as its enabled-attribute bits say.

#include "re64/hle/interop_draw.hpp"
#include "re64/frame/point_light.hpp"

#include <cstdint>

namespace RE64 {

// Decal calls are pushed towards the camera; calls that neither compare nor update Z light themselves.
interop::ExtraParams defaultExtraParams(uint32_t otherModeL, float rspLightDiffuseMix);

// Copies every member of `material` whose bit is set in its enabledAttributes; bit 12 names none.
void applyMaterialAttributes(interop::ExtraParams& params, const interop::ExtraParams& material);

// How a material places and tints the lights it brings along.
struct MaterialLightPlacement {
    float scale = 1.0f;
    float3 translation; // the translation row of the call's largest world transform
    float primColorTint = 0.0f;
    float primAlphaAttenuation = 0.0f;
    float envColorTint = 0.0f;
    float envAlphaAttenuation = 0.0f;
};

// Scaled and moved to the translation, then tinted and attenuated by the call's primitive and
// environment colours, each by its weight when the weight is above 0.
interop::PointLight placeMaterialLight(interop::PointLight light, const MaterialLightPlacement& placement,
                                       const float4& primColor, const float4& envColor);

} // namespace RE64
