// The body of an open game call in the render debugger's tree, first half: the preset button, the
// changed attributes, the geometry, the load operations and the texture tiles.
#include "re64/tools/debugger_call_details.hpp"

#include "re64/frame/draw_call_key.hpp"
#include "re64/tools/file_dialog.hpp"
#include "re64/frame/framebuffer_manager.hpp"
#include "re64/frame/game_frame.hpp"
#include "re64/textures/texture_cache.hpp"
#include "re64/gbi/transform_group_text.hpp"
#include "re64/frame/workload.hpp"

#include <imgui.h>

#include <string>
#include <vector>

namespace RE64 {

namespace {

// An element of a workload list, or zero past its end: a call's ranges are the renderer's own, but
// the panel must not read out of bounds when one is short.
template <typename T> T listed(const std::vector<T>& list, size_t index) {
    return index < list.size() ? list[index] : T{};
}

void callNamedLine(const char* label, const std::string& name) {
    ImGui::Text("%s", label);
    ImGui::SameLine();
    ImGui::Text("%s", name.c_str());
}

std::string addressingName(uint32_t mode) {
    switch (mode) {
    case 0: return "G_TX_WRAP";
    case 1: return "G_TX_MIRROR";
    case 2: return "G_TX_CLAMP";
    case 3: return "G_TX_MIRROR | G_TX_CLAMP";
    default: return "Unknown (" + std::to_string(mode) + ")";
    }
}

void quarterLine(const char* format, uint32_t value) { ImGui::Text(format, value, value / 4.0f); }

// The addressing, mask, shift and coordinate lines of a tile descriptor.
void tileAddressingLines(const LoadTile& tile) {
    callNamedLine("Addressing S", addressingName(tile.cms));
    callNamedLine("Addressing T", addressingName(tile.cmt));
    ImGui::Text("Mask S %u", unsigned(tile.masks));
    ImGui::Text("Mask T %u", unsigned(tile.maskt));
    ImGui::Text("Shift S %u", unsigned(tile.shifts));
    ImGui::Text("Shift T %u", unsigned(tile.shiftt));
    quarterLine("Upper left S %u (%0.2f)", tile.uls);
    quarterLine("Upper left T %u (%0.2f)", tile.ult);
    quarterLine("Lower right S %u (%0.2f)", tile.lrs);
    quarterLine("Lower right T %u (%0.2f)", tile.lrt);
}

void tileFormatLines(const LoadTile& tile) {
    callNamedLine("Color format:", debuggerFormatName(tile.fmt));
    callNamedLine("Pixel size:", debuggerSizeName(tile.siz));
    ImGui::Text("Line %u", unsigned(tile.line));
    ImGui::Text("TMEM %u", unsigned(tile.tmem));
    ImGui::Text("Palette %u", unsigned(tile.palette));
}

void createDrawCallMod(const Workload& workload, const GameCall& call, const DebuggerCallTools& tools) {
    // The frame state's own key, so a preset made from a call matches that call: tile copies, whose
    // ids change every frame, leave their slot empty.
    tools.createKey = DrawCallKey::fromDrawCall(call.callDesc, workload.drawData);
    tools.createRequested = true;
}

void changedAttributes(const DrawCall& call) {
    const DrawStatus status(call.drawStatus);
    if (!status.isChanged()) {
        return;
    }
    ImGui::Text("Draw Attributes Changed");
    ImGui::Indent();
    for (uint32_t a = 0; a < uint32_t(DrawAttribute::Count); ++a) {
        if (status.isChanged(DrawAttribute(a))) {
            ImGui::Text("%s", DrawCall::attributeName(DrawAttribute(a)));
        }
    }
    ImGui::Unindent();
}

void rectangleLines(const DrawCall& call) {
    const FixedRect& r = call.rect;
    ImGui::NewLine();
    ImGui::Text("Rect: %d %d %d %d (%0.2f %0.2f %0.2f %0.2f)", r.ulx, r.uly, r.lrx, r.lry, r.ulx / 4.0f,
                r.uly / 4.0f, r.lrx / 4.0f, r.lry / 4.0f);
    // The steps widened with their sign, shown as the unsigned words they become.
    ImGui::Text("Dsdx: %u (%0.6f)", uint32_t(int32_t(call.rectDsdx)), call.rectDsdx / 1024.0f);
    ImGui::Text("Dtdy: %u (%0.6f)", uint32_t(int32_t(call.rectDtdy)), call.rectDtdy / 1024.0f);
}

void vertexContents(const DrawData& d, const GameCall& call) {
    if (!ImGui::TreeNode("Vertex contents")) {
        return;
    }
    ImGui::Indent();
    const uint32_t end = call.faceIndicesStart + 3 * call.callDesc.triangleCount;
    for (uint32_t p = call.faceIndicesStart; p < end; ++p) {
        const uint32_t x = listed(d.faceIndices, p);
        const float4 clip = listed(d.clipPositions, x);
        const float3 screen = listed(d.screenPositions, x);
        ImGui::Text("#%u: INDEX %u POS %0.2f %0.2f %0.2f TC %0.2f %0.2f NORM/COL %u %u %u %u VIEWPROJ %u WORLD %u FOG %u "
                    "LIGHT %u/%u LOOKAT %u POS_TF %0.2f %0.2f %0.2f %0.2f POS_SCR %0.2f %0.2f %0.4f",
                    p, x, listed(d.positions, 3 * size_t(x)), listed(d.positions, 3 * size_t(x) + 1),
                    listed(d.positions, 3 * size_t(x) + 2), listed(d.texcoords, 2 * size_t(x)),
                    listed(d.texcoords, 2 * size_t(x) + 1), unsigned(listed(d.colors, 4 * size_t(x))),
                    unsigned(listed(d.colors, 4 * size_t(x) + 1)), unsigned(listed(d.colors, 4 * size_t(x) + 2)),
                    unsigned(listed(d.colors, 4 * size_t(x) + 3)), unsigned(listed(d.viewProjIndices, x)),
                    unsigned(listed(d.worldIndices, x)), unsigned(listed(d.fogIndices, x)),
                    unsigned(listed(d.lightIndices, x)), unsigned(listed(d.lightCounts, x)),
                    unsigned(listed(d.lookAtIndices, x)), clip.x, clip.y, clip.z, clip.w, screen.x, screen.y, screen.z);
    }
    ImGui::Unindent();
    ImGui::TreePop();
}

void modelMatrixLines(const DrawData& d, const char* which, uint32_t index, const char* groupHeading) {
    ImGui::Text("%s matrix segmented address: 0x%08X", which, listed(d.transformAddresses, index));
    ImGui::Text("%s matrix physical address: 0x%08X", which, listed(d.transformPhysicalAddresses, index));
    ImGui::Text("%s", groupHeading);
    ImGui::Indent();
    if (const TransformGroup* group = worldTransformGroup(d, index)) {
        ImGui::Text("%s", transformGroupText(*group).c_str());
    }
    ImGui::Unindent();
    ImGui::Text("%s matrix:", which);
    ImGui::Indent();
    const interop::float4x4 m = listed(d.worldTransforms, index);
    for (int row = 0; row < 4; ++row) {
        ImGui::Text("%f %f %f %f", m.m[row * 4], m.m[row * 4 + 1], m.m[row * 4 + 2], m.m[row * 4 + 3]);
    }
    ImGui::Unindent();
}

void modelMatrices(const DrawData& d, const DrawCall& call) {
    if (!ImGui::TreeNode("Min/Max model matrix", "Min/Max model matrix: %u/%u", unsigned(call.minWorldIndex),
                         unsigned(call.maxWorldIndex))) {
        return;
    }
    ImGui::Indent();
    modelMatrixLines(d, "Min", call.minWorldIndex, "Min matrix group:");
    modelMatrixLines(d, "Max", call.maxWorldIndex, "Max matrix group:");
    ImGui::Unindent();
    ImGui::TreePop();
}

void triangleContents(const DrawData& d, const GameCall& call) {
    if (!ImGui::TreeNode("Triangle contents")) {
        return;
    }
    const uint32_t end = call.rdpVertexStart + 3 * call.callDesc.triangleCount;
    for (uint32_t q = call.rdpVertexStart; q < end; ++q) {
        const size_t p4 = 4 * size_t(q);
        const size_t p2 = 2 * size_t(q);
        ImGui::Text("#%u: POS %0.3f %0.3f %0.3f %0.3f TC %0.3f %0.3f COL %0.3f %0.3f %0.3f %0.3f", q,
                    listed(d.rdpPositions, p4), listed(d.rdpPositions, p4 + 1), listed(d.rdpPositions, p4 + 2),
                    listed(d.rdpPositions, p4 + 3), listed(d.rdpTexcoords, p2), listed(d.rdpTexcoords, p2 + 1),
                    listed(d.rdpColors, p4), listed(d.rdpColors, p4 + 1), listed(d.rdpColors, p4 + 2),
                    listed(d.rdpColors, p4 + 3));
    }
    ImGui::TreePop();
}

void loadOperationBody(const LoadOperation& op) {
    ImGui::Text("Texture");
    ImGui::Indent();
    ImGui::Text("Address: 0x%08X", op.texture.address);
    callNamedLine("Color format:", debuggerFormatName(op.texture.fmt));
    callNamedLine("Pixel size:", debuggerSizeName(op.texture.siz));
    ImGui::Text("Width: %u", unsigned(op.texture.width));
    ImGui::Unindent();

    ImGui::Text("Tile");
    ImGui::Indent();
    tileAddressingLines(op.tile);
    tileFormatLines(op.tile);
    ImGui::Unindent();

    ImGui::Text("Operation");
    ImGui::Indent();
    ImGui::Text("Type:");
    ImGui::SameLine();
    switch (op.type) {
    case LoadOperation::Type::Tile:
    case LoadOperation::Type::TLUT:
        ImGui::Text(op.type == LoadOperation::Type::Tile ? "Tile" : "TLUT");
        ImGui::Text("Tile #%u", unsigned(op.tileIndex));
        quarterLine("Upper left S %u (%0.2f)", op.uls);
        quarterLine("Upper left T %u (%0.2f)", op.ult);
        quarterLine("Lower right S %u (%0.2f)", op.lrs);
        quarterLine("Lower right T %u (%0.2f)", op.lrt);
        break;
    case LoadOperation::Type::Block:
        ImGui::Text("Block");
        ImGui::Text("Tile #%u", unsigned(op.tileIndex));
        quarterLine("Upper left S %u (%0.2f)", op.uls);
        quarterLine("Upper left T %u (%0.2f)", op.ult);
        quarterLine("Lower right S %u (%0.2f)", op.lrs);
        ImGui::Text("DXT %u", unsigned(op.lrt));
        break;
    default:
        ImGui::NewLine(); // closes the "Type:" line
        break;
    }
    ImGui::Unindent();
}

void loadOperations(const DebuggerInspector& debugger, const DrawData& d, const DrawCall& call) {
    for (uint32_t j = 0; j < call.loadOperations.count; ++j) {
        const uint32_t index = call.loadOperations.first + j;
        ImGui::PushID(int(j));
        const bool target = int64_t(index) == debugger.selectedLoadIndex;
        if (debugger.jumpToSelection) {
            ImGui::SetNextItemOpen(target);
        }
        const bool open = ImGui::TreeNode("Load operation", "Load operation #%d:", int(j));
        if (debugger.jumpToSelection && target) {
            ImGui::SetScrollHereY(0.0f);
        }
        if (open) {
            ImGui::Indent();
            loadOperationBody(listed(d.loadOperations, index));
            ImGui::Unindent();
            ImGui::TreePop();
        }
        ImGui::PopID();
    }
}

void dumpTMEM(TextureCache* textureCache, uint64_t textureHash) {
    if (textureCache == nullptr) {
        return;
    }
    const std::vector<uint8_t> bytes = textureCache->copyTextureTMEM(textureHash);
    if (bytes.empty()) {
        return;
    }
    const std::filesystem::path path = FileDialog::getSaveFilename({{"BIN Files", "bin"}});
    if (!path.empty()) {
        writeDebuggerDumpFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), true);
    }
}

