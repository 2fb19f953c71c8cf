// The lights preset editor in headless overlay frames with a gizmo kit context of the test's own:
// sections of lights, the unique-name rule, the light's panel and its name field, markers picked
// with synthetic view data (glm's ray-sphere test as the reference), the gizmo and the cones.
#include "imgui_frames.hpp"
#include "widget_recorder.hpp"

#include "gizmo/gizmo.hpp"
#include "re64/tools/preset_library_inspector.hpp"

#include <glm/glm.hpp>
#include <glm/gtx/intersect.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace preset_lights_editor_test {

using namespace RE64;
using testing::HasSubstr;
using testing::Not;

PresetLights::Light lampAt(float3 position) {
    PresetLights::Light light = newPresetLight(position);
    light.description.diffuseColor = float3(0.0f, 2.0f, 0.0f);
    return light;
}

// Preset "A" with light "a1", preset "B" with lamp, lamp_009 and lamp_99; the kit looks down -z
// from (0, 0, 500) over an 800 x 600 view, 90 degrees high.
class LightsEditor : public testing::Test {
protected:
    LightsEditor() {
        gizmo::setCurrentContext(&kit);
        gizmo::FrameData& data = kit.frameData();
        data.viewportSize = {800.0f, 600.0f};
        data.viewOrigin = {0.0f, 0.0f, 500.0f};
        data.viewDirection = {0.0f, 0.0f, -1.0f};
        data.projectionScaleY = 1.0f;
        data.cursorRayOrigin = {1000.0f, 1000.0f, 500.0f}; // pointing past everything
        data.cursorRayDirection = {0.0f, 0.0f, -1.0f};
        library.presetMap["A"].lights["a1"] = lampAt({-200.0f, 0.0f, 0.0f});
        PresetLights& b = library.presetMap["B"];
        b.lights["lamp"] = lampAt({0.0f, 0.0f, 0.0f});
        b.lights["lamp_009"] = lampAt({50.0f, 0.0f, 0.0f});
        b.lights["lamp_99"] = lampAt({-50.0f, 0.0f, 0.0f});
    }
    ~LightsEditor() override { gizmo::setCurrentContext(nullptr); }

    // The list in a region of its own, then the panel, as a host lays them out.
    std::function<void()> body() {
        return [this] {
            kit.reset();
            ImGui::BeginChild("##listSide", ImVec2(0.0f, 1600.0f), false);
            editor.inspectLibrary(library, nullptr);
            ImGui::EndChild();
            editor.inspectSelection(library);
            kit.endFrame();
        };
    }
    std::string frame() { return frames.frame(body()); }
    void click(const std::string& label, size_t occurrence = 0) { frames.click(label, body(), occurrence); }
    void select(const std::string& preset, const std::string& light) {
        editor.selectedPresetName = preset;
        editor.selectedLightName = light;
    }
    PresetLights::Light& light(const std::string& preset, const std::string& name) {
        return library.presetMap.at(preset).lights.at(name);
    }
    // One frame with the kit's mouse key pressed, then one with it released; the result is the
    // first frame's text.
    std::string pressKitMouse() {
        kit.frameData().keyDown[uint32_t(gizmo::Key::Mouse)] = true;
        const std::string text = frame();
        pickFramePoints = listVertices(gizmo::PrimitiveType::Points);
        kit.frameData().keyDown[uint32_t(gizmo::Key::Mouse)] = false;
        frame();
        return text;
    }
    size_t listVertices(gizmo::PrimitiveType type) const {
        for (const gizmo::DrawList& list : kit.drawLists()) {
            if (list.type == type) {
                return list.vertices.size();
            }
        }
        return 0;
    }
    // Types into the active text field: everything selected first, then replaced.
    void typeText(const std::string& text) {
        ImGuiIO& io = ImGui::GetIO();
        io.KeyMap[ImGuiKey_A] = 300;
        io.KeyMap[ImGuiKey_Backspace] = 301;
        io.KeyCtrl = true;
        frames.frameWithKey(300, body());
        io.KeyCtrl = false;
        if (text.empty()) {
            frames.frameWithKey(301, body());
        } else {
            io.AddInputCharactersUTF8(text.c_str());
            frame();
        }
    }

    gizmo::Context kit;
    re64_test::ImGuiFrames frames;
    PresetLightsLibraryInspector editor;
    PresetLightsLibrary library;
    size_t pickFramePoints = 0;
};

