// The preset editors in headless overlay frames: the list, the name popup in its create and rename
// modes, the draw-call editor's prompt, panel and cache upkeep, loading and saving library files
// through dialogs answered by a stand-in portal, and the windows that host the editors.
#include "imgui_frames.hpp"

#include "re64/tools/file_dialog.hpp"
#include "re64/state/preset_editors.hpp"
#include "re64/tools/preset_json.hpp"
#include "re64/tools/preset_library_inspector.hpp"
#include "re64/gbi/rdram.hpp"
#include "re64/state/state.hpp"

#include "test_support/files.hpp"
#include "test_support/portal_bus.hpp"
#include "test_support/scoped_environment.hpp"

#include <filebytes/replace_file.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace preset_editors_test {

using namespace RE64;
using testing::HasSubstr;
using testing::Not;
using namespace std::string_literals;

using SceneEditor = PresetLibraryInspector<PresetScene, PresetSceneLibrary>;

void setField(char (&field)[256], const std::string& name) {
    ASSERT_LT(name.size(), sizeof(field));
    std::memcpy(field, name.c_str(), name.size() + 1);
}

PresetScene sceneWithExposure(float exposure) {
    PresetScene scene;
    scene.tonemapExposure = exposure;
    return scene;
}

// The scene kind's editor over a library of "a" and "b", each with contents of its own.
class PresetNamePopup : public testing::Test {
protected:
    PresetNamePopup() {
        library.presetMap["a"] = sceneWithExposure(2.0f);
        library.presetMap["b"] = sceneWithExposure(3.0f);
    }
    std::function<void()> body() {
        return [this] { editor.inspectLibrary(library, nullptr); };
    }
    std::string frame() { return frames.frame(body()); }
    void click(const std::string& label, size_t occurrence = 0) { frames.click(label, body(), occurrence); }
    bool popupOpen() {
        frame();
        return frames.has("##newPresetName");
    }

    re64_test::ImGuiFrames frames;
    SceneEditor editor;
    PresetSceneLibrary library;
};

TEST_F(PresetNamePopup, RenamingToTheSameNameChangesNothing) {
    const auto before = library.presetMap;
    click("Rename##preset", 0);
    EXPECT_EQ(editor.selectedPresetName, "a");
    EXPECT_STREQ(editor.newPresetName, "a");
    ASSERT_TRUE(popupOpen());
    click("OK");
    EXPECT_FALSE(popupOpen());
    EXPECT_EQ(library.presetMap, before);
    EXPECT_EQ(editor.selectedPresetName, "a");
}

TEST_F(PresetNamePopup, TakenAndEmptyNamesAreRefused) {
    const auto before = library.presetMap;
    click("Rename##preset", 0);
    struct Case {
        const char* name;
        const char* shown;
        const char* notShown;
    };
    for (const Case& c : {Case{"b", "That name is already being used.", "Please enter a valid name."},
                          Case{"", "Please enter a valid name.", "That name is already being used."}}) {
        SCOPED_TRACE(c.name);
        setField(editor.newPresetName, c.name);
        const std::string text = frame();
        EXPECT_THAT(text, HasSubstr(c.shown));
        EXPECT_THAT(text, Not(HasSubstr(c.notShown)));
        click("OK");
        EXPECT_TRUE(popupOpen()) << "OK is disabled";
        EXPECT_EQ(library.presetMap, before);
    }
    setField(editor.newPresetName, "c");
    const std::string text = frame();
    EXPECT_THAT(text, Not(HasSubstr("Please enter a valid name.")));
    EXPECT_THAT(text, Not(HasSubstr("That name is already being used.")));
}

TEST_F(PresetNamePopup, ARenamedPresetKeepsItsContentsAndStaysSelected) {
    click("Rename##preset", 1);
    EXPECT_EQ(editor.selectedPresetName, "b");
    setField(editor.newPresetName, "0");
    click("OK");
    EXPECT_FALSE(popupOpen());
    ASSERT_EQ(library.presetMap.size(), 2u);
    EXPECT_FALSE(library.presetMap.contains("b"));
    EXPECT_EQ(library.presetMap.at("0"), sceneWithExposure(3.0f));
    EXPECT_EQ(library.presetMap.at("a"), sceneWithExposure(2.0f));
    EXPECT_EQ(editor.selectedPresetName, "0");
}

