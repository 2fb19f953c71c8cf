// The preset kinds' records and readers: the shader-shared layouts, each kind's reader defaults next
// to its constructor's, and the base flag read as false when a file leaves it out.

#include "re64/tools/interop_json.hpp"
#include "re64/tools/preset_lights.hpp"
#include "re64/tools/preset_material.hpp"
#include "re64/frame/preset_scene.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstddef>
#include <functional>

namespace preset_kinds_test {

using namespace RE64;
using nlohmann::json;
using interop::ExtraParams;
using interop::PointLight;

TEST(PresetRecordLayout, FieldsSitAtTheShaderOffsets) {
    struct Row {
        const char* field;
        size_t offset;
        size_t expected;
    };
    const Row rows[] = {
        {"PointLight.position", offsetof(PointLight, position), 0},
        {"PointLight.direction", offsetof(PointLight, direction), 12},
        {"PointLight.diffuseColor", offsetof(PointLight, diffuseColor), 24},
        {"PointLight.attenuationRadius", offsetof(PointLight, attenuationRadius), 36},
        {"PointLight.pointRadius", offsetof(PointLight, pointRadius), 40},
        {"PointLight.spotFalloffCosine", offsetof(PointLight, spotFalloffCosine), 44},
        {"PointLight.spotMaxCosine", offsetof(PointLight, spotMaxCosine), 48},
        {"PointLight.specularColor", offsetof(PointLight, specularColor), 52},
        {"PointLight.shadowOffset", offsetof(PointLight, shadowOffset), 64},
        {"PointLight.attenuationExponent", offsetof(PointLight, attenuationExponent), 68},
        {"PointLight.flickerIntensity", offsetof(PointLight, flickerIntensity), 72},
        {"PointLight.groupBits", offsetof(PointLight, groupBits), 76},
        {"sizeof PointLight", sizeof(PointLight), 80},
        {"ExtraParams.rspLightDiffuseMix", offsetof(ExtraParams, rspLightDiffuseMix), 0},
        {"ExtraParams.reserved", offsetof(ExtraParams, reserved), 4},
        {"ExtraParams.ignoreNormalFactor", offsetof(ExtraParams, ignoreNormalFactor), 8},
        {"ExtraParams.uvDetailScale", offsetof(ExtraParams, uvDetailScale), 12},
        {"ExtraParams.reflectionFactor", offsetof(ExtraParams, reflectionFactor), 16},
        {"ExtraParams.reflectionFresnelFactor", offsetof(ExtraParams, reflectionFresnelFactor), 20},
        {"ExtraParams.roughnessFactor", offsetof(ExtraParams, roughnessFactor), 24},
        {"ExtraParams.refractionFactor", offsetof(ExtraParams, refractionFactor), 28},
        {"ExtraParams.shadowCatcherFactor", offsetof(ExtraParams, shadowCatcherFactor), 32},
        {"ExtraParams.specularColor", offsetof(ExtraParams, specularColor), 36},
        {"ExtraParams.specularExponent", offsetof(ExtraParams, specularExponent), 48},
        {"ExtraParams.solidAlphaMultiplier", offsetof(ExtraParams, solidAlphaMultiplier), 52},
        {"ExtraParams.shadowAlphaMultiplier", offsetof(ExtraParams, shadowAlphaMultiplier), 56},
        {"ExtraParams.depthOrderBias", offsetof(ExtraParams, depthOrderBias), 60},
        {"ExtraParams.depthDecalBias", offsetof(ExtraParams, depthDecalBias), 64},
        {"ExtraParams.shadowRayBias", offsetof(ExtraParams, shadowRayBias), 68},
        {"ExtraParams.selfLight", offsetof(ExtraParams, selfLight), 72},
        {"ExtraParams.lightGroupMaskBits", offsetof(ExtraParams, lightGroupMaskBits), 84},
        {"ExtraParams.diffuseColorMix", offsetof(ExtraParams, diffuseColorMix), 88},
        {"ExtraParams.enabledAttributes", offsetof(ExtraParams, enabledAttributes), 104},
        {"sizeof ExtraParams", sizeof(ExtraParams), 108},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.offset, row.expected) << row.field;
    }
}

TEST(PresetReaderDefaults, LightWithoutKeys) {
    PointLight expected;
    expected.position = float3(0.0f);
    expected.direction = {0.0f, -10.0f, 0.0f};
    expected.diffuseColor = float3(1.0f);
    expected.attenuationRadius = 500.0f;
    expected.pointRadius = 5.0f;
    expected.spotFalloffCosine = 1.0f;
    expected.spotMaxCosine = 1.0f;
    expected.specularColor = float3(0.5f);
    expected.shadowOffset = 5.0f;
    expected.attenuationExponent = 1.0f;
    expected.flickerIntensity = 0.0f;
    expected.groupBits = 1;
    // Every field differs from the defaults first, so each one is shown to be set.
    PointLight read = json::parse(R"({"position": [9, 9, 9], "direction": [9, 9, 9], "diffuseColor": [9, 9, 9],
        "attenuationRadius": 9, "pointRadius": 9, "spotFalloffCosine": 9, "spotMaxCosine": 9,
        "specularColor": [9, 9, 9], "shadowOffset": 9, "attenuationExponent": 9, "flickerIntensity": 9,
        "groupBits": 9})").get<PointLight>();
    from_json(json::object(), read);
    EXPECT_EQ(read, expected);
}

