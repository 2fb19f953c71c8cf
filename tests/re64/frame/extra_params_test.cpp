// Extra parameters of a draw call: the defaults by Z mode and the material overrides by bit.

#include "re64/frame/extra_params.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace RE64;

bool sameBytes(const interop::ExtraParams& a, const interop::ExtraParams& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(ExtraParams, DefaultsByZMode) {
    const interop::ExtraParams plain = defaultExtraParams(0x30, 0.0f); // compares and updates Z
    EXPECT_EQ(plain.uvDetailScale, 1.0f);
    EXPECT_EQ(plain.reflectionFresnelFactor, 1.0f);
    EXPECT_EQ(plain.specularColor.y, 0.5f);
    EXPECT_EQ(plain.specularExponent, 5.0f);
    EXPECT_EQ(plain.solidAlphaMultiplier, 1.0f);
    EXPECT_EQ(plain.shadowAlphaMultiplier, 1.0f);
    EXPECT_EQ(plain.shadowRayBias, 1.0f);
    EXPECT_EQ(plain.depthOrderBias, 0.0f);
    EXPECT_EQ(plain.selfLight.x, 0.0f);
    EXPECT_EQ(plain.lightGroupMaskBits, 0xFFFFFFFFu);
    EXPECT_EQ(plain.enabledAttributes, 0u);

    const interop::ExtraParams decal = defaultExtraParams((3u << 10) | 0x30, 0.0f);
    EXPECT_EQ(decal.depthOrderBias, 0.02f);
    EXPECT_EQ(decal.depthDecalBias, 0.02f);
    // Decal without Z compare or update still keeps its lights.
    const interop::ExtraParams decalNoZ = defaultExtraParams(3u << 10, 0.0f);
    EXPECT_EQ(decalNoZ.lightGroupMaskBits, 0xFFFFFFFFu);

    const interop::ExtraParams noZ = defaultExtraParams(0, 0.25f);
    EXPECT_EQ(noZ.selfLight.x, 1.0f);
    EXPECT_EQ(noZ.selfLight.z, 1.0f);
    EXPECT_EQ(noZ.lightGroupMaskBits, 0u);
    EXPECT_EQ(noZ.rspLightDiffuseMix, 0.25f);
    EXPECT_EQ(defaultExtraParams(0x10, 0.0f).lightGroupMaskBits, 0xFFFFFFFFu);
}

TEST(ExtraParams, MaterialBitsOverrideTheirMembersOnly) {
    interop::ExtraParams material;
    material.ignoreNormalFactor = 2;
    material.uvDetailScale = 3;
    material.reflectionFactor = 4;
    material.reflectionFresnelFactor = 5;
    material.roughnessFactor = 6;
    material.refractionFactor = 7;
    material.shadowCatcherFactor = 8;
    material.specularColor = {9, 9, 9};
    material.specularExponent = 10;
    material.solidAlphaMultiplier = 11;
    material.shadowAlphaMultiplier = 12;
    material.depthOrderBias = 13;
    material.shadowRayBias = 14;
    material.selfLight = {15, 15, 15};
    material.lightGroupMaskBits = 16;
    material.diffuseColorMix = {17, 17, 17, 17};
    material.rspLightDiffuseMix = 18;
    material.depthDecalBias = 19;
    const interop::ExtraParams base = defaultExtraParams(0x30, 0.0f);

    material.enabledAttributes = 1u << 12;
    interop::ExtraParams params = base;
    applyMaterialAttributes(params, material);
    EXPECT_TRUE(sameBytes(params, base));

    for (uint32_t bit = 0; bit <= 18; ++bit) {
        if (bit == 12) {
            continue;
        }
        SCOPED_TRACE(bit);
        material.enabledAttributes = 1u << bit;
        params = base;
        applyMaterialAttributes(params, material);
        EXPECT_FALSE(sameBytes(params, base));
        // Setting the same member back makes it whole again: only that member moved.
        interop::ExtraParams back = base;
        back.enabledAttributes = 1u << bit;
        applyMaterialAttributes(params, back);
        EXPECT_TRUE(sameBytes(params, base));
    }
    material.enabledAttributes = 1u << 18;
    params = base;
    applyMaterialAttributes(params, material);
    EXPECT_EQ(params.depthDecalBias, 19.0f);

    // A later material overrides an earlier one.
    interop::ExtraParams later;
    later.depthDecalBias = 0.5f;
    later.enabledAttributes = 1u << 18;
    applyMaterialAttributes(params, later);
    EXPECT_EQ(params.depthDecalBias, 0.5f);
}

TEST(ExtraParams, MaterialLightsAreScaledMovedAndTinted) {
    interop::PointLight light;
    light.position[0] = 1;
    light.position[1] = 2;
    light.position[2] = 3;
    light.diffuseColor[0] = light.diffuseColor[1] = light.diffuseColor[2] = 1.0f;
    light.specularColor[0] = light.specularColor[1] = light.specularColor[2] = 0.5f;
    light.attenuationRadius = 100;
    light.groupBits = 7;
    MaterialLightPlacement placement;
    placement.scale = 2;
    placement.translation = {10, 20, 30};
    const float4 prim{0.5f, 1.0f, 0.0f, 0.5f};
    const float4 env{0.0f, 0.0f, 0.0f, 0.0f};

    const interop::PointLight plain = placeMaterialLight(light, placement, prim, env);
    EXPECT_EQ(plain.position[0], 12.0f);
    EXPECT_EQ(plain.position[1], 24.0f);
    EXPECT_EQ(plain.position[2], 36.0f);
    EXPECT_EQ(plain.attenuationRadius, 200.0f);
    EXPECT_EQ(plain.diffuseColor[0], 1.0f); // no weights, no tint
    EXPECT_EQ(plain.groupBits, 7u);

    placement.primColorTint = 1.0f;
    placement.primAlphaAttenuation = 0.5f;
    const interop::PointLight tinted = placeMaterialLight(light, placement, prim, env);
    EXPECT_EQ(tinted.diffuseColor[0], 0.5f);
    EXPECT_EQ(tinted.diffuseColor[1], 1.0f);
    EXPECT_EQ(tinted.diffuseColor[2], 0.0f);
    EXPECT_EQ(tinted.specularColor[0], 0.25f);
    EXPECT_EQ(tinted.attenuationRadius, 200.0f * 0.75f);

    // The environment colour follows at half weight.
    placement.envColorTint = 0.5f;
    const interop::PointLight both = placeMaterialLight(light, placement, prim, env);
    EXPECT_EQ(both.diffuseColor[0], 0.25f);
    EXPECT_EQ(both.diffuseColor[1], 0.5f);
}

} // namespace
