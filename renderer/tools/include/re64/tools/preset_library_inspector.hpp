#pragma once

// The preset editors: the frame every kind shares (a list of the library's presets with a row each,
// a confirmation per deletion, and a bottom bar that creates and renames presets in a modal name
// popup and loads and saves whole library files through the file dialogs), and the draw-call
// editor built on it. The editors open no window of their own: a host draws them inside a window it
// has begun, on the thread that drives the frame state, which also reads the libraries.
//
// Loading parses the whole file into a new library first and replaces the presets only when that
// worked; saving replaces the file in one step, so a failed save leaves the old file as it was.
// Either failure is one line on standard error; nothing is shown in the overlay.

#include "re64/frame/draw_call_key.hpp"
#include "re64/tools/preset_draw_call.hpp"
#include "re64/tools/preset_draw_call_library.hpp"
#include "re64/tools/preset_lights.hpp"
#include "re64/tools/preset_material.hpp"
#include "re64/frame/preset_scene.hpp"
#include "re64/common/math.hpp"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct SDL_Window;

namespace RE64 {

class TextureCache;

// At most `maxBytes` of the name, cut before a UTF-8 character that would not fit whole.
std::string cutPresetName(std::string_view name, size_t maxBytes);

// T is the preset kind, L its library.
template <typename T, typename L> class PresetLibraryInspector {
public:
    static constexpr size_t NameBufferSize = 256;

    // The list with the kind's child id, then the bottom bar with the kind's template: an enabled
    // preset as a new one of the kind starts (for lights: no lights). The window is not used.
    void inspectLibrary(L& library, SDL_Window* window);
    // The bar below the list: applies a deletion confirmed in this frame's list, then "New preset",
    // "Load library", "Save library" and the name popup, whose OK creates a copy of the template
    // (not selected) or, while a preset is selected, renames that one. True when the library may
    // have changed: a deletion, a creation, a rename, or a Load or Save dialog that returned a path.
    bool inspectBottom(L& library, SDL_Window* window, const T& presetTemplate);

    char newPresetPopupId[32] = "New preset name";
    char deletePopupId[32] = "Delete preset";
    std::string selectedPresetName; // none when empty; the preset a rename applies to
    std::string presetToDelete;     // confirmed in the list, applied by the bottom bar in the same frame
    char newPresetName[NameBufferSize] = {}; // the name popup's field, NUL-terminated
    bool openNamePopup = false;              // a row's Rename asks the bottom bar to open the popup
    std::filesystem::path libraryPath;       // the last Load or Save dialog's answer, empty when cancelled

protected:
    // Runs after each row's selectable, inside the row's id scope, with the row's name.
    using RowHook = std::function<void(const std::string& name)>;
    // Draws a row's label in place of the selectable; its result is handed to the row's body.
    using RowLabel = std::function<bool(const std::string& name)>;
    // Runs last in the row's id scope, after its delete confirmation.
    using RowBody = std::function<void(const std::string& name, T& preset, bool labelResult)>;
    // The scrolling list region. True when a row changed the library: its box toggled, its Rename
    // pressed or its deletion confirmed.
    bool inspectList(L& library, const char* listId, const RowHook& afterLabel, const RowLabel& label = {},
                     const RowBody& body = {});
    // Opens the name popup in create mode: no selection, an empty field.
    void openCreatePopup();

private:
    bool namePopup(L& library, const T& presetTemplate);
    void loadLibrary(L& library) const;
    void saveLibrary(const L& library) const;
};

extern template class PresetLibraryInspector<PresetDrawCall, PresetDrawCallLibrary>;
extern template class PresetLibraryInspector<PresetLights, PresetLightsLibrary>;
extern template class PresetLibraryInspector<PresetMaterial, PresetMaterialLibrary>;
extern template class PresetLibraryInspector<PresetScene, PresetSceneLibrary>;

// The draw-call editor: the frame above, a prompt that starts a preset from a call picked in the
// render debugger, and a panel for the selected preset. Every change it makes to the library clears
// the library's material cache, so the next full sync evaluates the presets again.
class PresetDrawCallLibraryInspector : public PresetLibraryInspector<PresetDrawCall, PresetDrawCallLibrary> {
public:
    PresetDrawCallLibraryInspector();

