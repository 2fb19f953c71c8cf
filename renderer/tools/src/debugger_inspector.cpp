#include "re64/tools/debugger_inspector.hpp"

#include "re64/tools/debugger_call_details.hpp"

#include "debugger_panels.hpp"

#include "re64/common/color_converter.hpp"
#include "re64/frame/game_frame.hpp"
#include "re64/hle/transform_group.hpp"
#include "re64/frame/workload.hpp"

#include <SDL2/SDL_scancode.h>
#include <imgui.h>

#include <string>

namespace RE64 {

const uint32_t HoverHighlightColor = ColorConverter::RGBA32::toRGBA({1.0f, 0.0f, 1.0f, 0.5f});
const uint32_t NativeSamplerNoneColor = ColorConverter::RGBA32::toRGBA({0.75f, 0.25f, 0.25f, 0.5f});
const uint32_t NativeSamplerAnyColor = ColorConverter::RGBA32::toRGBA({0.25f, 0.25f, 0.75f, 0.5f});
const uint32_t NativeSamplerAllColor = ColorConverter::RGBA32::toRGBA({0.25f, 0.75f, 0.25f, 0.5f});
const uint32_t NativeSamplerIgnoredColor = ColorConverter::RGBA32::toRGBA({0.25f, 0.25f, 0.25f, 0.5f});
const uint32_t MatrixGroupIgnoredColor = ColorConverter::RGBA32::toRGBA({0.25f, 0.25f, 0.25f, 0.5f});

bool operator<(const DebuggerInspector::CallIndices& a, const DebuggerInspector::CallIndices& b) {
    if (a.fbPairIndex != b.fbPairIndex) {
        return a.fbPairIndex < b.fbPairIndex;
    }
    if (a.projectionIndex != b.projectionIndex) {
        return a.projectionIndex < b.projectionIndex;
    }
    return a.callIndex < b.callIndex;
}

namespace {

uint32_t nativeSamplerColor(const DrawData& data, const DrawCall& call) {
    if (call.tileCount == 0) {
        return NativeSamplerIgnoredColor;
    }
    uint32_t native = 0;
    for (uint32_t t = 0; t < call.tileCount; ++t) {
        const uint64_t index = uint64_t(call.tileIndex) + t;
        if (index < data.rdpTiles.size() && data.rdpTiles[index].nativeSampler != 0) {
            ++native;
        }
    }
    if (native == call.tileCount) {
        return NativeSamplerAllColor;
    }
    return native > 0 ? NativeSamplerAnyColor : NativeSamplerNoneColor;
}

// The same group id, or the same matrix for automatic groups, gives the same colour every frame.
uint32_t transformGroupColor(const DrawData& data, const DrawCall& call) {
    const TransformGroup* group = worldTransformGroup(data, call.minWorldIndex);
    if (group == nullptr || group->matrixId == 0) {
        return MatrixGroupIgnoredColor;
    }
    const bool automatic = group->matrixId == TransformGroup::NoGroup;
    uint32_t seed = automatic ? uint32_t(call.minWorldIndex) : group->matrixId;
    const float r1 = pseudoRandom(seed);
    const float r2 = pseudoRandom(seed);
    const float4 color = automatic ? MatrixGroupAutoColorBase + float4(0.0f, 0.25f * r2, 0.75f * r1, 0.0f)
                                   : MatrixGroupAssignedColorBase + float4(0.75f * r2, 0.25f * r1, 0.0f, 0.0f);
    return ColorConverter::RGBA32::toRGBA(color);
}

} // namespace

DebuggerInspector::FrameStats DebuggerInspector::colorDrawCalls(Workload& workload) {
    FrameStats stats;
    stats.framebufferPairs = workload.fbPairCount;
    const DrawData& data = workload.drawData;
    for (uint32_t i = 0; i < workload.fbPairCount; ++i) {
        FramebufferPair& pair = workload.fbPairs[i];
        if (int64_t(i) == renderer.framebufferIndex) {
            renderer.framebufferAddress = renderer.framebufferDepth ? pair.depthAddress : pair.colorAddress;
        }
        if (i + 1 == workload.fbPairCount || pair.syncRegionsTMEM) {
            ++stats.rdramSyncs;
        }
        for (uint32_t j = 0; j < pair.projectionCount; ++j) {
            Projection& projection = pair.projections[j];
            stats.drawCalls += projection.gameCallCount;
            for (uint32_t k = 0; k < projection.gameCallCount; ++k) {
                GameCall& call = projection.gameCalls[k];
                stats.triangles += call.callDesc.triangleCount;
                if (hoveredCall.has_value() && *hoveredCall == CallIndices{i, j, k}) {
                    continue;
                }
                if (viewNativeSamplers) {
                    call.highlightColor = nativeSamplerColor(data, call.callDesc);
                } else if (viewTransformGroups && projection.usesViewport()) {
                    call.highlightColor = transformGroupColor(data, call.callDesc);
                } else {
                    call.highlightColor = 0;
                }
            }
        }
    }
    return stats;
}

void DebuggerInspector::enableFreeCamera(const Workload& workload, uint32_t fbPairIndex, uint32_t projectionIndex) {
    const uint32_t t = workload.fbPairs[fbPairIndex].projections[projectionIndex].transformIndex;
    const DrawData& data = workload.drawData;
    camera.enabled = true;
    camera.sceneIndex = 0;
    camera.viewMatrix = fromInterop(data.viewTransforms.at(t));
    camera.invViewMatrix = inverse(camera.viewMatrix);
    camera.projMatrix = fromInterop(data.projTransforms.at(t));
    camera.nearPlane = nearPlaneFromProj(camera.projMatrix);
    camera.farPlane = farPlaneFromProj(camera.projMatrix);
    camera.fovRadians = fovFromProj(camera.projMatrix);
}

std::string DebuggerInspector::framebufferPairName(const Workload&, uint32_t fbPairIndex) const {
    return "Framebuffers #" + std::to_string(fbPairIndex);
}

std::string DebuggerInspector::projectionName(const Workload& workload, uint32_t fbPairIndex,
                                              uint32_t projectionIndex) const {
    const char* type = "Unknown";
    switch (workload.fbPairs[fbPairIndex].projections[projectionIndex].type) {
    case Projection::Type::Perspective:
        type = "Perspective";
        break;
    case Projection::Type::Orthographic:
        type = "Orthographic";
        break;
    case Projection::Type::Rectangle:
        type = "Rectangle";
        break;
    case Projection::Type::Triangle:
        type = "Triangle";
        break;
    default:
        break;
    }
    return std::string(type) + " #" + std::to_string(projectionIndex);
}

void DebuggerInspector::highlightDrawCall(Workload& workload, const CallIndices& call) const {
    workload.fbPairs[call.fbPairIndex].projections[call.projectionIndex].gameCalls[call.callIndex].highlightColor =
        HoverHighlightColor;
}

void DebuggerInspector::inspect(RenderWorker*, const VI& vi, Workload& workload, FramebufferManager& framebufferManager,
                                TextureCache* textureCache, DrawCallKey& createKey, bool& createRequested, SDL_Window*) {
    createRequested = false;
    ImGui::BeginChild("##debugger", ImVec2(0, 0));
    drawControls(workload);

    const FrameStats stats = colorDrawCalls(workload);
    ImGui::Text("Frame stats");
    ImGui::Text("Draw calls: %u", stats.drawCalls);
    ImGui::Text("Triangles: %u", stats.triangles);
    ImGui::Text("Framebuffer Pairs: %u", stats.framebufferPairs);
    ImGui::Text("RDRAM Synchronizations: %u", stats.rdramSyncs);
    ImGui::NewLine();

    drawFreeCameraCheckbox(workload);
    if (ImGui::CollapsingHeader("VI")) {
        drawDebuggerVI(vi);
    }
    if (!workload.commandWarnings.empty()) {
        drawWarnings(workload);
    }
    if (!workload.spriteCommands.empty()) {
        drawSpriteCommands(workload);
    }
    drawDebuggerTables(workload);
    ImGui::NewLine();
    drawTree(workload, DebuggerCallTools{framebufferManager, textureCache, createKey, createRequested});
    ImGui::EndChild();
    jumpToSelection = false;
}

void DebuggerInspector::drawControls(const Workload& workload) {
    // F4 reaches the overlay only: its event filter keeps the key from the application's shortcuts.
    if (ImGui::Button(paused ? "Resume (F4)" : "Pause (F4)") || ImGui::IsKeyPressed(SDL_SCANCODE_F4, true)) {
        paused = !paused;
    }

    const int lastPair = int(workload.fbPairCount) - 1;
    ImGui::SliderInt("View Framebuffer", &renderer.framebufferIndex, -1, lastPair, "%d");
    if (renderer.framebufferIndex > lastPair) {
        renderer.framebufferIndex = lastPair;
    }
    ImGui::SameLine();
    ImGui::BeginDisabled(renderer.framebufferIndex < 0);
    ImGui::Checkbox("View Depth Buffer", &renderer.framebufferDepth);
    ImGui::EndDisabled();

    // The count itself is allowed: every call drawn, one past the last index.
    const int callCount = int(workload.drawCallCount);
    ImGui::SliderInt("View Draw Call", &renderer.drawCallIndex, -1, callCount, "%d");
    if (renderer.drawCallIndex > callCount) {
        renderer.drawCallIndex = callCount;
    }
    ImGui::SliderFloat("Interpolation Weight", &interpolationWeight, 0.0f, 1.0f, "%.3f");
    ImGui::Checkbox("View Transform Groups", &viewTransformGroups);
    ImGui::Checkbox("View Native Samplers", &viewNativeSamplers);
    ImGui::NewLine();
}

void DebuggerInspector::drawFreeCameraCheckbox(const Workload& workload) {
    if (!ImGui::Checkbox("Free Camera Enabled", &camera.enabled) || !camera.enabled) {
        return;
    }
    // Each pair with a perspective projection takes the camera again: the last such pair's wins.
    for (uint32_t i = 0; i < workload.fbPairCount; ++i) {
        const FramebufferPair& pair = workload.fbPairs[i];
        for (uint32_t j = 0; j < pair.projectionCount; ++j) {
            if (pair.projections[j].type == Projection::Type::Perspective) {
                enableFreeCamera(workload, i, j);
                break;
            }
        }
    }
}

} // namespace RE64