TEST(LightNames, TheUniqueNameRule) {
    struct Case {
        std::string base;
        std::vector<std::string> taken;
        std::string expected;
    };
    const Case cases[] = {
        {"point_00", {}, "point_01"},
        {"point_00", {"point_01", "point_02"}, "point_03"},
        {"lamp", {"lamp"}, "lamp_000"},
        {"lamp", {"lamp", "lamp_000", "lamp_001"}, "lamp_002"},
        {"lamp_009", {"lamp_009"}, "lamp_010"},
        {"lamp_99", {"lamp_99"}, "lamp_100"},
        {"a9z", {"a9z"}, "a9z_000"},
        {"99", {"99"}, "00"},
        {"99", {"99", "00"}, "99_000"},
        {"x19", {"x19", "x20", "x21"}, "x22"},
    };
    for (const Case& c : cases) {
        std::map<std::string, PresetLights::Light> lights;
        for (const std::string& name : c.taken) {
            lights[name];
        }
        EXPECT_EQ(uniqueLightName(c.base, lights), c.expected) << c.base;
    }
    std::map<std::string, PresetLights::Light> many;
    for (int n = 0; n < 1000; ++n) {
        many["n_" + std::string(n < 10 ? "00" : n < 100 ? "0" : "") + std::to_string(n)];
    }
    EXPECT_EQ(uniqueLightName("n", many), "n_1000");
}

TEST_F(LightsEditor, NewLightsCountUpFromPoint01AndSitInFrontOfTheView) {
    library.presetMap["A"].lights.clear();
    click("A");
    ASSERT_TRUE(frames.isOpen("A"));
    for (const char* expected : {"point_01", "point_02", "point_03"}) {
        click("New##light");
        EXPECT_EQ(editor.selectedPresetName, "A");
        EXPECT_EQ(editor.selectedLightName, expected);
    }
    const auto& lights = library.presetMap.at("A").lights;
    ASSERT_EQ(lights.size(), 3u);
    // The view origin less 150 view directions.
    const PresetLights::Light expected = newPresetLight(float3(0.0f, 0.0f, 650.0f));
    EXPECT_EQ(lights.at("point_02"), expected);
    EXPECT_EQ(expected.description.direction, float3(0.0f, -1.0f, 0.0f));
    EXPECT_EQ(expected.description.attenuationRadius, 500.0f);
    EXPECT_EQ(expected.description.pointRadius, 15.0f);
    EXPECT_EQ(expected.description.specularColor, float3(0.5f));
    EXPECT_EQ(expected.description.groupBits, 1u);
    EXPECT_TRUE(expected.enabled);
}

TEST_F(LightsEditor, DuplicatesTakeTheNextNameAndAreSelected) {
    click("B");
    const std::pair<const char*, const char*> cases[] = {
        {"lamp", "lamp_000"}, {"lamp_009", "lamp_010"}, {"lamp_99", "lamp_100"}};
    for (const auto& [source, copy] : cases) {
        light("B", source).description.flickerIntensity = 0.25f;
        select("B", source);
        click("Duplicate##light");
        EXPECT_EQ(editor.selectedLightName, copy);
        ASSERT_TRUE(library.presetMap.at("B").lights.contains(copy)) << source;
        EXPECT_EQ(light("B", copy), light("B", source));
    }
}

TEST_F(LightsEditor, DuplicateAndDeleteWorkOnlyInTheSectionOfTheSelectedLight) {
    click("A");
    click("B");
    ASSERT_TRUE(frames.isOpen("A") && frames.isOpen("B"));
    select("B", "lamp");
    const PresetLightsLibrary before = library;
    click("Duplicate##light", 0); // A's
    click("Delete##light", 0);
    EXPECT_EQ(library.presetMap, before.presetMap);
    EXPECT_EQ(editor.selectedLightName, "lamp");

    EXPECT_THAT(frame(), HasSubstr("Attenuation radius"));
    click("Delete##light", 1); // B's
    EXPECT_FALSE(library.presetMap.at("B").lights.contains("lamp"));
    EXPECT_EQ(editor.selectedPresetName, "");
    EXPECT_EQ(editor.selectedLightName, "");
    EXPECT_THAT(frame(), Not(HasSubstr("Attenuation radius")));
    // Nothing selected: both sections' buttons are off.
    click("Duplicate##light", 1);
    EXPECT_EQ(library.presetMap.at("B").lights.size(), 2u);
}

