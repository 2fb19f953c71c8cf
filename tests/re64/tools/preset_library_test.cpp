// Preset libraries and their files: reading with the file form's edge cases as one table (merging,
// skipped and left-out elements, vectors, 32-bit fields, the JSON library's errors), and writing,
// byte for byte against documents that Python's JSON writer printed for the same presets, read back
// to equal presets.

#include "re64/tools/interop_json.hpp"
#include "re64/tools/preset_json.hpp"
#include "re64/tools/preset_lights.hpp"
#include "re64/tools/preset_material.hpp"
#include "re64/frame/preset_scene.hpp"

#include "test_support/files.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <string>

namespace preset_library_test {

using namespace RE64;
using nlohmann::json;

std::string number(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// One line per library: each preset's name with the values the table looks at.
std::string summary(const PresetSceneLibrary& library) {
    std::string out;
    for (const auto& [name, scene] : library.presetMap) {
        const float3& c = scene.ambientBaseColor;
        out += (out.empty() ? "" : " ") + name + "(" + number(scene.tonemapWhite) + ";" + number(c.x) + "," +
               number(c.y) + "," + number(c.z) + ")";
    }
    return out;
}

std::string summary(const PresetMaterialLibrary& library) {
    std::string out;
    for (const auto& [name, material] : library.presetMap) {
        out += (out.empty() ? "" : " ") + name + "(" + number(material.description.specularExponent) + "," +
               std::to_string(material.description.enabledAttributes) + ")";
    }
    return out;
}

std::string summary(const PresetLightsLibrary& library) {
    std::string out;
    for (const auto& [name, preset] : library.presetMap) {
        out += (out.empty() ? "" : " ") + name + "[";
        bool first = true;
        for (const auto& [lightName, light] : preset.lights) {
            out += (first ? "" : ",") + lightName + ":" + std::to_string(light.description.groupBits);
            first = false;
        }
        out += "]";
    }
    return out;
}

enum class Kind { Scene, Material, Lights };
enum class Raises { Nothing, TypeError, OutOfRange };

// Reads the document into a library of the kind that already holds one preset, "kept".
std::string readInto(Kind kind, const json& document, Raises& raised) {
    PresetSceneLibrary scenes;
    PresetMaterialLibrary materials;
    PresetLightsLibrary lights;
    PresetScene& keptScene = scenes.presetMap["kept"];
    keptScene.tonemapWhite = 7.0f;
    keptScene.ambientBaseColor = float3(0.0f);
    materials.presetMap["kept"].description.specularExponent = 7.0f;
    lights.presetMap["kept"].lights["k"].description.groupBits = 7;
    raised = Raises::Nothing;
    try {
        switch (kind) {
        case Kind::Scene: scenes.readJson(document); break;
        case Kind::Material: materials.readJson(document); break;
        case Kind::Lights: lights.readJson(document); break;
        }
    } catch (const json::type_error&) {
        raised = Raises::TypeError;
    } catch (const json::out_of_range&) {
        raised = Raises::OutOfRange;
    }
    switch (kind) {
    case Kind::Scene: return summary(scenes);
    case Kind::Material: return summary(materials);
    case Kind::Lights: return summary(lights);
    }
    return {};
}

TEST(PresetLibraryReading, EdgeCasesOfTheFileForm) {
    struct Row {
        const char* label;
        Kind kind;
        const char* document;
        const char* after;
        Raises raises = Raises::Nothing;
    };
    const char* kept = "kept(7;0,0,0)";
    const Row rows[] = {
        {"presets null reads nothing", Kind::Scene, R"({"presets": null})", kept},
        {"an object's member values in key order, the keys playing no part", Kind::Scene,
         R"({"presets": {"z": {"name": "x", "tonemapWhite": 1}, "a": {"name": "x", "tonemapWhite": 2}}})",
         "kept(7;0,0,0) x(1;0,0,0)"},
        {"a name of \"\" is skipped unread", Kind::Scene, R"({"presets": [{"name": "", "tonemapWhite": "no"}]})", kept},
        {"the later of two same names wins", Kind::Scene,
         R"({"presets": [{"name": "x", "tonemapWhite": 1}, {"name": "x", "tonemapWhite": 2}]})",
         "kept(7;0,0,0) x(2;0,0,0)"},
        {"a named preset is replaced whole", Kind::Scene, R"({"presets": [{"name": "kept", "tonemapWhite": 3}]})",
         "kept(3;0,0,0)"},
        {"a material without description is left out", Kind::Material, R"({"presets": [{"name": "m"}]})",
         "kept(7,0)"},
        {"and leaves the stored one as it was", Kind::Material, R"({"presets": [{"name": "kept", "enabled": true}]})",
         "kept(7,0)"},
        {"a lights preset without lights is left out", Kind::Lights, R"({"presets": [{"name": "l", "enabled": true}]})",
         "kept[k:7]"},
        {"lights null reads as none", Kind::Lights, R"({"presets": [{"name": "l", "lights": null}]})",
         "kept[k:7] l[]"},
        {"lights [] reads as none", Kind::Lights, R"({"presets": [{"name": "l", "lights": []}]})", "kept[k:7] l[]"},
        {"a light named \"\" is skipped unread", Kind::Lights,
         R"({"presets": [{"name": "l", "lights": [{"name": "", "description": 5}]}]})", "kept[k:7] l[]"},
        {"the later of two same lights wins", Kind::Lights,
         R"({"presets": [{"name": "l", "lights": [{"name": "a", "description": {"groupBits": 2}, "enabled": true},
                                                  {"name": "a", "description": {"groupBits": 3}, "enabled": false}]}]})",
         "kept[k:7] l[a:3]"},
        {"a light without enabled is an error", Kind::Lights,
         R"({"presets": [{"name": "l", "lights": [{"name": "a", "description": {}}]}]})", "kept[k:7]",
         Raises::OutOfRange},
        {"vectors read three numbers or booleans and ignore the rest", Kind::Scene,
         R"({"presets": [{"name": "x", "ambientBaseColor": [1, true, 0.5, 9]}]})", "kept(7;0,0,0) x(0;1,1,0.5)"},
        {"a two-element vector is out of range", Kind::Scene,
         R"({"presets": [{"name": "x", "ambientBaseColor": [1, 2]}]})", kept, Raises::OutOfRange},
        {"a vector that is no array", Kind::Scene, R"({"presets": [{"name": "x", "ambientBaseColor": {"x": 1}}]})",
         kept, Raises::TypeError},
        {"a 32-bit field keeps the low bits", Kind::Lights,
         R"({"presets": [{"name": "l", "lights": [{"name": "a", "description": {"groupBits": 4294967297},
                                                   "enabled": true}]}]})",
         "kept[k:7] l[a:1]"},
        {"enabledAttributes too", Kind::Material,
         R"({"presets": [{"name": "m", "description": {"enabledAttributes": 4294967297}}]})", "kept(7,0) m(1,1)"},
        {"an integer field given a float beyond 64 bits", Kind::Material,
         R"({"presets": [{"name": "m", "description": {"enabledAttributes": 1e30}}]})", "kept(7,0)",
         Raises::OutOfRange},
        {"a wrong type stops reading after the presets before it", Kind::Scene,
         R"({"presets": [{"name": "first", "tonemapWhite": 1}, {"name": "second", "enabled": "yes"},
                         {"name": "third"}]})",
         "first(1;0,0,0) kept(7;0,0,0)", Raises::TypeError},
        {"an empty library's null document reads as empty", Kind::Scene, "null", kept},
        {"a document without presets reads nothing", Kind::Material, R"({"other": 1})", "kept(7,0)"},
        {"an element without name is skipped", Kind::Scene, R"({"presets": [{"tonemapWhite": 1}]})", kept},
        {"a document that is no object", Kind::Scene, "[]", kept, Raises::TypeError},
        {"a presets value that is no container", Kind::Scene, R"({"presets": 5})", kept, Raises::TypeError},
        {"a name that is no string", Kind::Scene, R"({"presets": [{"name": 5}]})", kept, Raises::TypeError},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        Raises raised;
        EXPECT_EQ(readInto(row.kind, json::parse(row.document), raised), row.after);
        EXPECT_EQ(raised, row.raises);
    }
}

