// The render debugger's tree: framebuffer pairs, their framebuffer operations, projections and game
// calls, opened at the selection for one frame when a jump was asked for.
#include "re64/tools/debugger_inspector.hpp"

#include "re64/tools/debugger_call_details.hpp"

#include "re64/frame/game_frame.hpp"
#include "re64/gbi/transform_group_text.hpp"
#include "re64/frame/workload.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace RE64 {

namespace {

void namedLine(const char* label, const std::string& name) {
    ImGui::Text("%s", label);
    ImGui::SameLine();
    ImGui::Text("%s", name.c_str());
}

void drawOperation(const FramebufferOperation& operation) {
    switch (operation.type) {
    case FramebufferOperation::Type::WriteChanges:
        ImGui::Text("WriteChanges");
        ImGui::Text("Address: 0x%08X", operation.writeChanges.address);
        ImGui::Text("Tile ID: %lu", static_cast<unsigned long>(operation.writeChanges.id));
        break;
    case FramebufferOperation::Type::CreateTileCopy: {
        const auto& copy = operation.createTileCopy;
        ImGui::Text("CreateTileCopy");
        ImGui::Text("Address (Operation): 0x%08X", copy.address);
        ImGui::Text("Tile ID: %lu", static_cast<unsigned long>(copy.id));
        ImGui::Text("Address (Tile): 0x%08X", copy.tile.address);
        ImGui::Text("Left: %u", copy.tile.left);
        ImGui::Text("Top: %u", copy.tile.top);
        ImGui::Text("Right: %u", copy.tile.right);
        ImGui::Text("Bottom: %u", copy.tile.bottom);
        namedLine("Pixel Size:", debuggerSizeName(copy.tile.siz));
        namedLine("Pixel Format:", debuggerFormatName(copy.tile.fmt));
        break;
    }
    case FramebufferOperation::Type::ReinterpretTile: {
        const auto& r = operation.reinterpretTile;
        ImGui::Text("ReinterpretTile");
        ImGui::Text("Source Tile ID: %lu", static_cast<unsigned long>(r.srcId));
        namedLine("Source Pixel Size:", debuggerSizeName(r.srcSiz));
        namedLine("Source Pixel Format:", debuggerFormatName(r.srcFmt));
        ImGui::Text("Destination Tile ID: %lu", static_cast<unsigned long>(r.dstId));
        namedLine("Destination Pixel Size:", debuggerSizeName(r.dstSiz));
        namedLine("Destination Pixel Format:", debuggerFormatName(r.dstFmt));
        ImGui::Text("UL Scale S: %d", int(r.ulScaleS));
        ImGui::Text("UL Scale T: %d", int(r.ulScaleT));
        ImGui::Text("Texel Shift: %u %u", r.texelShift[0], r.texelShift[1]);
        ImGui::Text("Texel Mask: 0x%X 0x%X", r.texelMask[0], r.texelMask[1]);
        ImGui::Text("TLUT Hash: 0x%016lx", static_cast<unsigned long>(r.tlutHash));
        break;
    }
    default:
        ImGui::Text("Unknown");
        break;
    }
}

void drawOperations(const std::vector<FramebufferOperation>& operations, int scope, const char* label) {
    if (operations.empty()) {
        return;
    }
    ImGui::PushID(scope);
    if (ImGui::TreeNode(label)) {
        ImGui::Indent();
        for (size_t o = 0; o < operations.size(); ++o) {
            if (ImGui::TreeNode(("Operation #" + std::to_string(o)).c_str())) {
                ImGui::Indent();
                drawOperation(operations[o]);
                ImGui::Unindent();
                ImGui::TreePop();
            }
        }
        ImGui::Unindent();
        ImGui::TreePop();
    }
    ImGui::PopID();
}

void drawMatrix(const char* heading, const std::vector<interop::float4x4>& matrices, uint32_t index) {
    ImGui::Text("%s", heading);
    ImGui::Indent();
    if (index < matrices.size()) {
        const float* m = matrices[index].m;
        for (int row = 0; row < 4; ++row) {
            ImGui::Text("%f %f %f %f", m[row * 4], m[row * 4 + 1], m[row * 4 + 2], m[row * 4 + 3]);
        }
    }
    ImGui::Unindent();
    ImGui::NewLine();
}

// What a projection through a viewport shows of its transform: the viewport with its rectangle in
// quarter pixels, the matrix group and the three matrices.
void drawViewport(const DrawData& data, uint32_t t) {
    if (t < data.viewports.size() && t < data.clipRatios.size()) {
        const float3& s = data.viewports[t].scale;
        const float3& tr = data.viewports[t].translate;
        const std::array<int16_t, 4>& c = data.clipRatios[t];
        const int32_t x0 = int32_t(std::lround(4.0f * (tr.x - c[0] * s.x)));
        const int32_t y0 = int32_t(std::lround(4.0f * (tr.y - c[1] * s.y)));
        const int32_t x1 = int32_t(std::lround(4.0f * (tr.x - c[2] * s.x)));
        const int32_t y1 = int32_t(std::lround(4.0f * (tr.y - c[3] * s.y)));
        const FixedRect rect(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1));
        ImGui::NewLine();
        ImGui::Text("Viewport Scale: %f %f %f", s.x, s.y, s.z);
        ImGui::Text("Viewport Translate: %f %f %f", tr.x, tr.y, tr.z);
        ImGui::Text("Viewport Clip Ratios: %d %d %d %d", c[0], c[1], c[2], c[3]);
        ImGui::Text("Viewport Rect: %d %d %d %d", rect.ulx, rect.uly, rect.lrx, rect.lry);
    }
    ImGui::NewLine();
    ImGui::Text("Matrix group:");
    ImGui::Indent();
    if (const TransformGroup* group = projectionTransformGroup(data, t)) {
        ImGui::Text("%s", transformGroupText(*group).c_str());
    }
    ImGui::Unindent();
    drawMatrix("View (estimate):", data.viewTransforms, t);
    drawMatrix("Projection (estimate):", data.projTransforms, t);
    drawMatrix("Merged projection (RSP):", data.viewProjTransforms, t);
    ImGui::NewLine();
}

} // namespace