TEST_F(PresetNamePopup, NewPresetClearsTheSelectionAndCreatesAnUnselectedCopyOfTheTemplate) {
    click("b");
    EXPECT_EQ(editor.selectedPresetName, "b");
    setField(editor.newPresetName, "left over");
    click("New preset");
    EXPECT_EQ(editor.selectedPresetName, "");
    EXPECT_STREQ(editor.newPresetName, "");
    setField(editor.newPresetName, "c");
    click("OK");
    EXPECT_FALSE(popupOpen());
    EXPECT_EQ(library.presetMap.at("c"), PresetScene());
    EXPECT_EQ(library.presetMap.at("b"), sceneWithExposure(3.0f)) << "created, not renamed";
    EXPECT_EQ(editor.selectedPresetName, "");
}

TEST_F(PresetNamePopup, CancelChangesNothing) {
    const auto before = library.presetMap;
    click("Rename##preset", 0);
    setField(editor.newPresetName, "c");
    click("Cancel");
    EXPECT_FALSE(popupOpen());
    EXPECT_EQ(library.presetMap, before);
}

TEST_F(PresetNamePopup, DeletingTheSelectedPresetClearsTheSelectionAnotherKeepsIt) {
    click("a");
    click("Delete##preset", 1);
    EXPECT_THAT(frame(), HasSubstr("Are you sure you want to delete this preset?"));
    click("Cancel##deletePopup");
    EXPECT_EQ(library.presetMap.size(), 2u);

    click("Delete##preset", 1);
    click("OK##deletePopup");
    EXPECT_FALSE(library.presetMap.contains("b"));
    EXPECT_EQ(editor.selectedPresetName, "a");
    EXPECT_EQ(editor.presetToDelete, "");

    click("Delete##preset", 0);
    click("OK##deletePopup");
    EXPECT_TRUE(library.presetMap.empty());
    EXPECT_EQ(editor.selectedPresetName, "");
}

TEST_F(PresetNamePopup, TheEnabledBoxIsThePresets) {
    click("##enabled", 1);
    EXPECT_TRUE(library.presetMap.at("a").enabled);
    EXPECT_FALSE(library.presetMap.at("b").enabled);
}

TEST_F(PresetNamePopup, ALongNameStartsTheFieldCutAtACharacterBoundary) {
    const std::string eAcute = "\xc3\xa9";
    const std::string euro = "\xe2\x82\xac";
    struct Case {
        std::string name;
        size_t kept;
    };
    const std::vector<Case> cases = {
        {std::string(300, 'x'), 255},
        {std::string(255, 'x'), 255},
        {std::string(254, 'x') + eAcute, 254},             // the second byte would be the 256th
        {std::string(253, 'x') + eAcute + "tail", 255},    // ends exactly at 255
        {std::string(253, 'x') + euro, 253},               // bytes 253 to 255
        {std::string(252, 'x') + euro + "more", 255},
        {std::string(200, 'x') + std::string(30, '\0') + std::string(40, 'y'), 200}, // the field ends at a NUL
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.size());
        PresetSceneLibrary named;
        named.presetMap[c.name] = PresetScene();
        SceneEditor longEditor;
        re64_test::ImGuiFrames caseFrames; // no popup of an earlier case open
        caseFrames.click("Rename##preset", [&] { longEditor.inspectLibrary(named, nullptr); });
        EXPECT_EQ(longEditor.selectedPresetName, c.name);
        EXPECT_EQ(std::string(longEditor.newPresetName), c.name.substr(0, c.kept));
        EXPECT_EQ(cutPresetName(c.name, 255).size(), c.name.find('\0') == std::string::npos ? c.kept : 255u);
    }
    EXPECT_EQ(cutPresetName("ab", 255), "ab");
    EXPECT_EQ(cutPresetName(eAcute, 1), "");
}