TEST_F(LightsEditor, TheNameFieldRefusesEmptyAndTakenNames) {
    select("B", "lamp");
    light("B", "lamp").description.shadowOffset = 7.0f;
    const PresetLights::Light lamp = light("B", "lamp");
    click("Name");
    typeText("lamp_009");
    EXPECT_THAT(frame(), HasSubstr("That name is already being used."));
    EXPECT_EQ(editor.selectedLightName, "lamp");
    EXPECT_EQ(light("B", "lamp_009").description.position, float3(50.0f, 0.0f, 0.0f));
    typeText("");
    EXPECT_THAT(frame(), HasSubstr("Please enter a valid name."));
    EXPECT_EQ(editor.selectedLightName, "lamp");
    typeText("torch");
    EXPECT_EQ(editor.selectedLightName, "torch");
    EXPECT_FALSE(library.presetMap.at("B").lights.contains("lamp"));
    EXPECT_EQ(light("B", "torch"), lamp);
    EXPECT_THAT(frame(), Not(HasSubstr("already")));
}

TEST_F(LightsEditor, ANameLongerThanTheFieldIsNotCutByBeingShown) {
    const std::string longName(300, 'n');
    library.presetMap["B"].lights[longName] = lampAt({});
    select("B", longName);
    frame();
    frame();
    EXPECT_EQ(editor.selectedLightName, longName);
    EXPECT_TRUE(library.presetMap.at("B").lights.contains(longName));
}

TEST_F(LightsEditor, ThePanelsFieldsAndLoweringTheMaximumCosineLowersTheFalloff) {
    select("B", "lamp");
    light("B", "lamp").description.spotMaxCosine = 0.5f;
    light("B", "lamp").description.spotFalloffCosine = 0.4f;
    re64_test::clearRecordedWidgets();
    frame();
    const float largest = std::numeric_limits<float>::max();
    const std::vector<std::tuple<std::string, int, float, float, float>> expected = {
        {"Position", 3, 1.0f, 0.0f, 0.0f},
        {"Direction", 3, 1.0f, 0.0f, 0.0f},
        {"Diffuse color", 3, 0.01f, 0.0f, 0.0f},
        {"Attenuation radius", 1, 1.0f, 0.0f, largest},
        {"Point radius", 1, 1.0f, 0.0f, largest},
        {"Spot maximum cosine", 1, 0.005f, -1.0f, 1.0f},
        {"Spot falloff cosine", 1, 0.005f, -1.0f, 0.5f},
        {"Specular color", 3, 0.01f, 0.0f, 0.0f},
        {"Shadow offset", 1, 1.0f, 0.0f, largest},
        {"Attenuation exponent", 1, 0.01f, 0.0f, 256.0f},
        {"Flicker intensity", 1, 0.01f, 0.0f, 1.0f},
    };
    std::vector<std::tuple<std::string, int, float, float, float>> drawn;
    for (const re64_test::RecordedDrag& drag : re64_test::recordedDrags()) {
        drawn.emplace_back(drag.label, drag.components, drag.speed, drag.minimum, drag.maximum);
        EXPECT_EQ(drag.format, "%.3f") << drag.label;
    }
    EXPECT_EQ(drawn, expected);
    ASSERT_EQ(re64_test::recordedIntFields().size(), 1u);
    EXPECT_EQ(re64_test::recordedIntFields()[0].label, "Group bits");
    EXPECT_EQ(re64_test::recordedIntFields()[0].step, 1);
    EXPECT_EQ(re64_test::recordedIntFields()[0].fastStep, 100);

    // A drag to the left of the maximum cosine.
    frames.hover(frames.item("Spot maximum cosine"));
    frame();
    ImGuiIO& io = ImGui::GetIO();
    io.MouseDown[0] = true;
    frame();
    for (int step = 0; step < 6; ++step) {
        io.MousePos.x -= 10.0f;
        frame();
    }
    io.MouseDown[0] = false;
    frame();
    const interop::PointLight& d = light("B", "lamp").description;
    EXPECT_LT(d.spotMaxCosine, 0.4f);
    EXPECT_EQ(d.spotFalloffCosine, d.spotMaxCosine);
}