// The presets that make_presets.py writes, built here the same way.
PresetLightsLibrary goldenLights() {
    interop::PointLight lamp;
    lamp.position = {1.5f, -2.25f, 300.1f};
    lamp.direction = {0.0f, -1.0f, 0.5f};
    lamp.diffuseColor = {1.0f, 0.8f, 0.6f};
    lamp.attenuationRadius = 750.3f;
    lamp.pointRadius = 2.5f;
    lamp.spotFalloffCosine = 0.9f;
    lamp.spotMaxCosine = 0.95f;
    lamp.specularColor = {0.1f, 0.2f, 0.3f};
    lamp.shadowOffset = 4.0f;
    lamp.attenuationExponent = 2.0f;
    lamp.flickerIntensity = 0.05f;
    lamp.groupBits = 0xFFFFFFFF;
    interop::PointLight plain = json::object().get<interop::PointLight>();
    interop::PointLight far;
    far.position = {-1e-7f, 1e20f, 0.3f};
    far.direction = {0.0f, 0.0f, 1.0f};
    far.diffuseColor = {0.25f, 0.5f, 0.75f};
    far.attenuationRadius = 1e-3f;
    far.pointRadius = 0.0f;
    far.spotFalloffCosine = 0.5f;
    far.spotMaxCosine = 0.7f;
    far.specularColor = float3(0.0f);
    far.shadowOffset = 0.0f;
    far.attenuationExponent = 3.0f;
    far.flickerIntensity = 1.0f;
    far.groupBits = 6;

    PresetLightsLibrary library;
    PresetLights& b = library.presetMap["B"];
    b.lights["lamp"] = {lamp, true};
    b.lights["off"] = {plain, false};
    PresetLights& a = library.presetMap["a"];
    a.enabled = false;
    interop::PointLight z = lamp;
    z.groupBits = 2;
    a.lights["Z"] = {z, true};
    library.presetMap["ab"].lights["\xc3\xa9"] = {far, true};
    return library;
}

