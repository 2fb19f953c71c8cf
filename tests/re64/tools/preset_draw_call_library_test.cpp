// The draw-call library's material cache: the order of the materials found, one copy per material,
// what reaches the cache after a key was evaluated, and the bound on its key hashes; and the frame
// state's own libraries behind its full sync, on a hand-built workload.

#include "pass_workload.hpp"

#include "re64/frame/extra_params.hpp"
#include "re64/tools/preset_draw_call_library.hpp"
#include "re64/gbi/rdram.hpp"
#include "re64/state/state.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace preset_draw_call_library_test {

using namespace RE64;

constexpr uint64_t TextureBit = uint64_t(1) << static_cast<uint32_t>(DrawAttribute::Texture);

DrawCallKey keyWithHash(uint64_t hash) {
    DrawCallKey key;
    key.tmemHashes[0] = hash;
    return key;
}

PresetDrawCall presetFor(uint64_t hash, const std::string& material) {
    PresetDrawCall preset;
    preset.key = keyWithHash(hash);
    preset.mask.attribute = TextureBit;
    preset.materialPresetName = material;
    return preset;
}

PresetMaterial materialWith(float specularExponent) {
    PresetMaterial material;
    material.description.enabledAttributes = interop::ExtraParams::SpecularExponentBit;
    material.description.specularExponent = specularExponent;
    return material;
}

std::vector<float> exponents(PresetDrawCallLibrary::Materials found) {
    std::vector<float> out;
    for (const PresetMaterial* material : found) {
        out.push_back(material->description.specularExponent);
    }
    return out;
}

TEST(PresetMaterialCache, AnEmptyLibraryGivesNothingAndRecordsTheHash) {
    PresetDrawCallLibrary library;
    const PresetMaterialLibrary materials;
    const DrawCallKey key = keyWithHash(7);
    EXPECT_FALSE(library.keyHashChecked(key.hash()));
    EXPECT_TRUE(library.findMaterialsInCache(key, materials).empty());
    EXPECT_TRUE(library.keyHashChecked(key.hash()));
    EXPECT_EQ(library.checkedKeyHashCount(), 1u);
}

TEST(PresetMaterialCache, MaterialsApplyInDescendingPresetNameOrderSoTheFirstNameWins) {
    PresetMaterialLibrary materials;
    materials.presetMap["Ma"] = materialWith(1.0f);
    materials.presetMap["Mb"] = materialWith(2.0f);
    materials.presetMap["Mc"] = materialWith(3.0f);
    materials.presetMap["Mc"].enabled = false; // a material's own flag is not looked at
    PresetDrawCallLibrary library;
    library.presetMap["alpha"] = presetFor(7, "Ma");
    library.presetMap["beta"] = presetFor(7, "Mb");
    library.presetMap["gamma"] = presetFor(7, "Mc");
    library.presetMap["off"] = presetFor(7, "Ma");
    library.presetMap["off"].enabled = false;
    library.presetMap["missing"] = presetFor(7, "nowhere");
    library.presetMap["unnamed"] = presetFor(7, "");
    library.presetMap["other"] = presetFor(8, "Mb");

    const DrawCallKey key = keyWithHash(7);
    EXPECT_EQ(exponents(library.findMaterialsInCache(key, materials)), (std::vector<float>{3.0f, 2.0f, 1.0f}));
    interop::ExtraParams params;
    for (const PresetMaterial* material : library.findMaterialsInCache(key, materials)) {
        applyMaterialAttributes(params, material->description);
    }
    EXPECT_EQ(params.specularExponent, 1.0f);
    EXPECT_EQ(library.cachedMaterialCount(), 3u);
    EXPECT_EQ(exponents(library.findMaterialsInCache(keyWithHash(8), materials)), (std::vector<float>{2.0f}));
    EXPECT_EQ(library.cachedMaterialCount(), 3u);
}

TEST(PresetMaterialCache, TwoPresetsNamingOneMaterialShareOneCopy) {
    PresetMaterialLibrary materials;
    materials.presetMap["M"] = materialWith(4.0f);
    PresetDrawCallLibrary library;
    library.presetMap["first"] = presetFor(7, "M");
    library.presetMap["second"] = presetFor(7, "M");
    const PresetDrawCallLibrary::Materials found = library.findMaterialsInCache(keyWithHash(7), materials);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0], found[1]);
    EXPECT_NE(found[0], &materials.presetMap["M"]); // a copy
    EXPECT_EQ(library.cachedMaterialCount(), 1u);
}

