#pragma once

// A draw call's extra parameters before and after the developer tools' materials: the defaults by
// Z mode, and a material's overrides, member by member as its enabled-attribute bits say.

#include "re64/interop_draw.hpp"

#include <cstdint>

namespace RE64 {

// Decal calls are pushed towards the camera; calls that neither compare nor update Z light themselves.
interop::ExtraParams defaultExtraParams(uint32_t otherModeL, float rspLightDiffuseMix);

// Copies every member of `material` whose bit is set in its enabledAttributes; bit 12 names none.
void applyMaterialAttributes(interop::ExtraParams& params, const interop::ExtraParams& material);

} // namespace RE64