// The draw-call editor with its panel drawn after the list, as a host draws them.
class DrawCallEditor : public testing::Test {
protected:
    static DrawCallKey keyOf(uint64_t hash, uint32_t combine) {
        DrawCallKey key;
        key.tmemHashes[0] = hash;
        key.combineL = combine;
        key.otherModeH = 0xEF000000u;
        return key;
    }
    static PresetDrawCall presetWith(const DrawCallKey& key) {
        PresetDrawCall preset;
        preset.key = key;
        preset.mask.attribute = 1u << 8;
        preset.materialPresetName = "Mat";
        return preset;
    }
    DrawCallEditor() {
        library.presetMap["a"] = presetWith(keyOf(1, 2));
        library.presetMap["b"] = presetWith(keyOf(1, 2));
        library.presetMap["c"] = presetWith(keyOf(3, 4));
        materials.presetMap["Mat"];
        materials.presetMap["Other"];
    }
    // The list in a region of its own, the panel below it, both in view.
    std::function<void()> body() {
        return [this] {
            ImGui::BeginChild("##listRegion", ImVec2(0.0f, 400.0f));
            editor.inspectLibrary(library, nullptr, nullptr);
            ImGui::EndChild();
            editor.inspectSelection(library, materials);
        };
    }
    std::string frame() { return frames->frame(body()); }
    void click(const std::string& label, size_t occurrence = 0) { frames->click(label, body(), occurrence); }
    // Holds the left button on the item and moves the mouse right by `dx` before letting go.
    void drag(const std::string& label, float dx) {
        frame();
        const ImVec2 start = frames->item(label).rect.GetCenter();
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = start;
        frame();
        io.MouseDown[0] = true;
        frame();
        for (int step = 1; step <= 4; step++) {
            io.MousePos = ImVec2(start.x + dx * float(step) / 4.0f, start.y);
            frame();
        }
        io.MouseDown[0] = false;
        frame();
    }
    // Puts one evaluated key in the library's material cache.
    void fillCache() {
        library.findMaterialsInCache(keyOf(1, 2), materials);
        ASSERT_EQ(library.checkedKeyHashCount(), 1u);
    }

    // Each case of a table starts on a context of its own, with no popup left open.
    std::optional<re64_test::ImGuiFrames> frames{std::in_place};
    PresetDrawCallLibraryInspector editor;
    PresetDrawCallLibrary library;
    PresetMaterialLibrary materials;
};

TEST_F(DrawCallEditor, TheTemplateStartsWithAZeroKeyAndEveryComparisonOn) {
    EXPECT_STREQ(editor.windowName, "Draw call library");
    EXPECT_STREQ(editor.newPresetPopupId, "New preset name");
    EXPECT_STREQ(editor.deletePopupId, "Delete preset");
    EXPECT_TRUE(editor.newPreset.enabled);
    EXPECT_EQ(editor.newPreset.key, DrawCallKey{});
    EXPECT_EQ(editor.newPreset.mask, DrawCallMask().defaultAll());
    EXPECT_EQ(editor.newPreset.materialPresetName, "");
}

TEST_F(DrawCallEditor, APromptDuringARenameCreatesWithTheKeyThenTheTemplateKeyIsZero) {
    click("Rename##preset", 2);
    EXPECT_EQ(editor.selectedPresetName, "c");
    EXPECT_STREQ(editor.newPresetName, "c");

    DrawCallKey picked = keyOf(0xABCDEF, 0x77);
    picked.tmemHashes[1] = 9;
    picked.geometryMode = 0x405;
    editor.newPreset.mask.attribute = 0; // whatever it was, the prompt switches every comparison on
    editor.promptForNew(picked);
    frame();
    EXPECT_EQ(editor.selectedPresetName, "") << "create mode";
    EXPECT_STREQ(editor.newPresetName, "");
    EXPECT_FALSE(editor.promptNew);
    ASSERT_TRUE(frames->has("##newPresetName"));

    setField(editor.newPresetName, "picked");
    click("OK");
    ASSERT_TRUE(library.presetMap.contains("picked"));
    const PresetDrawCall& created = library.presetMap.at("picked");
    EXPECT_TRUE(created.enabled);
    EXPECT_EQ(created.key, picked);
    EXPECT_EQ(created.mask, DrawCallMask().defaultAll());
    EXPECT_TRUE(created.matches(picked));
    EXPECT_TRUE(library.presetMap.contains("c")) << "not renamed";
    EXPECT_EQ(editor.selectedPresetName, "");
    EXPECT_EQ(editor.newPreset.key, DrawCallKey{});
    EXPECT_EQ(editor.newPreset.mask, DrawCallMask().defaultAll());

    click("New preset");
    setField(editor.newPresetName, "plain");
    click("OK");
    EXPECT_EQ(library.presetMap.at("plain").key, DrawCallKey{});
    EXPECT_EQ(library.presetMap.at("plain").mask, DrawCallMask().defaultAll());
}