    // The next list opens the name popup in create mode; the preset named there gets this key with
    // every comparison on. Uncollapses and focuses the host window named windowName, when it exists.
    void promptForNew(const DrawCallKey& key);
    // While a row is hovered: the place to mark in the game picture the draws the preset matches.
    // Nothing is marked yet.
    void highlightDrawCallIngame(const std::string& presetName, const PresetDrawCallLibrary& library,
                                 const TextureCache* textureCache);
    // The list and bottom bar with newPreset as the template; after a creation (or any other change
    // the bar reports) the template's key goes back to zero and its mask stays. The texture cache
    // (may be null) only goes to highlightDrawCallIngame.
    void inspectLibrary(PresetDrawCallLibrary& library, SDL_Window* window, const TextureCache* textureCache);
    // The selected preset's comparisons, their values, its material and the presets with an equal key.
    void inspectSelection(PresetDrawCallLibrary& library, const PresetMaterialLibrary& materials);

    char windowName[32] = "Draw call library";
    PresetDrawCall newPreset; // the template: enabled, zero key, every comparison on, no material
    bool promptNew = false;
    bool scrollToSelection = false;
};

// The lights editor: each preset is a collapsing section listing its lights, with buttons that add,
// copy and remove them; a light is the unit of selection and the panel edits one light. With the
// gizmo kit's frame open, an open section's lights get markers in the 3D view that a click selects,
// and the selected light gets a translation gizmo, its radii and, for a spot light, its cones.
class PresetLightsLibraryInspector : public PresetLibraryInspector<PresetLights, PresetLightsLibrary> {
public:
    // The list (the kit's sorting on around it), then the bottom bar with an enabled preset with no
    // lights as the template. The window is not used.
    void inspectLibrary(PresetLightsLibrary& library, SDL_Window* window);
    // The selected light's fields; nothing unless both names name a light of the library.
    void inspectSelection(PresetLightsLibrary& library);

    std::string selectedLightName; // within the preset named selectedPresetName
    bool lightPicked = false;      // selected by its marker: the panel skips the gizmo for one frame

private:
    void inspectLights(const std::string& presetName, PresetLights& preset);
};

// A name for a new light from `base` that none of `lights` has: a base that ends in digits counts up
// from there (lamp_99 gives lamp_100); otherwise, or when the count runs out of digits onto a taken
// name, the base with "_" and a number of at least three digits (lamp_000, lamp_001, ...).
std::string uniqueLightName(const std::string& base, const std::map<std::string, PresetLights::Light>& lights);

// A light made with "New##light" at `position`.
PresetLights::Light newPresetLight(const float3& position);

// One ring of a spot light's cone, drawn facing along the light's direction.
struct LightConeRing {
    float3 centre;
    float radius = 0.0f;
};
// The twenty rings of the cone of `cosine`, from the light's position out to 2.85 direction lengths.
std::vector<LightConeRing> lightConeRings(const interop::PointLight& light, float cosine);

// The material editor: the frame's list and a panel over the selected material's parameters, its
// lights preset and tints.
class PresetMaterialLibraryInspector : public PresetLibraryInspector<PresetMaterial, PresetMaterialLibrary> {
public:
    // True when a widget of the panel changed the selected material in this call. The draw-call
    // library's cached copies are the caller's to bring up to date.
    bool inspectSelection(PresetMaterialLibrary& library, const PresetLightsLibrary& lights);
};

// The scene editor: the frame's list and a panel over the selected scene's lighting and tone mapping.
class PresetSceneLibraryInspector : public PresetLibraryInspector<PresetScene, PresetSceneLibrary> {
public:
    void inspectSelection(PresetSceneLibrary& library);
};

} // namespace RE64