TEST(PresetMaterialCache, ChangesReachAnEvaluatedKeyOnlyThroughTheCache) {
    PresetMaterialLibrary materials;
    materials.presetMap["M"] = materialWith(1.0f);
    PresetDrawCallLibrary library;
    library.presetMap["p"] = presetFor(7, "M");
    library.presetMap["q"] = presetFor(7, "N");
    const DrawCallKey key = keyWithHash(7);
    EXPECT_EQ(exponents(library.findMaterialsInCache(key, materials)), (std::vector<float>{1.0f}));

    // A changed material and an added one stay unseen.
    materials.presetMap["M"] = materialWith(2.0f);
    materials.presetMap["N"] = materialWith(5.0f);
    EXPECT_EQ(exponents(library.findMaterialsInCache(key, materials)), (std::vector<float>{1.0f}));
    // Updating a cached copy shows the change but not the added material; a name never cached
    // changes nothing.
    library.updateMaterialInCache("M", materials.presetMap["M"]);
    library.updateMaterialInCache("N", materials.presetMap["N"]);
    EXPECT_EQ(exponents(library.findMaterialsInCache(key, materials)), (std::vector<float>{2.0f}));
    EXPECT_EQ(library.cachedMaterialCount(), 1u);
    // Clearing evaluates the presets again.
    materials.presetMap["M"] = materialWith(3.0f);
    library.clearCache();
    EXPECT_EQ(library.checkedKeyHashCount(), 0u);
    EXPECT_EQ(library.cachedMaterialCount(), 0u);
    EXPECT_EQ(exponents(library.findMaterialsInCache(key, materials)), (std::vector<float>{5.0f, 3.0f}));
}

// What the presets give a key without any cache: the matching presets' materials, last name first.
std::vector<float> evaluatedWithoutCache(const PresetDrawCallLibrary& library, const PresetMaterialLibrary& materials,
                                         const DrawCallKey& key) {
    std::vector<float> out;
    for (auto preset = library.presetMap.rbegin(); preset != library.presetMap.rend(); ++preset) {
        const auto material = materials.presetMap.find(preset->second.materialPresetName);
        if (preset->second.appliesTo(key) && material != materials.presetMap.end()) {
            out.push_back(material->second.description.specularExponent);
        }
    }
    return out;
}

TEST(PresetMaterialCache, KeyHashesAreBoundedAndResultsUnchanged) {
    PresetMaterialLibrary materials;
    PresetDrawCallLibrary library;
    for (uint32_t i = 0; i < 50; ++i) {
        const std::string name = "m" + std::to_string(i);
        materials.presetMap[name] = materialWith(float(i));
        PresetDrawCall& preset = library.presetMap["p" + std::to_string(i)];
        // Every fifth key's hash in slot 0; the presets compare the geometry mode's low bits too.
        preset = presetFor(i * 5, name);
        preset.key.geometryMode = i % 3;
        preset.mask.attribute |= uint64_t(1) << static_cast<uint32_t>(DrawAttribute::GeometryMode);
        preset.mask.geometryMode = 3;
    }
    library.presetMap["every"] = presetFor(0, "m7");
    library.presetMap["every"].mask = DrawCallMask();
    library.setCheckedHashLimit(64);
    size_t matched = 0;
    for (uint32_t round = 0; round < 2; ++round) {
        for (uint32_t k = 0; k < 1000; ++k) {
            DrawCallKey key = keyWithHash(k % 250);
            key.geometryMode = k / 250;
            const std::vector<float> found = exponents(library.findMaterialsInCache(key, materials));
            ASSERT_EQ(found, evaluatedWithoutCache(library, materials, key)) << k;
            ASSERT_LE(library.checkedKeyHashCount(), 64u);
            matched += found.size() > 1 ? 1 : 0;
        }
    }
    EXPECT_GT(matched, 0u);
    EXPECT_EQ(PresetDrawCallLibrary::DefaultCheckedHashLimit, 65536u);
}

TEST(PresetMaterialCache, ACopiedLibraryStartsWithAnEmptyCache) {
    PresetMaterialLibrary materials;
    materials.presetMap["M"] = materialWith(1.0f);
    PresetDrawCallLibrary library;
    library.presetMap["p"] = presetFor(7, "M");
    ASSERT_EQ(library.findMaterialsInCache(keyWithHash(7), materials).size(), 1u);
    PresetDrawCallLibrary copy = library;
    EXPECT_EQ(copy.presetMap, library.presetMap);
    EXPECT_EQ(copy.checkedKeyHashCount(), 0u);
    materials.presetMap["M"] = materialWith(2.0f);
    EXPECT_EQ(exponents(copy.findMaterialsInCache(keyWithHash(7), materials)), (std::vector<float>{2.0f}));
}