void textureTileBody(const DrawCallTile& t, const DrawCall& call, const DebuggerCallTools& tools) {
    tileAddressingLines(t.tile);
    tileFormatLines(t.tile);
    ImGui::Text("Sample Width %u", unsigned(t.width));
    ImGui::Text("Sample Height %u", unsigned(t.height));
    // A tile no vertex reached keeps its minimum above its maximum.
    if (t.minTexcoord[0] <= t.maxTexcoord[0] && t.minTexcoord[1] <= t.maxTexcoord[1]) {
        ImGui::Text("Min Texcoord: %d %d", t.minTexcoord[0], t.minTexcoord[1]);
        ImGui::Text("Max Texcoord: %d %d", t.maxTexcoord[0], t.maxTexcoord[1]);
    }
    if (t.fromFramebuffer) {
        const auto found = tools.framebufferManager.tileCopies.find(t.textureHash);
        if (found != tools.framebufferManager.tileCopies.end() &&
            ImGui::TreeNode("Tile Copy", "Tile Copy ID %lu", static_cast<unsigned long>(t.textureHash))) {
            const FramebufferManager::TileCopy& copy = found->second;
            ImGui::Indent();
            ImGui::Text("Address %u / 0x%X", copy.address, copy.address);
            ImGui::Text("Left %u", uint32_t(copy.left));
            ImGui::Text("Top %u", uint32_t(copy.top));
            ImGui::Text("Width %u", copy.width);
            ImGui::Text("Height %u", copy.height);
            ImGui::Unindent();
            ImGui::TreePop();
        }
    } else {
        // Filtered textures outside COPY mode are sampled half a texel off.
        const uint32_t filter = (call.otherMode.H >> 12) & 3u;
        const uint32_t cycleType = (call.otherMode.H >> 20) & 3u;
        const ReplacementShift shift = filter != 0 && cycleType != 2 ? ReplacementShift::Auto : ReplacementShift::None;
        drawDebuggerReplacementTools(tools.textureCache, t.textureHash, shift);
    }
    if (ImGui::Button("Dump TMEM")) {
        dumpTMEM(tools.textureCache, t.textureHash);
    }
}