void DebuggerInspector::highlightProjection(Workload& workload, uint32_t pairIndex, uint32_t projectionIndex) const {
    const Projection& projection = workload.fbPairs[pairIndex].projections[projectionIndex];
    for (uint32_t k = 0; k < projection.gameCallCount; ++k) {
        highlightDrawCall(workload, {pairIndex, projectionIndex, k});
    }
}

void DebuggerInspector::highlightPair(Workload& workload, uint32_t pairIndex) const {
    for (uint32_t j = 0; j < workload.fbPairs[pairIndex].projectionCount; ++j) {
        highlightProjection(workload, pairIndex, j);
    }
}

void DebuggerInspector::drawTree(Workload& workload, const DebuggerCallTools& tools) {
    for (uint32_t i = 0; i < workload.fbPairCount; ++i) {
        ImGui::PushID(int(i));
        drawPair(workload, i, tools);
        ImGui::PopID();
    }
}

void DebuggerInspector::drawPair(Workload& workload, uint32_t i, const DebuggerCallTools& tools) {
    FramebufferPair& pair = workload.fbPairs[i];
    const bool targetPair = jumpToSelection && i == selectedCall.fbPairIndex;
    if (jumpToSelection) {
        ImGui::SetNextItemOpen(targetPair);
    }
    const bool open = ImGui::CollapsingHeader(framebufferPairName(workload, i).c_str());
    const bool pairHovered = ImGui::IsItemHovered();
    if (!open) {
        if (pairHovered) {
            highlightPair(workload, i);
        }
        return;
    }

    ImGui::Indent();
    ImGui::Text("Display List Address: 0x%08X", pair.displayListAddress);
    ImGui::Text("Display List Counter: %lu", static_cast<unsigned long>(pair.displayListCounter));
    ImGui::Text("Flush Reason:");
    ImGui::SameLine();
    ImGui::Text("%s", FramebufferPair::flushReasonText(pair.flushReason));
    ImGui::NewLine();
    ImGui::Text("Color:");
    ImGui::Indent();
    ImGui::Text("Address: %u / 0x%X", pair.colorAddress, pair.colorAddress);
    namedLine("Color format:", debuggerFormatName(pair.colorFmt));
    namedLine("Pixel size:", debuggerSizeName(pair.colorSiz));
    ImGui::Text("Width: %u", unsigned(pair.colorWidth));
    ImGui::Unindent();
    ImGui::Text("Depth:");
    ImGui::Indent();
    ImGui::Text("Address: %u / 0x%X", pair.depthAddress, pair.depthAddress);
    ImGui::Text("Read: %d", int(pair.depthRead));
    ImGui::Text("Write: %d", int(pair.depthWrite));
    ImGui::Unindent();
    const FixedRect& color = pair.drawColorRect;
    const FixedRect& depth = pair.drawDepthRect;
    ImGui::Text("Draw Color Area: %d %d %d %d", color.ulx, color.uly, color.lrx, color.lry);
    ImGui::Text("Draw Depth Area: %d %d %d %d", depth.ulx, depth.uly, depth.lrx, depth.lry);
    ImGui::Unindent();
    ImGui::NewLine();

    drawOperations(pair.startOperations, 0, "Framebuffer Operations(Start)");
    drawOperations(pair.endOperations, 1, "Framebuffer Operations(End)");

    ImGui::Indent();
    for (uint32_t j = 0; j < pair.projectionCount; ++j) {
        ImGui::PushID(int(j));
        const Projection& projection = pair.projections[j];
        const bool targetProjection = targetPair && j == selectedCall.projectionIndex;
        if (jumpToSelection) {
            ImGui::SetNextItemOpen(j == selectedCall.projectionIndex);
        }
        const bool projectionOpen = ImGui::CollapsingHeader(projectionName(workload, i, j).c_str());
        const bool projectionHovered = pairHovered || ImGui::IsItemHovered();
        if (!projectionOpen) {
            if (projectionHovered) {
                highlightProjection(workload, i, j);
            }
            ImGui::PopID();
            continue;
        }
        ImGui::Indent();
        // The projection's scissor is the union of its calls' drawn rectangles.
        const FixedRect& scissor = projection.rect;
        ImGui::Text("Scissor: %d %d %d %d", scissor.ulx, scissor.uly, scissor.lrx, scissor.lry);
        ImGui::NewLine();
        if (projection.usesViewport()) {
            drawViewport(workload.drawData, projection.transformIndex);
        }
        for (uint32_t k = 0; k < projection.gameCallCount; ++k) {
            ImGui::PushID(int(k));
            if (jumpToSelection) {
                ImGui::SetNextItemOpen(targetProjection && k == selectedCall.callIndex);
            }
            const bool callOpen = ImGui::CollapsingHeader(("Call #" + std::to_string(k)).c_str());
            if (jumpToSelection && targetProjection && k == selectedCall.callIndex) {
                ImGui::SetScrollHereY(0.0f);
            }
            if (projectionHovered || ImGui::IsItemHovered()) {
                highlightDrawCall(workload, {i, j, k});
            }
            if (callOpen) {
                drawDebuggerCallDetails(*this, workload, {i, j, k}, tools);
            }
            ImGui::PopID();
        }
        ImGui::Unindent();
        ImGui::PopID();
    }
    ImGui::Unindent();
}

} // namespace RE64