// The frame state's own libraries behind the full sync's material walk.
TEST(StatePresets, TheFullSyncAppliesTheStatesLibraries) {
    constexpr uint64_t A = 0xA1;
    constexpr uint64_t B = 0xB2;
    constexpr uint32_t ZCompareUpdate = 0x30;
    std::vector<uint8_t> rdram(RDRAM::DefaultSize);
    uint32_t mi = 0;
    State state(rdram.data(), &mi, nullptr);
    ASSERT_EQ(state.presetLookup, &state.presetLibraries);

    PresetLights& lamps = state.lightsPresets.presetMap["lamps"];
    lamps.enabled = false; // only the material brings these lights
    PresetLights::Light& a = lamps.lights["a"];
    a.description.position = {1.0f, 2.0f, 3.0f};
    a.description.diffuseColor = float3(1.0f);
    a.description.specularColor = float3(0.5f);
    a.description.attenuationRadius = 100.0f;
    a.description.groupBits = 3;
    lamps.lights["b"] = {a.description, false};
    PresetMaterial& shiny = state.materialPresets.presetMap["shiny"];
    shiny.description.enabledAttributes = interop::ExtraParams::SpecularExponentBit;
    shiny.description.specularExponent = 42.0f;
    shiny.description.roughnessFactor = 0.9f; // its bit is off
    shiny.lightPresetName = "lamps";
    shiny.lightScale = 2.0f;
    shiny.lightPrimColorTint = 1.0f;
    shiny.lightPrimAlphaAttenuation = 0.5f;
    shiny.interpolationEnabled = false;
    state.drawCallPresets.presetMap["textured A"] = presetFor(A, "shiny");

    re64_test::PassWorkload built;
    built.data().worldTransforms.resize(2);
    float* m = built.data().worldTransforms[1].m;
    m[12] = 10.0f;
    m[13] = 20.0f;
    m[14] = 30.0f;
    FramebufferPair& pair = built.addPair();
    pair.changeProjection(0, Projection::Type::Perspective);
    for (uint64_t hash : {A, B}) {
        GameCall call;
        call.callDesc.triangleCount = 1;
        call.callDesc.otherMode.L = ZCompareUpdate;
        call.callDesc.maxWorldIndex = 1;
        call.callDesc.rdpParams.primColor = {0.5f, 0.25f, 1.0f, 0.5f};
        built.data().callTiles.emplace_back().textureHash = hash;
        call.callDesc.tileIndex = static_cast<uint32_t>(built.data().callTiles.size() - 1);
        call.callDesc.tileCount = 1;
        pair.addGameCall(call);
    }

    state.fullSyncExtraParams(built.workload);

    interop::ExtraParams expected = defaultExtraParams(ZCompareUpdate, 0.0f);
    expected.specularExponent = 42.0f;
    const GameCall& matched = pair.projections[0].gameCalls[0];
    EXPECT_EQ(matched.extraParams, expected);
    EXPECT_EQ(matched.interpolationEnabled, 0);
    const GameCall& unmatched = pair.projections[0].gameCalls[1];
    EXPECT_EQ(unmatched.extraParams, defaultExtraParams(ZCompareUpdate, 0.0f));
    EXPECT_EQ(unmatched.interpolationEnabled, 1);
    ASSERT_EQ(built.data().extraParams.size(), 2u);
    EXPECT_EQ(built.data().extraParams[0], expected);

    // Light a at (1, 2, 3) x 2 + (10, 20, 30); its radius 100 x 2 x (1 + (0.5 - 1) x 0.5); both
    // colours times the primitive colour at full weight.
    interop::PointLight placed = a.description;
    placed.position = {12.0f, 24.0f, 36.0f};
    placed.attenuationRadius = 150.0f;
    placed.diffuseColor = {0.5f, 0.25f, 1.0f};
    placed.specularColor = {0.25f, 0.125f, 0.5f};
    ASSERT_EQ(built.workload.pointLights.size(), 1u);
    EXPECT_EQ(built.workload.pointLights[0], placed);
    EXPECT_TRUE(state.drawCallPresets.keyHashChecked(DrawCallKey::fromDrawCall(unmatched.callDesc, built.data()).hash()));
}

} // namespace preset_draw_call_library_test
