// The state editor's "Configuration" tab: the persistent user configuration and the two switch sets
// that live for one run. Edits change the application's copies at once; the frame's change flags
// decide what is handed over to the render and present threads when the frame closes.
#include "state_editor_tabs.hpp"

#include "re64/tools/editor_overlay.hpp"
#include "re64/common/emulation_switches.hpp"
#include "re64/gpu/shader_library.hpp"
#include "re64/state/state.hpp"
#include "re64/state/state_editor.hpp"
#include "re64/common/user_configuration.hpp"

#include <imgui.h>

#include <array>
#include <cstring>

namespace RE64 {

namespace {

using Config = UserConfiguration;

constexpr const char* RestartNotice = "You must restart the application for this change to be applied.";

constexpr std::array<const char*, 4> GraphicsAPILabels{"D3D12", "Vulkan", "Metal", "Automatic"};
constexpr std::array<const char*, 3> ResolutionLabels{"Original", "Window Integer Scale", "Manual"};
constexpr std::array<const char*, 4> AntialiasingLabels{"None", "MSAA 2X", "MSAA 4X", "MSAA 8X"};
constexpr std::array<const char*, 3> FilteringLabels{"Nearest", "Linear", "Pixel Scaling"};
constexpr std::array<const char*, 3> AspectRatioLabels{"Original", "Expand", "Manual"};
constexpr std::array<const char*, 3> Upscale2DLabels{"Original", "Scaled Only", "All"};
constexpr std::array<const char*, 3> RefreshRateLabels{"Original", "Display", "Manual"};
constexpr std::array<const char*, 3> ColorFormatLabels{"Standard", "High", "Automatic"};
constexpr std::array<const char*, 3> HardwareResolveLabels{"Disabled", "Enabled", "Automatic"};

// No InternalColorFormat value: the first frame that shows the tab takes the configured format, the
// one this run renders with.
constexpr int32_t NoColorFormat = 3;

void sectionTitle(const char* title) {
    ImGui::NewLine();
    ImGui::Separator();
    ImGui::TextUnformatted(title);
    ImGui::Separator();
}

// A combo over an enumeration's values in order; a value out of range shows an empty preview.
template <typename Enum, size_t N>
bool enumCombo(const char* label, Enum& value, const std::array<const char*, N>& items) {
    int index = int(value);
    if (!ImGui::Combo(label, &index, items.data(), int(N))) {
        return false;
    }
    value = Enum(index);
    return true;
}

bool inputDouble(const char* label, double& value) { return ImGui::InputDouble(label, &value, 0.0, 0.0, "%.6f"); }

bool inputInt(const char* label, int32_t& value) {
    int edited = value;
    const bool changed = ImGui::InputInt(label, &edited, 1, 100);
    value = edited;
    return changed;
}

// Only counts both render-target formats support are offered, and none without sample locations
// (the raster shaders place their samples themselves).
bool antialiasingList(const State& state, Config& user) {
    const rhi::RenderDevice* device = state.external.device;
    const bool sampleLocations = device != nullptr && device->getCapabilities().sampleLocations;
    const bool usesHDR = state.external.shaderLibrary != nullptr && state.external.shaderLibrary->usesHDR;
    const rhi::RenderSampleCounts supported = device != nullptr ? editorSampleCounts(*device, usesHDR) : 0;
    const int current = int(user.antialiasing);
    const char* preview = current >= 0 && current < int(AntialiasingLabels.size()) ? AntialiasingLabels[current] : "";
    bool changed = false;
    ImGui::BeginDisabled(!sampleLocations);
    if (ImGui::BeginCombo("Antialiasing", preview)) {
        for (int level = 0; level < int(AntialiasingLabels.size()); ++level) {
            if ((supported & Config::msaaSampleCount(Config::Antialiasing(level))) == 0) {
                continue;
            }
            const bool selected = level == current;
            if (ImGui::Selectable(AntialiasingLabels[level], selected)) {
                user.antialiasing = Config::Antialiasing(level);
                changed = true;
            }
            if (selected) {
                ImGui::SetItemDefaultFocus();
            }
        }
        ImGui::EndCombo();
    }
    ImGui::EndDisabled();
    return changed;
}

void userSection(State& state, const EditorOverlay& overlay, EditorChanges& changes) {
    static int32_t configColorFormat = NoColorFormat;
    Config& user = *state.external.userConfig;
    if (configColorFormat == NoColorFormat) {
        configColorFormat = int32_t(user.internalColorFormat);
    }
    sectionTitle("User Configuration (persistent)");

    changes.user |= enumCombo("Graphics API", user.graphicsAPI, GraphicsAPILabels);
    if (!Config::isGraphicsAPISupported(user.graphicsAPI)) {
        ImGui::TextUnformatted("This API is not available on this platform!");
    } else if (Config::resolveGraphicsAPI(user.graphicsAPI) != overlay.overlayGraphicsAPI()) {
        ImGui::TextUnformatted(RestartNotice);
    }

    changes.resolution |= enumCombo("Resolution Mode", user.resolution, ResolutionLabels);
    if (user.resolution == Config::Resolution::Manual) {
        changes.resolution |= inputDouble("Resolution Multiplier", user.resolutionMultiplier);
    }
    changes.user |= inputInt("Downsample Multiplier", user.downsampleMultiplier);
    changes.user |= antialiasingList(state, user);
    changes.user |= enumCombo("Filtering", user.filtering, FilteringLabels);
    changes.resolution |= enumCombo("Aspect Ratio Mode", user.aspectRatio, AspectRatioLabels);
    if (user.aspectRatio == Config::AspectRatio::Manual) {
        changes.resolution |= inputDouble("Aspect Ratio", user.aspectTarget);
    }
    changes.user |= enumCombo("Extended GBI Aspect Ratio Mode", user.extAspectRatio, AspectRatioLabels);
    if (user.extAspectRatio == Config::AspectRatio::Manual) {
        changes.user |= inputDouble("Extended GBI Aspect Ratio", user.extAspectTarget);
    }
    changes.user |= enumCombo("Upscale 2D Mode", user.upscale2D, Upscale2DLabels);
    changes.user |= enumCombo("Refresh Rate Mode", user.refreshRate, RefreshRateLabels);
    if (user.refreshRate == Config::RefreshRate::Manual) {
        changes.user |= inputInt("Refresh Rate Target", user.refreshRateTarget);
    }
    changes.user |= enumCombo("Color Format", user.internalColorFormat, ColorFormatLabels);
    if (int32_t(user.internalColorFormat) != configColorFormat) {
        ImGui::TextUnformatted(RestartNotice);
    }
    if (enumCombo("Hardware Resolve", user.hardwareResolve, HardwareResolveLabels)) {
        changes.user = true;
        if (state.external.shaderLibrary != nullptr) {
            state.external.shaderLibrary->usesHardwareResolve = user.hardwareResolve != Config::HardwareResolve::Disabled;
        }
    }
    changes.user |= ImGui::Checkbox("Three-Point Filtering", &user.threePointFiltering);
    changes.user |= ImGui::Checkbox("High Performance State", &user.idleWorkActive);
}

// Switches of one group are indented under its text; the table lists a group's rows together.
template <typename Configuration, size_t N, typename Row>
void switchGroups(const std::array<SwitchField<Configuration>, N>& switches, Row row) {
    const char* group = nullptr;
    for (const SwitchField<Configuration>& field : switches) {
        if (group == nullptr || std::strcmp(group, field.section) != 0) {
            if (group != nullptr) {
                ImGui::Unindent();
            }
            group = field.section;
            ImGui::TextUnformatted(group);
            ImGui::Indent();
        }
        row(field);
    }
    if (group != nullptr) {
        ImGui::Unindent();
    }
}

void emulatorSection(EmulatorConfiguration& emulator, EditorChanges& changes) {
    sectionTitle(EmulatorConfigurationHeading);
    switchGroups(EmulatorSwitches, [&](const SwitchField<EmulatorConfiguration>& field) {
        changes.emulator |= ImGui::Checkbox(field.label, &(emulator.*field.flag));
    });
}

// The switches the render and present threads need at once; the others reach them with the next of these.
bool handedOverAtOnce(bool EnhancementConfiguration::*flag) {
    return flag == &EnhancementConfiguration::removeBlackBorders || flag == &EnhancementConfiguration::fixRectLR ||
           flag == &EnhancementConfiguration::scaleLOD;
}

void enhancementSection(EnhancementConfiguration& enhancement, EditorChanges& changes) {
    sectionTitle(EnhancementConfigurationHeading);
    switchGroups(EnhancementSwitches, [&](const SwitchField<EnhancementConfiguration>& field) {
        if (field.flag == nullptr) {
            changes.enhancement |= enumCombo(field.label, enhancement.presentationMode, PresentationModeLabels);
            return;
        }
        const bool changed = ImGui::Checkbox(field.label, &(enhancement.*field.flag));
        changes.enhancement |= changed && handedOverAtOnce(field.flag);
    });
}

} // namespace

void inspectConfigurationTab(State& state, const EditorOverlay& overlay, EditorChanges& changes) {
    userSection(state, overlay, changes);
    if (state.external.emulatorConfig != nullptr) {
        emulatorSection(*state.external.emulatorConfig, changes);
    }
    if (state.external.enhancementConfig != nullptr) {
        enhancementSection(*state.external.enhancementConfig, changes);
    }
}

} // namespace RE64
