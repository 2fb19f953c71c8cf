#pragma once

// A point light in the layout the raster shaders read: 80 bytes of packed 32-bit fields, no padding.

#include "re64/common/math.hpp"

#include <cstddef>
#include <cstdint>

namespace RE64::interop {

struct PointLight {
    float3 position;
    float3 direction;
    float3 diffuseColor;
    float attenuationRadius = 0.0f;
    float pointRadius = 0.0f;
    float spotFalloffCosine = 0.0f;
    float spotMaxCosine = 0.0f;
    float3 specularColor;
    float shadowOffset = 0.0f;
    float attenuationExponent = 0.0f;
    float flickerIntensity = 0.0f;
    uint32_t groupBits = 0;

    bool operator==(const PointLight&) const = default;
};

static_assert(sizeof(PointLight) == 80);
static_assert(offsetof(PointLight, position) == 0 && offsetof(PointLight, direction) == 12 &&
              offsetof(PointLight, diffuseColor) == 24 && offsetof(PointLight, attenuationRadius) == 36 &&
              offsetof(PointLight, pointRadius) == 40 && offsetof(PointLight, spotFalloffCosine) == 44 &&
              offsetof(PointLight, spotMaxCosine) == 48 && offsetof(PointLight, specularColor) == 52 &&
              offsetof(PointLight, shadowOffset) == 64 && offsetof(PointLight, attenuationExponent) == 68 &&
              offsetof(PointLight, flickerIntensity) == 72 && offsetof(PointLight, groupBits) == 76);

} // namespace RE64::interop
