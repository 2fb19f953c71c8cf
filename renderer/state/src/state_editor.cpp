// The state editor's frame: the overlay's frame around the "Game editor" window and the preset
// editors, picking on the game picture, and the hand-over of the edited settings once the overlay is
// released.
#include "re64/state/state_editor.hpp"

#include "state_editor_tabs.hpp"

#include "re64/tools/camera_controller.hpp"
#include "re64/tools/editor_gizmo_view.hpp"
#include "re64/frame/editor_host.hpp"
#include "re64/tools/editor_overlay.hpp"
#include "re64/common/emulation_switches.hpp"
#include "re64/state/preset_editors.hpp"
#include "re64/state/present_queue.hpp"
#include "re64/gpu/render_target.hpp"
#include "re64/frame/shared_queue_resources.hpp"
#include "re64/state/state.hpp"
#include "re64/common/user_configuration.hpp"
#include "re64/passes/vi_renderer.hpp"
#include "re64/frame/workload.hpp"

#include "gizmo/gizmo.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <mutex>

namespace RE64 {

float2 editorPickPoint(float2 mouse, const rhi::RenderViewport& viewport, const std::array<float, 2>& resolutionScale,
                       VI::Size framebufferSize) {
    const float halfWidth = viewport.width / 2.0f;
    const float halfHeight = viewport.height / 2.0f;
    const float halfFbWidth = float(framebufferSize.width) / 2.0f;
    const float halfFbHeight = float(framebufferSize.height) / 2.0f;
    const float x = ((mouse.x - (viewport.x + halfWidth)) / halfWidth) * (resolutionScale[0] / resolutionScale[1]) *
                        halfFbWidth +
                    halfFbWidth;
    const float y = ((mouse.y - (viewport.y + halfHeight)) / halfHeight) * halfFbHeight + halfFbHeight;
    return float2(x, y);
}

rhi::RenderSampleCounts editorSampleCounts(const rhi::RenderDevice& device, bool usesHDR) {
    return device.getSampleCountsSupported(RenderTarget::colorBufferFormat(usesHDR)) &
           device.getSampleCountsSupported(RenderTarget::depthBufferFormat());
}

std::vector<ReplacementDirectory> chooseReplacementDirectories(const std::function<std::filesystem::path()>& choose) {
    std::vector<ReplacementDirectory> chosen;
    for (std::filesystem::path path = choose(); !path.empty(); path = choose()) {
        chosen.push_back(ReplacementDirectory{path, std::string(), true});
    }
    return chosen;
}

namespace {

// Where the game picture lies on the swap chain, with the resolution scale it was made at; false
// without a picture.
bool editorPictureViewport(State& state, const UserConfiguration& user, rhi::RenderViewport& viewport,
                           std::array<float, 2>& scale) {
    if (state.external.swapChain == nullptr || state.external.sharedQueueResources == nullptr) {
        return false;
    }
    bool removeBlackBorders = false;
    {
        SharedQueueResources& shared = *state.external.sharedQueueResources;
        std::lock_guard lock(shared.configurationMutex);
        scale = shared.resolutionScale;
        removeBlackBorders = shared.enhancementConfig.removeBlackBorders;
    }
    rhi::RenderRect scissor;
    return VIRenderer::getViewportAndScissor(*state.external.swapChain, state.viHistory.top().vi, scale.data(),
                                             uint32_t(user.downsampleMultiplier), removeBlackBorders, viewport, scissor);
}

// A right click on the game picture (not on the overlay) picks the calls under it in the workload.
void pickUnderMouse(State& state, const UserConfiguration& user, Workload& workload) {
    std::array<float, 2> scale{};
    rhi::RenderViewport viewport;
    // Without a picture there is nothing to pick, and every size below would divide by zero.
    if (!editorPictureViewport(state, user, viewport, scale)) {
        return;
    }
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    state.debuggerInspector.rightClick(workload, editorPickPoint(float2(mouse.x, mouse.y), viewport, scale,
                                                                 state.viHistory.top().vi.fbSize()));
}

// The gizmo kit draws and picks over the game picture (the whole display without one) with the
// editors' camera; a mouse over an overlay window gives it no cursor ray.
void setGizmoView(State& state, const UserConfiguration& user, const Workload& workload) {
    const ImGuiIO& io = ImGui::GetIO();
    EditorGizmoScreen screen;
    screen.viewportSize = float2(io.DisplaySize.x, io.DisplaySize.y);
    std::array<float, 2> scale{};
    rhi::RenderViewport viewport;
    if (editorPictureViewport(state, user, viewport, scale)) {
        // The viewport is in the swap chain's pixels, the overlay's mouse in its own.
        const float sx = io.DisplayFramebufferScale.x > 0.0f ? io.DisplayFramebufferScale.x : 1.0f;
        const float sy = io.DisplayFramebufferScale.y > 0.0f ? io.DisplayFramebufferScale.y : 1.0f;
        screen.viewportOrigin = float2(viewport.x / sx, viewport.y / sy);
        screen.viewportSize = float2(viewport.width / sx, viewport.height / sy);
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const bool mouseOnPicture = ImGui::IsMousePosValid(&io.MousePos) && !io.WantCaptureMouse;
    screen.mouse = mouseOnPicture ? float2(io.MousePos.x, io.MousePos.y) : float2(nan, nan);
    setEditorGizmoView(gizmo::currentContext().frameData(), editorGizmoView(workload, state.debuggerInspector.camera),
                       screen);
}

// The mouse position and display size in whole pixels, truncated. Without a mouse position (outside
// the window) there is nothing to follow, and its stand-in value fits no integer.
void flyFreeCamera(State& state) {
    if (!ImGui::IsMousePosValid()) {
        return;
    }
    const ImGuiIO& io = ImGui::GetIO();
    const auto whole = [](float value) {
        return int32_t(std::clamp(value, float(INT32_MIN), 2147483520.0f)); // the largest float below 2^31
    };
    state.cameraController.moveCursor(state.debuggerInspector.camera, {whole(io.MousePos.x), whole(io.MousePos.y)},
                                      {whole(io.DisplaySize.x), whole(io.DisplaySize.y)});
}

void inspectDebuggerTab(State& state, Workload& workload, SDL_Window* window, bool selected) {
    if (!ImGui::BeginTabItem("Debugger", nullptr, selected ? ImGuiTabItemFlags_SetSelected : 0)) {
        return;
    }
    DrawCallKey createKey;
    bool createRequested = false;
    state.debuggerInspector.inspect(state.external.framebufferGraphicsWorker, state.viHistory.top().vi, workload,
                                    state.framebufferManager, state.replacementTextureCache, createKey,
                                    createRequested, window);
    if (createRequested) {
        state.drawCallPresetsInspector.promptForNew(createKey);
    }
    ImGui::EndTabItem();
}

// The render and present threads read the shared copies; only the changed ones are replaced.
void handOverChanges(State& state, UserConfiguration& user, const EditorChanges& changes) {
    SharedQueueResources* shared = state.external.sharedQueueResources;
    if (changes.user || changes.resolution) {
        state.configurationSaveRequested = true;
        user.validate();
        if (shared != nullptr) {
            std::lock_guard lock(shared->configurationMutex);
            shared->userConfig = user;
            shared->userConfigChanged = true;
            shared->discardFramebuffers = changes.resolution;
            shared->configurationApplied = false;
        }
    }
    if (changes.enhancement && shared != nullptr && state.external.enhancementConfig != nullptr) {
        std::lock_guard lock(shared->configurationMutex);
        shared->enhancementConfig = *state.external.enhancementConfig;
    }
    if (changes.emulator && shared != nullptr && state.external.emulatorConfig != nullptr) {
        std::lock_guard lock(shared->configurationMutex);
        shared->emulatorConfig = *state.external.emulatorConfig;
    }
}

void printRecovery(void*, const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
    std::fputc('\n', stderr);
}

// The "Game editor" window with its four tabs, then the preset editors' windows.
void drawEditorWindows(State& state, EditorOverlay& overlay, Workload& workload, bool selectDebugger,
                       EditorChanges& changes) {
    if (ImGui::Begin("Game editor")) {
        if (ImGui::BeginTabBar("##tabs")) {
            if (ImGui::BeginTabItem("Configuration")) {
                inspectConfigurationTab(state, overlay, changes);
                ImGui::EndTabItem();
            }
            if (ImGui::BeginTabItem("Textures")) {
                inspectTexturesTab(state);
                ImGui::EndTabItem();
            }
            inspectDebuggerTab(state, workload, overlay.overlayWindow(), selectDebugger);
            if (ImGui::BeginTabItem("Render")) {
                inspectRenderTab(state, overlay);
                ImGui::EndTabItem();
            }
            ImGui::EndTabBar();
        }
    }
    ImGui::End();
    inspectPresetEditors(state, overlay.overlayWindow());
}

} // namespace

void State::inspect() {
    if (external.presentQueue == nullptr || external.userConfig == nullptr) {
        return;
    }
    UserConfiguration& user = *external.userConfig;
    std::unique_lock inspectorLock(external.presentQueue->inspectorMutex);
    // With developer mode on but no overlay open there is nothing to draw into.
    EditorOverlay* overlay = dynamic_cast<EditorOverlay*>(external.presentQueue->inspector.get());
    if (overlay == nullptr) {
        return;
    }
    const uint32_t sampleCountBefore = user.msaaSampleCount();
    Workload& workload = currentWorkload();
    overlay->newFrame();

    EditorChanges changes;
    try {
        // A reopened overlay starts with the game's own camera.
        if (editorHost != nullptr && editorHost->takeInspectorOpened()) {
            debuggerInspector.camera.enabled = false;
        }
        if (debuggerInspector.camera.enabled) {
            flyFreeCamera(*this);
        }
        if (ImGui::IsMouseClicked(ImGuiMouseButton_Right, false) && !ImGui::GetIO().WantCaptureMouse) {
            pickUnderMouse(*this, user, workload);
        }
        setGizmoView(*this, user, workload);
        const bool selectDebugger = debuggerInspector.checkPopup(workload);
        drawEditorWindows(*this, *overlay, workload, selectDebugger, changes);
    } catch (...) {
        // The overlay's frame must still end, or the present thread would wait for it for ever.
        ImGui::ErrorCheckEndFrameRecover(&printRecovery);
        overlay->endFrame();
        throw;
    }
    overlay->endFrame();
    inspectorLock.unlock();

    // Also after a collapsed window: the list may have been open when it collapsed.
    if (user.msaaSampleCount() != sampleCountBefore && editorHost != nullptr) {
        editorHost->updateMultisampling();
    }
    handOverChanges(*this, user, changes);
}

} // namespace RE64