TEST_F(DrawCallEditor, PresetsWithEqualKeysListEachOther) {
    editor.selectedPresetName = "a";
    std::string text = frame();
    EXPECT_THAT(text, HasSubstr("Duplicate calls:"));
    EXPECT_TRUE(frames->has("b", 1)) << "b in the list and under the heading";
    EXPECT_FALSE(frames->has("c", 1));

    editor.selectedPresetName = "b";
    text = frame();
    EXPECT_THAT(text, HasSubstr("Duplicate calls:"));
    EXPECT_TRUE(frames->has("a", 1));

    editor.selectedPresetName = "c";
    EXPECT_THAT(frame(), Not(HasSubstr("Duplicate calls:")));

    editor.selectedPresetName = "missing";
    frame();
    EXPECT_FALSE(frames->has("Material preset")) << "no panel for a name not in the library";
}

TEST_F(DrawCallEditor, SwitchesShowTheirValuesAndKeepThemWhileOff) {
    editor.selectedPresetName = "a";
    frame();
    EXPECT_TRUE(frames->has("Hash", 1));
    EXPECT_FALSE(frames->has("##colorCombinerL")) << "Combine is off";
    click("##Checkbox", 0); // Texture hashes off
    EXPECT_EQ(library.presetMap.at("a").mask.attribute, 0u);
    frame();
    EXPECT_FALSE(frames->has("Hash"));
    click("##Checkbox", 0);
    frame();
    EXPECT_TRUE(frames->has("Hash"));
    EXPECT_EQ(library.presetMap.at("a").key, keyOf(1, 2));

    for (size_t row = 1; row < 4; row++) {
        click("##Checkbox", row);
    }
    frame();
    for (const char* field : {"##colorCombinerL", "##colorCombinerH", "##otherModeL", "##otherModeH", "##geometryMode"}) {
        EXPECT_TRUE(frames->has(field)) << field;
    }
    const uint64_t compared = (1u << 7) | (1u << 8) | (1u << 9) | (1u << 11);
    EXPECT_EQ(library.presetMap.at("a").mask.attribute, compared);

    // The editor switches its four bits and no other.
    library.presetMap.at("a").mask.attribute = ~uint64_t(0);
    click("##Checkbox", 3);
    EXPECT_EQ(library.presetMap.at("a").mask.attribute, ~uint64_t(0) & ~(uint64_t(1) << 11));
}

