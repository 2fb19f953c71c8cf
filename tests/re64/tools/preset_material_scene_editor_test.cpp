// The material and scene preset panels in headless overlay frames: attribute rows, the lights
// preset with its five rows, the ambient fields, the ranges the panels give their drags, and a
// material edit reaching the draw-call library's cache through the editors' window.
#include "imgui_frames.hpp"
#include "widget_recorder.hpp"

#include "re64/state/preset_editors.hpp"
#include "re64/tools/preset_library_inspector.hpp"
#include "re64/gbi/rdram.hpp"
#include "re64/state/state.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

namespace preset_material_scene_editor_test {

using namespace RE64;
using testing::HasSubstr;
using testing::Not;

using DragRow = std::tuple<std::string, int, float, float, float>;

std::vector<DragRow> recordedDragRows() {
    std::vector<DragRow> rows;
    for (const re64_test::RecordedDrag& drag : re64_test::recordedDrags()) {
        EXPECT_EQ(drag.format, "%.3f") << drag.label;
        rows.emplace_back(drag.label, drag.components, drag.speed, drag.minimum, drag.maximum);
    }
    return rows;
}

class MaterialPanel : public testing::Test {
protected:
    MaterialPanel() {
        materials.presetMap["m"];
        lights.presetMap["lamps"];
        lights.presetMap["torches"];
        editor.selectedPresetName = "m";
    }
    std::function<void()> body() {
        return [this] {
            if (editor.inspectSelection(materials, lights)) {
                ++changedFrames;
            }
        };
    }
    std::string frame() { return frames.frame(body()); }
    void click(const std::string& label, size_t occurrence = 0) { frames.click(label, body(), occurrence); }
    PresetMaterial& material() { return materials.presetMap.at("m"); }

    re64_test::ImGuiFrames frames;
    PresetMaterialLibraryInspector editor;
    PresetMaterialLibrary materials;
    PresetLightsLibrary lights;
    int changedFrames = 0;
};

TEST_F(MaterialPanel, ANewMaterialShowsEveryRowOffAndALoneToggleReportsAChange) {
    const std::string text = frame();
    EXPECT_THAT(text, HasSubstr("Roughness factor"));
    EXPECT_THAT(text, Not(HasSubstr("Light scale")));
    EXPECT_FALSE(frames.has("##value"));
    EXPECT_EQ(changedFrames, 0);
    // The fifth row's box: roughness.
    click("", 4);
    EXPECT_EQ(changedFrames, 1);
    EXPECT_EQ(material().description.enabledAttributes, uint32_t(interop::ExtraParams::RoughnessFactorBit));
    EXPECT_TRUE(frames.has("##value"));
    click("", 4);
    EXPECT_EQ(changedFrames, 2);
    EXPECT_EQ(material().description.enabledAttributes, 0u);
    // A switched-off value is kept.
    material().description.roughnessFactor = 0.25f;
    click("", 4);
    EXPECT_EQ(material().description.roughnessFactor, 0.25f);
}

TEST_F(MaterialPanel, TheFiveLightRowsOnlyWithALightsPreset) {
    const char* rows[] = {"Light scale", "Light prim color tint", "Light prim alpha attenuation",
                          "Light env color tint", "Light env alpha attenuation"};
    click("Light preset");
    click("torches");
    EXPECT_EQ(material().lightPresetName, "torches");
    EXPECT_GE(changedFrames, 1);
    std::string text = frame();
    for (const char* row : rows) {
        EXPECT_THAT(text, HasSubstr(row));
    }
    click("Light preset");
    click("Clear");
    EXPECT_EQ(material().lightPresetName, "");
    text = frame();
    for (const char* row : rows) {
        EXPECT_THAT(text, Not(HasSubstr(row)));
    }
    // A name the lights library no longer has stays and is the combo's preview.
    material().lightPresetName = "gone";
    EXPECT_THAT(frame(), HasSubstr("gone"));
    EXPECT_EQ(material().lightPresetName, "gone");
}

TEST_F(MaterialPanel, TheRangesOfTheRows) {
    material().description.enabledAttributes = 0xFFFFFFFFu;
    material().lightPresetName = "lamps";
    re64_test::clearRecordedWidgets();
    frame();
    const float largest = std::numeric_limits<float>::max();
    const std::vector<DragRow> expected = {
        {"##value", 1, 1.0f, 0.0f, 1.0f},          {"##value", 1, 0.01f, -50.0f, 50.0f},
        {"##value", 1, 0.01f, 0.0f, 1.0f},         {"##value", 1, 0.01f, 0.0f, 1.0f},
        {"##value", 1, 0.001f, 0.0f, 1.0f},        {"##value", 1, 0.01f, 0.0f, 2.0f},
        {"##value", 1, 0.01f, 0.0f, 1.0f},         {"##value", 3, 0.01f, 0.0f, 100.0f},
        {"##value", 1, 0.1f, 0.0f, 1000.0f},       {"##value", 1, 0.01f, 0.0f, 10.0f},
        {"##value", 1, 0.01f, 0.0f, 10.0f},        {"##value", 1, 0.01f, -10000.0f, 10000.0f},
        {"##value", 1, 0.01f, 0.0f, 1000.0f},      {"##value", 1, 1.0f, 0.0f, 1000.0f},
        {"##value", 3, 0.01f, 0.0f, 10.0f},        {"##value", 4, 0.01f, 0.0f, 1.0f},
        {"##lightScale", 1, 0.5f, 0.0f, largest},  {"##lightPrimColorTint", 1, 0.01f, 0.0f, 1.0f},
        {"##lightPrimAlphaAttenuation", 1, 0.01f, 0.0f, 1.0f},
        {"##lightEnvColorTint", 1, 0.01f, 0.0f, 1.0f},
        {"##lightEnvAlphaAttenuation", 1, 0.01f, 0.0f, 1.0f},
    };
    EXPECT_EQ(recordedDragRows(), expected);
    ASSERT_EQ(re64_test::recordedIntFields().size(), 1u);
    EXPECT_EQ(re64_test::recordedIntFields()[0].step, 1);
    EXPECT_EQ(re64_test::recordedIntFields()[0].fastStep, 100);
    EXPECT_TRUE(re64_test::recordedIntFields()[0].isSigned);
    // The rows' labels in the table's order, the depth decal bias before the shadow ray bias.
    const std::string text = frame();
    EXPECT_LT(text.find("Depth decal bias"), text.find("Shadow ray bias"));
    EXPECT_LT(text.find("Self light"), text.find("Diffuse color mix"));
    EXPECT_LT(text.find("Diffuse color mix"), text.find("Light group mask bits"));
}

TEST_F(MaterialPanel, NothingWithoutASelectedMaterial) {
    editor.selectedPresetName = "other";
    EXPECT_EQ(frame(), "");
    editor.selectedPresetName.clear();
    EXPECT_EQ(frame(), "");
}

class ScenePanel : public testing::Test {
protected:
    ScenePanel() {
        scenes.presetMap["s"];
        editor.selectedPresetName = "s";
    }
    std::function<void()> body() {
        return [this] { editor.inspectSelection(scenes); };
    }

