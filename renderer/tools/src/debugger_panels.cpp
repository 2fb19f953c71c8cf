// The render debugger's flat panels: VI registers, warnings, sprite commands and the RSP tables.
#include "re64/tools/debugger_inspector.hpp"

#include "debugger_panels.hpp"

#include "re64/frame/vi.hpp"
#include "re64/frame/workload.hpp"

#include <imgui.h>

#include <string>

namespace RE64 {

namespace {

uint32_t bits(uint32_t value, uint32_t first, uint32_t count) { return (value >> first) & ((1u << count) - 1u); }

std::string unknownName(uint32_t value) { return "Unknown (" + std::to_string(int32_t(value)) + ")"; }

void namedLine(const char* label, const std::string& name) {
    ImGui::Text("%s", label);
    ImGui::SameLine();
    ImGui::Text("%s", name.c_str());
}

// A block under a heading line, one indent step deeper.
template <typename Body> void block(const char* heading, Body&& body) {
    ImGui::Text("%s", heading);
    ImGui::Indent();
    body();
    ImGui::Unindent();
}

void burstLines(uint32_t burst) {
    ImGui::Text("H Sync Width: %u", bits(burst, 0, 8));
    ImGui::Text("Color Width: %u", bits(burst, 8, 8));
    ImGui::Text("V Sync Width: %u", bits(burst, 16, 4));
    ImGui::Text("Color Start: %u", bits(burst, 20, 10));
}

} // namespace

std::string debuggerFormatName(uint32_t fmt) {
    switch (fmt) {
    case 0:
        return "G_IM_FMT_RGBA";
    case 2:
        return "G_IM_FMT_CI";
    case 3:
        return "G_IM_FMT_IA";
    case 4:
        return "G_IM_FMT_I";
    default:
        return unknownName(fmt);
    }
}

std::string debuggerSizeName(uint32_t siz) {
    switch (siz) {
    case 0:
        return "G_IM_SIZ_4b";
    case 1:
        return "G_IM_SIZ_8b";
    case 2:
        return "G_IM_SIZ_16b";
    case 3:
        return "G_IM_SIZ_32b";
    default:
        return unknownName(siz);
    }
}

void drawDebuggerVI(const VI& vi) {
    static const char* const types[] = {"BLANK", "RESERVED", "16_BIT", "TYPE_32_BIT"};
    static const char* const antiAliasing[] = {"RESAMP_ALWAYS_FETCH", "RESAMP_FETCH_IF_NEEDED", "RESAMP_ONLY",
                                               "Unknown"};
    ImGui::Indent();
    block("Status:", [&] {
        namedLine("Type:", types[bits(vi.status, 0, 2)]);
        ImGui::Text("Gamma Dither Enable: %u", bits(vi.status, 2, 1));
        ImGui::Text("Gamma Correction Enable: %u", bits(vi.status, 3, 1));
        ImGui::Text("Divot Enable: %u", bits(vi.status, 4, 1));
        ImGui::Text("V Bus Clock Enable: %u", bits(vi.status, 5, 1));
        ImGui::Text("Serrate: %u", bits(vi.status, 6, 1));
        ImGui::Text("Test Mode: %u", bits(vi.status, 7, 1));
        namedLine("Anti-Aliasing Mode:", antiAliasing[bits(vi.status, 8, 2)]);
        ImGui::Text("Reserved: %u", bits(vi.status, 10, 1));
        ImGui::Text("Diagnostics: %u", bits(vi.status, 11, 1));
        ImGui::Text("Pixel Advance: %u", bits(vi.status, 12, 4));
        ImGui::Text("Dither Filter: %u", bits(vi.status, 16, 1));
    });
    ImGui::Text("Origin: %u / 0x%X", vi.origin, vi.origin);
    ImGui::Text("Width: %u", vi.width);
    ImGui::Text("Intr: %u", vi.intr);
    ImGui::Text("V Current Line: %u", vi.current);
    block("Burst:", [&] { burstLines(vi.burst); });
    ImGui::Text("V Sync: %u", vi.v_sync);
    block("H Sync:", [&] {
        ImGui::Text("H Sync: %u", bits(vi.h_sync, 0, 12));
        ImGui::Text("Leap: %u", bits(vi.h_sync, 16, 5));
    });
    block("Leap:", [&] {
        ImGui::Text("Leap A: %u", bits(vi.leap, 16, 12));
        ImGui::Text("Leap B: %u", bits(vi.leap, 0, 12));
    });
    block("H Region:", [&] {
        ImGui::Text("H Start: %u", bits(vi.h_start, 16, 10));
        ImGui::Text("H End: %u", bits(vi.h_start, 0, 10));
    });
    block("V Region:", [&] {
        ImGui::Text("V Start: %u", bits(vi.v_start, 16, 10));
        ImGui::Text("V End: %u", bits(vi.v_start, 0, 10));
    });
    block("V Burst:", [&] { burstLines(vi.v_burst); });
    block("X Transform:", [&] {
        ImGui::Text("X Scale: %f", vi.xScaleFloat());
        ImGui::Text("X Offset: %f", vi.xOffsetFloat());
    });
    block("Y Transform:", [&] {
        ImGui::Text("Y Scale: %f", vi.yScaleFloat());
        ImGui::Text("Y Offset: %f", vi.yOffsetFloat());
    });
    ImGui::Unindent();
}

void DebuggerInspector::drawWarnings(const Workload& workload) {
    if (!ImGui::CollapsingHeader("Warnings")) {
        return;
    }
    for (size_t w = 0; w < workload.commandWarnings.size(); ++w) {
        const CommandWarning& warning = workload.commandWarnings[w];
        ImGui::PushID(int(w));
        const bool chosen = ImGui::Selectable(warning.message.c_str());
        ImGui::PopID();
        if (!chosen) {
            continue;
        }
        const uint32_t index = warning.indices[0];
        switch (warning.kind) {
        case CommandWarning::LoadOperation:
        case CommandWarning::TextureTile: {
            const bool load = warning.kind == CommandWarning::LoadOperation;
            // Every call whose range holds the index matches; the last one wins.
            for (uint32_t i = 0; i < workload.fbPairCount; ++i) {
                const FramebufferPair& pair = workload.fbPairs[i];
                for (uint32_t j = 0; j < pair.projectionCount; ++j) {
                    const Projection& projection = pair.projections[j];
                    for (uint32_t k = 0; k < projection.gameCallCount; ++k) {
                        const DrawCall& call = projection.gameCalls[k].callDesc;
                        const uint64_t first = load ? call.loadOperations.first : call.tileIndex;
                        const uint64_t count = load ? call.loadOperations.count : call.tileCount;
                        if (index >= first && index < first + count) {
                            selectedCall = {i, j, k};
                            (load ? selectedLoadIndex : selectedTileIndex) = int32_t(index);
                            jumpToSelection = true;
                        }
                    }
                }
            }
            break;
        }
        case CommandWarning::DrawCall:
            selectedCall = {warning.indices[0], warning.indices[1], warning.indices[2]};
            selectedLoadIndex = -1;
            selectedTileIndex = -1;
            jumpToSelection = true;
            break;
        default:
            break;
        }
    }
}

void DebuggerInspector::drawSpriteCommands(Workload& workload) {
    const auto highlightCommand = [&](const SpriteCommand& command) {
        for (uint32_t c = 0; c < command.callCount; ++c) {
            const CallIndices call{command.fbPairIndex, command.projectionIndex, command.gameCallIndex + c};
            // Only calls the workload still holds.
            if (call.fbPairIndex < workload.fbPairCount &&
                call.projectionIndex < workload.fbPairs[call.fbPairIndex].projectionCount &&
                call.callIndex < workload.fbPairs[call.fbPairIndex].projections[call.projectionIndex].gameCallCount) {
                highlightDrawCall(workload, call);
            }
        }
    };
    const bool open = ImGui::CollapsingHeader("S2D Commands");
    if (ImGui::IsItemHovered()) {
        for (const SpriteCommand& command : workload.spriteCommands) {
            highlightCommand(command);
        }
    }
    if (!open) {
        return;
    }
    for (size_t s = 0; s < workload.spriteCommands.size(); ++s) {
        ImGui::PushID(int(s));
        ImGui::CollapsingHeader(("Command #" + std::to_string(s)).c_str());
        if (ImGui::IsItemHovered()) {
            highlightCommand(workload.spriteCommands[s]);
        }
        ImGui::PopID();
    }
}

void drawDebuggerTables(const Workload& workload) {
    const DrawData& data = workload.drawData;
    if (!data.rspFogs.empty() && ImGui::CollapsingHeader("Fog")) {
        for (size_t i = 0; i < data.rspFogs.size(); ++i) {
            ImGui::Text("Fog #%zu: Mul %f Offset %f", i, data.rspFogs[i].mul, data.rspFogs[i].offset);
        }
    }
    if (!data.rspLights.empty() && ImGui::CollapsingHeader("Lights")) {
        for (size_t i = 0; i < data.rspLights.size(); ++i) {
            const interop::RSPLight& l = data.rspLights[i];
            ImGui::Text("Light #%zu: DirPos %f %f %f COL %f %f %f COLC %f %f %f KC %u KL %u KQ %u", i, l.posDir.x,
                        l.posDir.y, l.posDir.z, l.col.x, l.col.y, l.col.z, l.colc.x, l.colc.y, l.colc.z, l.kc, l.kl,
                        l.kq);
        }
    }
    if (!data.rspLookAts.empty() && ImGui::CollapsingHeader("LookAt")) {
        for (size_t i = 0; i < data.rspLookAts.size(); ++i) {
            const interop::RSPLookAt& l = data.rspLookAts[i];
            ImGui::Text("LookAt #%zu: X %f %f %f Y %f %f %f", i, l.x.x, l.x.y, l.x.z, l.y.x, l.y.y, l.y.z);
        }
    }
    // Four words per override: the vertex, the mask of what it overrides, the XY and the Z value.
    const std::vector<uint32_t>& overrides = data.positionOverrides;
    if (overrides.size() >= 4 && ImGui::CollapsingHeader("Modify")) {
        for (size_t i = 0; i + 4 <= overrides.size(); i += 4) {
            ImGui::Text("Position override #%u: mask %u, XY %u, Z %u (Raw values)", overrides[i], overrides[i + 1],
                        overrides[i + 2], overrides[i + 3]);
        }
    }
}

} // namespace RE64