TEST(LightCones, RingsRunAlongTheDirectionWithRadiiFromTheCosine) {
    interop::PointLight light;
    light.position = float3(1.0f, 2.0f, 3.0f);
    light.direction = float3(0.0f, -2.0f, 0.0f);
    for (const float cosine : {-0.2f, -0.5f, -0.95f, -1.0f}) {
        const std::vector<LightConeRing> rings = lightConeRings(light, cosine);
        ASSERT_EQ(rings.size(), 20u);
        for (int i = 0; i < 20; ++i) {
            const float expected = 0.15f * 2.0f * std::tan(std::acos(-cosine)) * float(i);
            EXPECT_NEAR(rings[i].radius, expected, 1e-4f * (1.0f + expected)) << cosine << " " << i;
            EXPECT_NEAR(rings[i].centre.y, 2.0f - 0.3f * float(i), 1e-5f);
            EXPECT_EQ(rings[i].centre.x, 1.0f);
        }
    }
}

TEST_F(LightsEditor, DirectionLineAndConesOnlyForSpotsAndCosinesBelowZero) {
    select("B", "lamp");
    interop::PointLight& d = light("B", "lamp").description;
    const auto ringVertices = [&](float cosine) {
        size_t count = 0;
        for (const LightConeRing& ring : lightConeRings(d, cosine)) {
            count += 2 * size_t(kit.autoDetail({ring.centre.x, ring.centre.y, ring.centre.z}, ring.radius));
        }
        return count;
    };
    // Three wire spheres of 64 segments and the gizmo's three axes.
    const size_t base = 3 * 3 * 64 * 2 + 6;
    struct Case {
        float maxCosine, falloffCosine;
        size_t extra;
    };
    const Case cases[] = {
        {1.0f, 1.0f, 0},
        {0.5f, 0.2f, 2},
        {0.5f, -0.3f, 2 + ringVertices(-0.3f)},
        {-0.4f, -0.6f, 2 + ringVertices(-0.4f) + ringVertices(-0.6f)},
    };
    for (const Case& c : cases) {
        d.spotMaxCosine = c.maxCosine;
        d.spotFalloffCosine = c.falloffCosine;
        frame();
        EXPECT_EQ(listVertices(gizmo::PrimitiveType::Lines), base + c.extra) << c.maxCosine << " " << c.falloffCosine;
    }
}

TEST_F(LightsEditor, MarkersArePickedWhereGlmSaysTheRayMeetsThem) {
    click("B");
    struct Case {
        float3 lamp;
        float3 rayOrigin;
        float3 rayTarget;
    };
    // At 500 from the eye a marker's radius is 1% of the 1000-unit view height: 5.
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 500}, {0, 0, 0}},
        {{4, 0, 0}, {0, 0, 500}, {0, 0, 0}},
        {{6, 0, 0}, {0, 0, 500}, {0, 0, 0}},
        {{0, 3, -100}, {0, 0, 500}, {0, 0, 0}},
        {{0, 0, 600}, {0, 0, 500}, {0, 0, 0}}, // behind the eye
        {{20, 10, 100}, {100, 50, 500}, {0, 0, 0}}, // on the slanted ray
        {{22, 10, 100}, {100, 50, 500}, {0, 0, 0}},
        {{26, 10, 100}, {100, 50, 500}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        select("", "");
        light("B", "lamp").description.position = c.lamp;
        kit.frameData().cursorRayOrigin = {c.rayOrigin.x, c.rayOrigin.y, c.rayOrigin.z};
        const float3 direction = normalize(c.rayTarget - c.rayOrigin);
        kit.frameData().cursorRayDirection = {direction.x, direction.y, direction.z};
        const float radius = kit.pixelsToWorldSize({c.lamp.x, c.lamp.y, c.lamp.z}, 6.0f);
        float distance = 0.0f;
        const bool expected = glm::intersectRaySphere(glm::vec3(c.rayOrigin.x, c.rayOrigin.y, c.rayOrigin.z),
                                                      glm::vec3(direction.x, direction.y, direction.z),
                                                      glm::vec3(c.lamp.x, c.lamp.y, c.lamp.z), radius * radius, distance);
        // Hovering alone picks nothing.
        frame();
        EXPECT_EQ(editor.selectedLightName, "");
        pressKitMouse();
        EXPECT_EQ(editor.selectedLightName, expected ? "lamp" : "") << c.lamp.x << " " << c.lamp.y << " " << c.lamp.z;
        if (expected) {
            EXPECT_EQ(pickFramePoints, 0u) << "no gizmo in the frame of the pick";
            EXPECT_EQ(listVertices(gizmo::PrimitiveType::Points), 3u) << "the gizmo from the next frame on";
        }
    }
}