    re64_test::ImGuiFrames frames;
    PresetSceneLibraryInspector editor;
    PresetSceneLibrary scenes;
};

TEST_F(ScenePanel, EstimateAmbientSwapsTheIntensityForTheTwoColoursAndTheRanges) {
    re64_test::clearRecordedWidgets();
    std::string text = frames.frame(body());
    EXPECT_THAT(text, HasSubstr("Ambient Intensity"));
    EXPECT_THAT(text, Not(HasSubstr("Ambient Base Color")));
    const float largest = std::numeric_limits<float>::max();
    std::vector<DragRow> tail = {
        {"Eye Light Diffuse Color", 3, 0.01f, 0.0f, 100.0f}, {"Eye Light Specular Color", 3, 0.01f, 0.0f, 100.0f},
        {"GI Diffuse Strength", 1, 0.01f, 0.0f, 100.0f},     {"GI Background Strength", 1, 0.01f, 0.0f, 100.0f},
        {"Exposure", 1, 0.01f, 0.0f, 20.0f},                 {"White Point", 1, 0.01f, 0.0f, 10.0f},
        {"Black Level", 1, 0.01f, 0.0f, 10.0f},              {"Eye Adaption Minimum", 1, 0.01f, -20.0f, 20.0f},
        {"Eye Adaption Range", 1, 0.01f, -20.0f, 20.0f},     {"Eye Adaption Update Time", 1, 0.01f, 0.0f, 4.0f},
    };
    std::vector<DragRow> expected = {{"Ambient Intensity", 1, 0.01f, 0.0f, largest}};
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(recordedDragRows(), expected);

    frames.click("Estimate Ambient", body());
    EXPECT_FALSE(scenes.presetMap.at("s").estimateAmbientLight);
    re64_test::clearRecordedWidgets();
    text = frames.frame(body());
    EXPECT_THAT(text, Not(HasSubstr("Ambient Intensity")));
    expected = {{"Ambient Base Color", 3, 0.01f, 0.0f, 100.0f}, {"Ambient No GI Color", 3, 0.01f, 0.0f, 100.0f}};
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(recordedDragRows(), expected);
}

// The editors' window on a frame state: a material edited in its tab reaches the draw-call library's
// cached copy.
class MaterialEditorWindow : public testing::Test {
protected:
    std::function<void()> body() {
        return [this] { inspectPresetEditors(state, nullptr); };
    }

    std::vector<uint8_t> rdram = std::vector<uint8_t>(RDRAM::DefaultSize);
    uint32_t mi = 0;
    State state{rdram.data(), &mi, nullptr};
    re64_test::ImGuiFrames frames;
};

TEST_F(MaterialEditorWindow, AMaterialChangeReachesTheDrawCallLibrarysCache) {
    PresetDrawCall preset;
    preset.mask.defaultAll();
    preset.materialPresetName = "Mat";
    state.drawCallPresets.presetMap["Sky"] = preset;
    state.materialPresets.presetMap["Mat"];
    const DrawCallKey key = preset.key;
    auto cached = state.drawCallPresets.findMaterialsInCache(key, state.materialPresets);
    ASSERT_EQ(cached.size(), 1u);
    EXPECT_EQ(cached[0]->description.enabledAttributes, 0u);

    frames.click("Mat", body());
    ASSERT_EQ(state.materialPresetsInspector.selectedPresetName, "Mat");
    frames.frame(body());
    ASSERT_TRUE(frames.has("Light preset")) << "the panel beside the list";
    // The first row's box: the ignore-normal factor.
    size_t box = 0;
    while (frames.has("", box) && std::string(frames.item("", box).window->Name).find("##panel") == std::string::npos) {
        ++box;
    }
    ASSERT_TRUE(frames.has("", box));
    frames.click("", body(), box);
    const uint32_t edited = state.materialPresets.presetMap.at("Mat").description.enabledAttributes;
    ASSERT_NE(edited, 0u);
    // The next lookup of the evaluated key is answered from the cache, which holds the edit.
    ASSERT_TRUE(state.drawCallPresets.keyHashChecked(key.hash()));
    cached = state.drawCallPresets.findMaterialsInCache(key, state.materialPresets);
    ASSERT_EQ(cached.size(), 1u);
    EXPECT_EQ(cached[0]->description.enabledAttributes, edited);
}

} // namespace preset_material_scene_editor_test