void textureTiles(const DebuggerInspector& debugger, const DrawData& d, const DrawCall& call,
                  const DebuggerCallTools& tools) {
    for (uint32_t j = 0; j < call.tileCount; ++j) {
        const uint32_t index = call.tileIndex + j;
        const bool target = int64_t(index) == debugger.selectedTileIndex;
        if (debugger.jumpToSelection) {
            ImGui::SetNextItemOpen(target);
        }
        ImGui::PushID(int(j));
        const bool open = ImGui::TreeNode("Texture tile", "Texture tile #%d:", int(j));
        if (debugger.jumpToSelection && target) {
            ImGui::SetScrollHereY(0.0f);
        }
        if (open) {
            ImGui::Indent();
            textureTileBody(listed(d.callTiles, index), call, tools);
            ImGui::Unindent();
            ImGui::TreePop();
        }
        ImGui::PopID();
    }
}

} // namespace

void drawDebuggerCallDetails(DebuggerInspector& debugger, const Workload& workload,
                             const DebuggerInspector::CallIndices& indices, const DebuggerCallTools& tools) {
    const FramebufferPair& pair = workload.fbPairs[indices.fbPairIndex];
    const Projection& projection = pair.projections[indices.projectionIndex];
    const GameCall& call = projection.gameCalls[indices.callIndex];
    const DrawCall& desc = call.callDesc;
    const DrawData& d = workload.drawData;

    ImGui::Indent();
    if (ImGui::Button("Create draw call mod")) {
        createDrawCallMod(workload, call, tools);
    }
    changedAttributes(desc);
    if (projection.type == Projection::Type::Rectangle) {
        rectangleLines(desc);
    }
    ImGui::NewLine();
    ImGui::Text("Triangle count: %u", desc.triangleCount);
    if (projection.usesViewport()) {
        ImGui::Text("Face Indices Start: %u", call.faceIndicesStart);
        vertexContents(d, call);
        modelMatrices(d, desc);
        ImGui::NewLine();
    } else {
        triangleContents(d, call);
    }
    loadOperations(debugger, d, desc);
    textureTiles(debugger, d, desc, tools);
    drawDebuggerCallModes(pair, call);
    ImGui::Unindent();
}

} // namespace RE64