TEST_F(LightsEditor, OnlyOpenSectionsHaveMarkersAndHoveringShowsThemOpaque) {
    frame();
    EXPECT_EQ(listVertices(gizmo::PrimitiveType::Triangles), 0u);
    kit.frameData().cursorRayOrigin = {0.0f, 0.0f, 500.0f};
    pressKitMouse();
    EXPECT_EQ(editor.selectedLightName, "") << "a closed section's light cannot be picked";
    click("B");
    frame();
    const auto& lists = kit.drawLists();
    ASSERT_EQ(lists.size(), 1u);
    // Three filled markers; the one the ray meets at full alpha, the others at half.
    const uint32_t hovered = gizmo::packColor({0.0f, 1.0f, 0.0f, 1.0f});
    const uint32_t faded = gizmo::packColor({0.0f, 1.0f, 0.0f, 0.5f});
    size_t full = 0, half = 0;
    for (const gizmo::Vertex& vertex : lists[0].vertices) {
        full += vertex.color == hovered;
        half += vertex.color == faded;
    }
    EXPECT_EQ(full + half, lists[0].vertices.size());
    EXPECT_EQ(full * 2, half);
}

TEST_F(LightsEditor, TheGizmoMovesTheSelectedLightAlongAnAxis) {
    select("B", "lamp");
    const auto aim = [&](float3 target) {
        const float3 direction = normalize(target - float3(0.0f, 0.0f, 500.0f));
        kit.frameData().cursorRayOrigin = {0.0f, 0.0f, 500.0f};
        kit.frameData().cursorRayDirection = {direction.x, direction.y, direction.z};
    };
    aim({20.0f, 0.5f, 0.0f}); // onto the x axis handle
    frame();
    kit.frameData().keyDown[uint32_t(gizmo::Key::Mouse)] = true;
    frame();
    aim({50.0f, 0.5f, 0.0f});
    frame();
    const float3 moved = light("B", "lamp").description.position;
    EXPECT_NEAR(moved.x, 30.0f, 0.05f);
    EXPECT_EQ(moved.y, 0.0f);
    EXPECT_EQ(moved.z, 0.0f);
    // A cursor that is not a number moves nothing.
    kit.frameData().cursorRayOrigin.x = std::numeric_limits<float>::quiet_NaN();
    frame();
    EXPECT_EQ(light("B", "lamp").description.position, moved);
    kit.frameData().keyDown[uint32_t(gizmo::Key::Mouse)] = false;
    frame();
}

TEST_F(LightsEditor, ARayAlongTheViewPlaneOrNotANumberPicksAndMovesNothing) {
    click("B");
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        gizmo::Vec3 origin, direction;
    };
    // Each would pass through the lamp at the origin.
    const Case cases[] = {
        {{-100.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}}, // along the view plane
        {{nan, 0.0f, 500.0f}, {0.0f, 0.0f, -1.0f}},
        {{0.0f, 0.0f, 500.0f}, {0.0f, nan, -1.0f}},
    };
    for (const Case& c : cases) {
        select("", "");
        kit.frameData().cursorRayOrigin = c.origin;
        kit.frameData().cursorRayDirection = c.direction;
        pressKitMouse();
        EXPECT_EQ(editor.selectedLightName, "");
        // Nor does the selected light's gizmo take the press.
        select("B", "lamp");
        frame();
        kit.frameData().keyDown[uint32_t(gizmo::Key::Mouse)] = true;
        frame();
        EXPECT_EQ(kit.activeId(), gizmo::InvalidId);
        kit.frameData().cursorRayOrigin = {0.0f, 0.0f, 500.0f};
        kit.frameData().cursorRayDirection = {0.0f, 0.0f, -1.0f};
        frame();
        kit.frameData().keyDown[uint32_t(gizmo::Key::Mouse)] = false;
        frame();
        EXPECT_EQ(light("B", "lamp").description.position, float3(0.0f, 0.0f, 0.0f));
    }
}

} // namespace preset_lights_editor_test