// Every change the editor makes clears the material cache; choosing another preset does not.
TEST_F(DrawCallEditor, TheCacheIsClearedOnEachChange) {
    struct Case {
        const char* what;
        std::function<void()> before; // steps that lead up to the change
        std::function<void()> change;
        bool clears;
    };
    const std::vector<Case> cases = {
        {"a preset enabled or disabled", {}, [&] { click("##enabled", 2); }, true},
        {"Rename pressed", {}, [&] { click("Rename##preset", 1); }, true},
        {"a deletion confirmed", [&] { click("Delete##preset", 1); }, [&] { click("OK##deletePopup"); }, true},
        {"a deletion cancelled", [&] { click("Delete##preset", 1); }, [&] { click("Cancel##deletePopup"); }, false},
        {"a preset created",
         [&] {
             click("New preset");
             setField(editor.newPresetName, "new");
         },
         [&] { click("OK"); }, true},
        {"a preset renamed",
         [&] {
             click("Rename##preset", 2);
             setField(editor.newPresetName, "renamed");
         },
         [&] { click("OK"); }, true},
        {"a comparison switched", {}, [&] { click("##Checkbox", 0); }, true},
        {"a hash dragged", {}, [&] { drag("Hash", 40.0f); }, true},
        {"an other-mode word dragged", [&] { click("##Checkbox", 2); }, [&] { drag("##otherModeH", 40.0f); }, true},
        {"a material chosen", [&] { click("Material preset"); }, [&] { click("Other"); }, true},
        {"the material cleared", [&] { click("Material preset"); }, [&] { click("Clear"); }, true},
        {"a duplicate chosen", {}, [&] { click("b", 1); }, false},
        {"a row selected", {}, [&] { click("c"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        library.presetMap.clear();
        library.presetMap["a"] = presetWith(keyOf(1, 2));
        library.presetMap["b"] = presetWith(keyOf(1, 2));
        library.presetMap["c"] = presetWith(keyOf(3, 4));
        editor = PresetDrawCallLibraryInspector();
        editor.selectedPresetName = "a";
        frames.emplace();
        if (c.before) {
            c.before();
        }
        const auto before = library.presetMap;
        fillCache();
        c.change();
        EXPECT_EQ(library.checkedKeyHashCount(), c.clears ? 0u : 1u);
        if (std::string(c.what) == "a hash dragged") {
            EXPECT_GT(library.presetMap.at("a").key.tmemHashes[0], 1u);
        }
        if (std::string(c.what) == "an other-mode word dragged") {
            EXPECT_GT(library.presetMap.at("a").key.otherModeH, 0xEF000000u);
        }
        if (std::string(c.what) == "a material chosen") {
            EXPECT_EQ(library.presetMap.at("a").materialPresetName, "Other");
        }
        if (std::string(c.what) == "the material cleared") {
            EXPECT_EQ(library.presetMap.at("a").materialPresetName, "");
        }
        if (std::string(c.what) == "a duplicate chosen") {
            EXPECT_EQ(library.presetMap, before);
            EXPECT_EQ(editor.selectedPresetName, "b");
        }
    }
}

TEST_F(DrawCallEditor, APromptWithoutAnOverlayOnlyRecordsTheRequest) {
    ImGuiContext* current = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(nullptr);
    editor.promptForNew(keyOf(5, 6));
    ImGui::SetCurrentContext(current);
    EXPECT_TRUE(editor.promptNew);
    EXPECT_EQ(editor.newPreset.key, keyOf(5, 6));
}

// Library files through the dialogs, answered by a stand-in portal on the test's own bus.
class PresetFiles : public testing::Test {
protected:
    static void SetUpTestSuite() { portal = std::make_unique<dwg::test::PortalBus>(); }
    static void TearDownTestSuite() { portal.reset(); }
    void SetUp() override { FileDialog::initialize(); }
    void TearDown() override {
        filebytes::fail_replace_step_for_testing(filebytes::ReplaceStep::none);
        FileDialog::finish();
    }

    static void answer(const std::filesystem::path& path) {
        portal->set_answer(nlohmann::json{{"response", 0}, {"uris", {"file://" + path.string()}}}.dump());
    }
    static void cancel() { portal->set_answer(R"({"response": 1})"); }
    static std::filesystem::path golden(const char* file) { return std::filesystem::path(RE64_PRESET_GOLDENS) / file; }
    void write(const std::filesystem::path& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }

    // Loads `file` with "Load library", then saves it with "Save library"; returns the saved text.
    template <typename Library>
    std::string loadAndSave(const std::function<void()>& body, Library& library, const std::filesystem::path& file) {
        answer(file);
        frames.click("Load library", body);
        const nlohmann::json opened = nlohmann::json::parse(portal->last_request());
        EXPECT_EQ(opened["method"], "OpenFile");
        EXPECT_EQ(opened["options"]["filters"], nlohmann::json::parse(R"([["JSON", [[0, "*.json"]]]])"));
        const std::filesystem::path saved = folder.path() / ("saved-" + file.filename().string());
        answer(saved);
        frames.click("Save library", body);
        const nlohmann::json request = nlohmann::json::parse(portal->last_request());
        EXPECT_EQ(request["method"], "SaveFile");
        EXPECT_EQ(request["options"]["filters"], nlohmann::json::parse(R"([["JSON", [[0, "*.json"]]]])"));
        EXPECT_FALSE(library.presetMap.contains("stale")) << "a load replaces the presets";
        return std::filesystem::exists(saved) ? dwg::test::read_file_text(saved) : std::string();
    }

    template <typename T, typename L> void expectRoundTrip(const char* file, size_t presets) {
        SCOPED_TRACE(file);
        L library;
        library.presetMap["stale"];
        PresetLibraryInspector<T, L> editor;
        const auto body = [&] { editor.inspectLibrary(library, nullptr); };
        EXPECT_EQ(loadAndSave(body, library, golden(file)), dwg::test::read_file_text(golden(file)));
        EXPECT_EQ(library.presetMap.size(), presets);
    }

    static inline std::unique_ptr<dwg::test::PortalBus> portal;
    dwg::test::ScopedEnvironment bus{"DBUS_SESSION_BUS_ADDRESS", portal->address()};
    dwg::test::TempFolder folder{"preset-files"};
    re64_test::ImGuiFrames frames;
};

TEST_F(PresetFiles, EveryKindRoundTripsByteForByte) {
    {
        SCOPED_TRACE("draw calls");
        PresetDrawCallLibrary library;
        library.presetMap["stale"];
        PresetDrawCallLibraryInspector editor;
        const auto body = [&] { editor.inspectLibrary(library, nullptr, nullptr); };
        EXPECT_EQ(loadAndSave(body, library, golden("drawcalls.json")), dwg::test::read_file_text(golden("drawcalls.json")));
        EXPECT_EQ(library.presetMap.size(), 2u);
        EXPECT_EQ(editor.libraryPath.filename(), "saved-drawcalls.json");
    }
    expectRoundTrip<PresetLights, PresetLightsLibrary>("lights.json", 3);
    expectRoundTrip<PresetMaterial, PresetMaterialLibrary>("materials.json", 2);
    expectRoundTrip<PresetScene, PresetSceneLibrary>("scenes.json", 2);
    expectRoundTrip<PresetScene, PresetSceneLibrary>("empty.json", 0);
}

// A load that fails keeps every preset, prints why and reads nothing of the file.
TEST_F(PresetFiles, AFailedLoadKeepsThePresets) {
    const std::string complete = dwg::test::read_file_text(golden("scenes.json"));
    struct Case {
        const char* what;
        std::string text; // none: no file
        std::string printed;
    };
    const std::filesystem::path path = folder.path() / "library.json";
    const std::vector<Case> cases = {
        {"a missing file", "", "Unable to open file at " + path.string() + ".\n"},
        {"a truncated document", complete.substr(0, complete.size() / 2), "Unable to load library from " + path.string() + ": "},
        {"not a library document", R"([{"name": "x", "enabled": true}])", "Unable to load library from " + path.string() + ": "},
        {"a preset of the wrong form after a good one",
         R"({"presets": [{"name": "first", "enabled": true}, {"name": "second", "tonemapExposure": "bright"}]})",
         "Unable to load library from " + path.string() + ": "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(path);
        if (!c.text.empty()) {
            write(path, c.text);
        }
        PresetSceneLibrary library;
        library.presetMap["kept"] = sceneWithExposure(5.0f);
        const auto before = library.presetMap;
        SceneEditor editor;
        editor.selectedPresetName = "kept";
        const auto body = [&] { editor.inspectLibrary(library, nullptr); };
        frames.frame(body);
        answer(path);
        testing::internal::CaptureStderr();
        frames.click("Load library", body);
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_THAT(printed, testing::StartsWith(c.printed));
        EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1);
        EXPECT_EQ(library.presetMap, before);
        EXPECT_EQ(editor.selectedPresetName, "kept");
        EXPECT_EQ(editor.libraryPath, path);
    }
}

TEST_F(PresetFiles, ACancelledDialogDoesNothing) {
    PresetDrawCallLibrary library;
    library.presetMap["kept"];
    const PresetMaterialLibrary materials;
    PresetDrawCallLibraryInspector editor;
    const auto body = [&] { editor.inspectLibrary(library, nullptr, nullptr); };
    for (const char* button : {"Load library", "Save library"}) {
        SCOPED_TRACE(button);
        editor.libraryPath = "earlier.json";
        editor.promptForNew(DrawCallKey{.combineL = 5});
        frames.frame(body);
        frames.click("Cancel", body); // the prompt's popup, closed: the key stays for now
        library.findMaterialsInCache(DrawCallKey{}, materials);
        cancel();
        testing::internal::CaptureStderr();
        frames.click(button, body);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_NE(portal->last_request(), "");
        EXPECT_EQ(editor.libraryPath, "");
        EXPECT_EQ(library.presetMap.size(), 1u);
        EXPECT_EQ(library.checkedKeyHashCount(), 1u) << "nothing changed";
        EXPECT_EQ(editor.newPreset.key.combineL, 5u);
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 0);
}

TEST_F(PresetFiles, ALoadClearsTheCacheAndTheTemplateKey) {
    PresetDrawCallLibrary library;
    const PresetMaterialLibrary materials;
    PresetDrawCallLibraryInspector editor;
    const auto body = [&] { editor.inspectLibrary(library, nullptr, nullptr); };
    editor.newPreset.key.combineL = 5;
    library.findMaterialsInCache(DrawCallKey{}, materials);
    answer(golden("drawcalls.json"));
    frames.click("Load library", body);
    EXPECT_EQ(library.presetMap.size(), 2u);
    EXPECT_EQ(library.checkedKeyHashCount(), 0u);
    EXPECT_EQ(editor.newPreset.key, DrawCallKey{});
}

// A save that fails leaves the old file as it was, byte for byte; one whose folder sync fails has
// still put the new file in place.
TEST_F(PresetFiles, AFailedSaveLeavesTheOldFile) {
    const std::filesystem::path path = folder.path() / "library.json";
    const std::string old = "old bytes\r\n\0 kept"s;
    struct Case {
        const char* what;
        std::string name;
        filebytes::ReplaceStep failing;
        bool saved;
    };
    const std::vector<Case> cases = {
        {"a write that fails", "fine", filebytes::ReplaceStep::write, false},
        {"a rename that fails", "fine", filebytes::ReplaceStep::rename, false},
        {"a name that is not UTF-8", "bad \xff name", filebytes::ReplaceStep::none, false},
        {"a folder sync that fails", "fine", filebytes::ReplaceStep::sync_folder, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write(path, old);
        PresetSceneLibrary library;
        library.presetMap[c.name] = sceneWithExposure(1.5f);
        SceneEditor editor;
        const auto body = [&] { editor.inspectLibrary(library, nullptr); };
        frames.frame(body);
        answer(path);
        filebytes::fail_replace_step_for_testing(c.failing);
        testing::internal::CaptureStderr();
        frames.click("Save library", body);
        const std::string printed = testing::internal::GetCapturedStderr();
        filebytes::fail_replace_step_for_testing(filebytes::ReplaceStep::none);
        if (c.saved) {
            EXPECT_EQ(printed, "");
            nlohmann::json document;
            library.writeJson(document);
            EXPECT_EQ(dwg::test::read_file_text(path), presetLibraryText(document));
        } else {
            EXPECT_EQ(printed, "Error when saving file to " + path.string() + ".\n");
            EXPECT_EQ(dwg::test::read_file_text(path), old);
        }
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1) << "no file left over";
    }
}

// The host: a window per library, the draw-call one found by its name.
class PresetEditorWindows : public testing::Test {
protected:
    std::function<void()> body() {
        return [this] { inspectPresetEditors(state, nullptr); };
    }

    std::vector<uint8_t> rdram = std::vector<uint8_t>(RDRAM::DefaultSize);
    uint32_t mi = 0;
    State state{rdram.data(), &mi, nullptr};
    re64_test::ImGuiFrames frames;
};

// In front of every other window of the display that the last frame drew.
bool frontmost(const ImGuiWindow* window) {
    const ImVector<ImGuiWindow*>& windows = GImGui->Windows;
    int at = windows.Size;
    for (int i = 0; i < windows.Size; i++) {
        if (windows[i] == window) {
            at = i;
        }
    }
    const ImGuiWindowFlags notOnTheirOwn = ImGuiWindowFlags_ChildWindow | ImGuiWindowFlags_Popup | ImGuiWindowFlags_Tooltip;
    for (int i = at + 1; i < windows.Size; i++) {
        if (windows[i]->Active && !(windows[i]->Flags & notOnTheirOwn)) {
            return false;
        }
    }
    return at < windows.Size;
}

TEST_F(PresetEditorWindows, EveryLibraryHasAWindowAndTheStateBuiltTheEditors) {
    state.materialPresets.presetMap["Mat"];
    state.lightsPresets.presetMap["Lamp"];
    state.scenePresets.presetMap["Dusk"];
    state.drawCallPresets.presetMap["Sky"];
    frames.frame(body());
    EXPECT_NE(ImGui::FindWindowByName("Draw call library"), nullptr);
    EXPECT_NE(ImGui::FindWindowByName("Preset libraries"), nullptr);
    EXPECT_TRUE(frames.has("Sky"));
    EXPECT_TRUE(frames.has("Mat"));
    frames.click("Lights", body());
    EXPECT_TRUE(frames.has("Lamp"));
    frames.click("Scenes", body());
    EXPECT_TRUE(frames.has("Dusk"));
    EXPECT_FALSE(frames.has("Lamp"));
    EXPECT_STREQ(state.lightsPresetsInspector.newPresetPopupId, "New preset name");
    EXPECT_EQ(state.drawCallPresetsInspector.newPreset.mask, DrawCallMask().defaultAll());

    frames.click("Sky", body());
    EXPECT_EQ(state.drawCallPresetsInspector.selectedPresetName, "Sky");
    frames.frame(body());
    EXPECT_TRUE(frames.has("Material preset")) << "the panel beside the list";
}

TEST_F(PresetEditorWindows, APromptUncollapsesAndFocusesTheDrawCallWindowAndOpensThePopup) {
    state.drawCallPresets.presetMap["Sky"];
    frames.frame(body());
    ImGuiWindow* window = ImGui::FindWindowByName("Draw call library");
    ASSERT_NE(window, nullptr);
    ImGui::SetWindowCollapsed("Draw call library", true);
    ImGui::SetWindowFocus("Preset libraries");
    frames.frame(body());
    ASSERT_TRUE(window->Collapsed);
    EXPECT_FALSE(frames.has("Sky"));
    EXPECT_FALSE(frontmost(window));

    DrawCallKey key;
    key.geometryMode = 0x2205;
    frames.frame([&] {
        state.drawCallPresetsInspector.promptForNew(key);
        inspectPresetEditors(state, nullptr);
    });
    EXPECT_FALSE(window->Collapsed);
    EXPECT_TRUE(frontmost(window));
    const std::string text = frames.frame(body());
    EXPECT_THAT(text, HasSubstr("Please enter a valid name."));
    setField(state.drawCallPresetsInspector.newPresetName, "picked");
    frames.click("OK", body());
    EXPECT_EQ(state.drawCallPresets.presetMap.at("picked").key, key);
}

TEST_F(PresetEditorWindows, ADuplicateClickScrollsTheListToIt) {
    for (int i = 0; i < 60; i++) {
        char name[8];
        std::snprintf(name, sizeof(name), "p%02d", i);
        PresetDrawCall preset;
        preset.key.combineL = uint32_t(i);
        state.drawCallPresets.presetMap[name] = preset;
    }
    state.drawCallPresets.presetMap["p55"].key.combineL = 0;
    state.drawCallPresetsInspector.selectedPresetName = "p00";
    frames.frame(body());
    ASSERT_TRUE(frames.has("p55", 1)) << "p55 under Duplicate calls:";
    ImGuiWindow* list = frames.item("p00").window;
    EXPECT_EQ(list->Scroll.y, 0.0f);
    EXPECT_GT(frames.item("p55").rect.Min.y, list->InnerRect.Max.y) << "out of view";
    frames.click("p55", body(), 1);
    EXPECT_EQ(state.drawCallPresetsInspector.selectedPresetName, "p55");
    EXPECT_TRUE(state.drawCallPresetsInspector.scrollToSelection);
    frames.frame(body());
    EXPECT_FALSE(state.drawCallPresetsInspector.scrollToSelection);
    frames.frame(body());
    const ImRect row = frames.item("p55").rect;
    EXPECT_GT(list->Scroll.y, 0.0f);
    EXPECT_GE(row.Min.y, list->InnerRect.Min.y - 4.0f);
    EXPECT_LE(row.Max.y, list->InnerRect.Max.y);
}

} // namespace preset_editors_test