PresetMaterialLibrary goldenMaterials() {
    PresetMaterialLibrary library;
    PresetMaterial& m = library.presetMap["Mat"];
    interop::ExtraParams& d = m.description;
    d.rspLightDiffuseMix = 0.75f;
    d.ignoreNormalFactor = 0.1f;
    d.uvDetailScale = 2.0f;
    d.reflectionFactor = 0.3f;
    d.reflectionFresnelFactor = 0.4f;
    d.roughnessFactor = 0.55f;
    d.refractionFactor = 0.6f;
    d.shadowCatcherFactor = 0.7f;
    d.specularColor = {0.8f, 0.9f, 1.0f};
    d.specularExponent = 12.5f;
    d.solidAlphaMultiplier = 0.25f;
    d.shadowAlphaMultiplier = 0.125f;
    d.depthOrderBias = 0.02f;
    d.depthDecalBias = 0.03f;
    d.shadowRayBias = 1.5f;
    d.selfLight = {0.1f, 0.2f, 0.3f};
    d.lightGroupMaskBits = 0x80000001u;
    d.diffuseColorMix = {0.1f, 0.2f, 0.3f, 0.4f};
    d.enabledAttributes = 0x7EFFF;
    m.lightPresetName = "B";
    m.lightPrimColorTint = 0.5f;
    m.lightPrimAlphaAttenuation = 0.25f;
    m.lightEnvColorTint = 1.0f;
    m.lightEnvAlphaAttenuation = 2.0f;
    m.lightScale = 3.5f;
    m.interpolationEnabled = false;
    library.presetMap["mat"] = PresetMaterial(); // an empty name and no attributes
    return library;
}

PresetSceneLibrary goldenScenes() {
    PresetSceneLibrary library;
    library.presetMap["Default"] = PresetScene();
    PresetScene& dusk = library.presetMap["dusk"];
    dusk.enabled = false;
    dusk.estimateAmbientLight = false;
    dusk.ambientLightIntensity = 0.1f;
    dusk.ambientBaseColor = {0.2f, 0.1f, 0.05f};
    dusk.ambientNoGIColor = {0.01f, 0.02f, 0.03f};
    dusk.eyeLightDiffuseColor = float3(0.5f);
    dusk.eyeLightSpecularColor = float3(0.25f);
    dusk.giDiffuseStrength = 2.0f;
    dusk.giBackgroundStrength = 0.75f;
    dusk.tonemapExposure = 0.6f;
    dusk.tonemapWhite = 1.2f;
    dusk.tonemapBlack = 0.01f;
    dusk.minLuminance = 0.1f;
    dusk.luminanceRange = 4.0f;
    dusk.lumaUpdateTime = 0.5f;
    return library;
}

std::string golden(const char* file) {
    return dwg::test::read_file_text(std::filesystem::path(RE64_PRESET_GOLDENS) / file);
}

template <typename Library> void expectWrittenAsGoldenAndReadBack(const Library& library, const char* file) {
    SCOPED_TRACE(file);
    json document;
    library.writeJson(document);
    const std::string expected = golden(file);
    EXPECT_EQ(presetLibraryText(document), expected);
    Library read;
    read.readJson(json::parse(expected));
    EXPECT_EQ(read.presetMap, library.presetMap);
}

TEST(PresetLibraryWriting, DocumentsArePythonsTextAndReadBackEqual) {
    expectWrittenAsGoldenAndReadBack(goldenLights(), "lights.json");
    expectWrittenAsGoldenAndReadBack(goldenMaterials(), "materials.json");
    expectWrittenAsGoldenAndReadBack(goldenScenes(), "scenes.json");
    expectWrittenAsGoldenAndReadBack(PresetSceneLibrary(), "empty.json");
    EXPECT_EQ(golden("empty.json"), "null\n");
}

TEST(PresetLibraryWriting, NamesInByteOrder) {
    PresetSceneLibrary library;
    for (const char* name : {"ab", "\xc3\xa9", "a", "z", "B"}) {
        library.presetMap[name];
    }
    json document;
    library.writeJson(document);
    std::string names;
    for (const json& element : document.at("presets")) {
        names += element.at("name").get<std::string>() + " ";
    }
    EXPECT_EQ(names, "B a ab z \xc3\xa9 ");
}

TEST(PresetLibraryWriting, APresetWithoutLightsWritesNoLightsKey) {
    PresetLights empty;
    json object;
    ASSERT_TRUE(empty.writeJson(object));
    EXPECT_EQ(object, json::parse(R"({"enabled": true})"));
    PresetLights read;
    EXPECT_FALSE(read.readJson(object));
}

TEST(PresetLibraryWriting, WritingIntoAValueOfAnotherTypeRaises) {
    PresetSceneLibrary library;
    library.presetMap["x"];
    json text = "not a document";
    EXPECT_THROW(library.writeJson(text), json::type_error);
    json wrongPresets = json::parse(R"({"presets": 1})");
    EXPECT_THROW(library.writeJson(wrongPresets), json::type_error);
}

} // namespace preset_library_test