TEST(PresetReaderDefaults, MaterialWithAnEmptyDescription) {
    PresetMaterial material;
    ASSERT_TRUE(material.readJson(json::parse(R"({"description": {}})")));
    ExtraParams expected = interop::zeroExtraParams();
    expected.specularColor = float3(1.0f);
    expected.specularExponent = 1.0f;
    expected.solidAlphaMultiplier = 1.0f;
    expected.shadowAlphaMultiplier = 1.0f;
    EXPECT_EQ(material.description, expected);
    EXPECT_EQ(material.description.uvDetailScale, 0.0f); // the draw default is 1
    EXPECT_EQ(material.lightPresetName, "");
    EXPECT_EQ(material.lightScale, 1.0f);
    EXPECT_TRUE(material.interpolationEnabled);
    // A new material starts from zero everywhere.
    EXPECT_EQ(PresetMaterial().description, interop::zeroExtraParams());
}

TEST(PresetReaderDefaults, SceneWithEnabledAloneAgainstTheConstructor) {
    PresetScene read;
    ASSERT_TRUE(read.readJson(json::parse(R"({"enabled": true})")));
    const PresetScene made;
    struct Row {
        const char* key;
        std::function<float3(const PresetScene&)> field;
        float3 readDefault;
        float3 constructorDefault;
    };
    const auto scalar = [](float PresetScene::*member) {
        return [member](const PresetScene& s) { return float3(s.*member); };
    };
    const auto vector = [](float3 PresetScene::*member) { return [member](const PresetScene& s) { return s.*member; }; };
    const Row rows[] = {
        {"estimateAmbientLight", [](const PresetScene& s) { return float3(s.estimateAmbientLight ? 1.0f : 0.0f); },
         float3(1.0f), float3(1.0f)},
        {"ambientLightIntensity", scalar(&PresetScene::ambientLightIntensity), float3(0.03f), float3(0.03f)},
        {"ambientBaseColor", vector(&PresetScene::ambientBaseColor), float3(0.0f), float3(0.03f)},
        {"ambientNoGIColor", vector(&PresetScene::ambientNoGIColor), float3(0.0f), float3(0.03f)},
        {"eyeLightDiffuseColor", vector(&PresetScene::eyeLightDiffuseColor), float3(0.0f), float3(0.008f)},
        {"eyeLightSpecularColor", vector(&PresetScene::eyeLightSpecularColor), float3(0.0f), float3(0.004f)},
        {"giDiffuseStrength", scalar(&PresetScene::giDiffuseStrength), float3(0.0f), float3(1.5f)},
        {"giBackgroundStrength", scalar(&PresetScene::giBackgroundStrength), float3(0.0f), float3(0.5f)},
        {"tonemapExposure", scalar(&PresetScene::tonemapExposure), float3(0.0f), float3(0.35f)},
        {"tonemapWhite", scalar(&PresetScene::tonemapWhite), float3(0.0f), float3(1.05f)},
        {"tonemapBlack", scalar(&PresetScene::tonemapBlack), float3(0.0f), float3(0.0f)},
        {"minLuminance", scalar(&PresetScene::minLuminance), float3(0.0f), float3(0.3f)},
        {"luminanceRange", scalar(&PresetScene::luminanceRange), float3(0.0f), float3(0.0f)},
        {"lumaUpdateTime", scalar(&PresetScene::lumaUpdateTime), float3(0.0f), float3(1.1f)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(row.field(read), row.readDefault);
        EXPECT_EQ(row.field(made), row.constructorDefault);
    }
    EXPECT_TRUE(made.enabled);
}

TEST(PresetReaderDefaults, EnabledAbsentReadsFalseWhileANewPresetStartsTrue) {
    struct Row {
        const char* object;
        bool enabled;
    };
    const Row rows[] = {
        {R"({"description": {}, "lights": [], "x": 1})", false},
        {R"({"description": {}, "lights": [], "enabled": false})", false},
        {R"({"description": {}, "lights": [], "enabled": true})", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.object);
        const json j = json::parse(row.object);
        PresetScene scene;
        PresetMaterial material;
        PresetLights lights;
        ASSERT_TRUE(scene.enabled && material.enabled && lights.enabled);
        ASSERT_TRUE(scene.readJson(j) && material.readJson(j) && lights.readJson(j));
        EXPECT_EQ(scene.enabled, row.enabled);
        EXPECT_EQ(material.enabled, row.enabled);
        EXPECT_EQ(lights.enabled, row.enabled);
    }
    PresetScene scene;
    EXPECT_THROW(scene.readJson(json::parse(R"({"enabled": 1})")), json::type_error);
}

} // namespace preset_kinds_test
