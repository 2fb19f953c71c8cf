#pragma once

// The JSON objects of the shader-shared records the presets carry: a point light with its twelve
// keys and a material's extra parameters with their nineteen (the reserved word is not written).
// A reader takes an object and gives every key it lacks the reader default, which is not the draw
// default: a light reads direction (0, -10, 0), colours (1, 1, 1) and (0.5, 0.5, 0.5), radii 500 and
// 5, cosines 1, shadow offset 5, exponent 1, flicker 0 and group bits 1; extra parameters read 0,
// except specularColor (1, 1, 1) and specularExponent, solidAlphaMultiplier, shadowAlphaMultiplier 1.

#include "re64/hle/interop_draw.hpp"
#include "re64/frame/point_light.hpp"

#include <nlohmann/json_fwd.hpp>

namespace RE64::interop {

void to_json(nlohmann::json& j, const PointLight& light);
void from_json(const nlohmann::json& j, PointLight& light);
void to_json(nlohmann::json& j, const ExtraParams& params);
// Leaves the reserved word as it was.
void from_json(const nlohmann::json& j, ExtraParams& params);

} // namespace RE64::interop
